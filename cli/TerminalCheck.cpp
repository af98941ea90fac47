#include "cli/TerminalCheck.h"

#include <cstdlib>
#include <cstring>

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

bool IsTerminalFd(int fd)
{
    struct stat status {};
    return fd >= 0 && fstat(fd, &status) == 0 && S_ISCHR(status.st_mode) && isatty(fd) == 1;
}

bool TermHasCursorControl(const char* term)
{
    return term && *term && std::strcmp(term, "dumb") != 0 && std::strcmp(term, "unknown") != 0;
}

ProgressStyle ProgressStyleFor(std::FILE* stream, std::FILE* resultStream, bool quiet)
{
    if (quiet)
        return ProgressStyle::Off;
    // Results into a pipe (| tee), a FIFO, a socket or a file may still
    // reach the same screen; lines redrawn in place would cut into them.
    if (!IsTerminalFd(fileno(stream)) || (resultStream && !IsTerminalFd(fileno(resultStream))))
        return ProgressStyle::Plain;
    return TermHasCursorControl(std::getenv("TERM")) ? ProgressStyle::Live : ProgressStyle::Plain;
}

void TerminalSize(std::FILE* stream, int& rows, int& columns)
{
    rows = 0;
    columns = 0;
    struct winsize size {};
    if (ioctl(fileno(stream), TIOCGWINSZ, &size) == 0) {
        rows = size.ws_row;
        columns = size.ws_col;
    }
}

std::string FitToWidth(const std::string& line, int columns)
{
    if (columns <= 1 || line.size() < static_cast<std::size_t>(columns))
        return line;
    return line.substr(0, static_cast<std::size_t>(columns - 1));
}
