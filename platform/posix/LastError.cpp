#include "platform/LastError.h"

#include "platform/CodePage.h"

#include <cerrno>
#include <cstring>

namespace {

// strerror_r comes in two flavours: the XSI one returns an int and fills the
// buffer, the GNU one returns the text (which may or may not be the buffer).
[[maybe_unused]] const char* PickErrorText(int result, const char* buffer)
{
    return result == 0 ? buffer : nullptr;
}

[[maybe_unused]] const char* PickErrorText(const char* result, const char*)
{
    return result;
}

}  // namespace

int GetLastErrorCode()
{
    return errno;
}

void SetLastErrorCode(int code)
{
    errno = code;
}

std::u16string GetSystemErrorText(int code)
{
    const int saved = errno;
    char buffer[512] = {};
    const char* text = PickErrorText(strerror_r(code, buffer, sizeof buffer), buffer);
    std::u16string wide;
    if (text == nullptr || !MultiByteToWide(CODE_PAGE_ANSI, text, wide))
        wide = Utf8ToUtf16(text ? text : "Unknown error");
    errno = saved;
    return wide;
}
