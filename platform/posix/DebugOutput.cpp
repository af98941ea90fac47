#include "platform/DebugOutput.h"

#include "platform/CodePage.h"

#include <cerrno>
#include <unistd.h>

void OutputDebugText(const std::u16string& text)
{
    // One write per message keeps concurrent messages from interleaving.
    const std::string utf8 = Utf16ToUtf8(text);
    const char* data = utf8.data();
    std::size_t left = utf8.size();
    while (left > 0) {
        ssize_t written = ::write(STDERR_FILENO, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}
