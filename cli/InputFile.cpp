/*
 * Reads a whole small input from a path or from standard input, and reads a PIN from the terminal.
 * ReadInputFile refuses anything that is not a regular file, pipe, FIFO or terminal. It waits a
 * bounded time for a FIFO's writer and reads in 8 KiB chunks up to maxBytes. AskSecretOnTerminal
 * turns echo off on /dev/tty, reads one line and restores the saved settings.
 */
#include "cli/InputFile.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {
// How long a named FIFO may wait for its writer.
constexpr int kFifoWriterWaitMs = 60000;
}  // namespace

bool ReadInputFile(const std::string& path, std::string& text, std::string& error, InputFileInfo* info,
                   std::size_t maxBytes)
{
    text.clear();
    const bool standardInput = path == "-";
    const std::string name = standardInput ? "standard input" : path;
    // O_NONBLOCK keeps a FIFO without a writer from hanging the open; the
    // reads below block again.
    const int fd = standardInput ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = name + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISSOCK(st.st_mode) ||
        (S_ISCHR(st.st_mode) && !isatty(fd))) {
        error = name + ": not a file, pipe or FIFO";
        // Standard input is never closed; the process keeps it.
        if (!standardInput)
            ::close(fd);
        return false;
    }
    if (!standardInput) {
        // A FIFO opened before its writer reads as empty at once: wait, for a
        // bounded time, until the writer has sent something or closed.
        if (S_ISFIFO(st.st_mode)) {
            pollfd ready {fd, POLLIN, 0};
            int n;
            do {
                n = ::poll(&ready, 1, kFifoWriterWaitMs);
            } while (n < 0 && errno == EINTR);
            // Zero is the 60 s timeout; a closed writer makes poll return ready, and the read then
            // sees end of file.
            if (n == 0) {
                error = name + ": nothing was written to it within " + std::to_string(kFifoWriterWaitMs / 1000) + " s";
                ::close(fd);
                return false;
            }
        }
        // Clearing O_NONBLOCK makes the reads below block rather than fail with EAGAIN.
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0)
            ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    if (info)
        info->othersCanRead = S_ISREG(st.st_mode) && (st.st_mode & (S_IRGRP | S_IROTH)) != 0;
    char buffer[8192];
    bool ok = true;
    while (true) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            error = name + ": " + std::strerror(errno);
            ok = false;
            break;
        }
        if (got == 0)
            break;
        // Checked before appending, so text never exceeds maxBytes; the default 1 MiB reports
        // "more than 1024 KiB".
        if (text.size() + static_cast<std::size_t>(got) > maxBytes) {
            error = name + ": more than " + std::to_string(maxBytes / 1024) + " KiB";
            ok = false;
            break;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    if (!standardInput)
        ::close(fd);
    return ok;
}

bool AskSecretOnTerminal(const std::string& prompt, std::string& answer, std::string& error)
{
    answer.clear();
    const int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error = "--ask-pin needs a terminal to ask on";
        return false;
    }
    struct termios saved {};
    if (::tcgetattr(fd, &saved) != 0) {
        ::close(fd);
        error = "--ask-pin needs a terminal to ask on";
        return false;
    }
    struct termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // ECHONL still echoes the newline, so the cursor leaves the prompt's line.
    quiet.c_lflag |= ECHONL;
    ::tcsetattr(fd, TCSAFLUSH, &quiet);
    (void)!::write(fd, prompt.data(), prompt.size());
    bool ok = true;
    char c;
    while (true) {
        const ssize_t got = ::read(fd, &c, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            // End of input after some characters still counts as an answer.
            ok = !answer.empty();
            break;
        }
        if (c == '\n')
            break;
        // Skipping '\r' lets a CR LF line end work.
        if (c == '\r')
            continue;
        answer += c;
        // More than 4096 characters is treated as no PIN.
        if (answer.size() > 4096) {
            ok = false;
            break;
        }
    }
    ::tcsetattr(fd, TCSAFLUSH, &saved);
    ::close(fd);
    if (!ok) {
        answer.clear();
        error = "no PIN was entered";
    }
    return ok;
}
