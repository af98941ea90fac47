/*
 * Gives the temporary directory as UTF-16 with a trailing slash: TMPDIR when it is absolute,
 * otherwise "/tmp".
 */
#include "platform/TempDirectory.h"

#include "platform/CodePage.h"

#include <cstdlib>

std::u16string GetTempDirectory()
{
    std::string dir = "/tmp";
    const char* env = std::getenv("TMPDIR");
    if (env != nullptr && env[0] == '/')
        dir = env;
    if (dir.back() != '/')
        dir.push_back('/');
    return Utf8ToUtf16(dir);
}
