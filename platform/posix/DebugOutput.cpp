#include "platform/DebugOutput.h"

#include "platform/CodePage.h"

#include <atomic>
#include <cerrno>
#include <unistd.h>

namespace {

// Set once a write to standard error has failed (a reader that quit, a
// closed descriptor): that output ends there, nothing else does.
std::atomic<bool> g_outputFailed {false};

}  // namespace

void OutputDebugText(const std::u16string& text)
{
    if (g_outputFailed.load(std::memory_order_relaxed))
        return;
    // One write per message keeps concurrent messages from interleaving.
    const std::string utf8 = Utf16ToUtf8(text);
    const char* data = utf8.data();
    std::size_t left = utf8.size();
    while (left > 0) {
        ssize_t written = ::write(STDERR_FILENO, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN)
                g_outputFailed = true;
            return;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}
