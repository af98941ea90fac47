/*
 * Runs the lab script as a child process with the lab arguments, a "--" separator and the command,
 * and captures its stdout and stderr through two pipes. The parent polls both pipes until each
 * reaches end of file and enforces the time-out: first SIGTERM to the lab, then, 15 s later,
 * SIGKILL to its whole process group. The child is reaped only after the pipes close or the kill
 * is sent, and its exit status, time-out flag and elapsed time fill the result. The other
 * functions check whether labs can run here and read or count text in the tool's UTF-16LE log.
 */
#include "lab/LabRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace vx::lab {

namespace {

// One end of a pipe, closed on destruction.
class Fd {
public:
    // Owns one descriptor. Copying is deleted so that only one object ever closes it.
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() { Reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return m_fd; }
    void Reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

bool MakePipe(Fd& readEnd, Fd& writeEnd)
{
    int fds[2];
    // O_CLOEXEC keeps the pipe ends out of the executed lab. The child's dup2 copies on stdout and
    // stderr do not carry the flag, so only those copies survive execv.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    readEnd.Reset(fds[0]);
    writeEnd.Reset(fds[1]);
    return true;
}

// Reads what is available on fd into text; false at end of file.
bool Drain(int fd, std::string& text)
{
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
        text.append(buffer, static_cast<std::size_t>(n));
        return true;
    }
    // End of file (0) and read errors other than EINTR or EAGAIN return false, which stops the
    // polling of that pipe.
    return n < 0 && (errno == EINTR || errno == EAGAIN);
}

}  // namespace

LabResult RunLab(const LabOptions& options)
{
    LabResult result;
    std::vector<std::string> args {VX_LAB_SCRIPT};
    args.insert(args.end(), options.labArgs.begin(), options.labArgs.end());
    args.push_back("--");
    args.insert(args.end(), options.command.begin(), options.command.end());

    Fd outRead, outWrite, errRead, errWrite;
    if (!MakePipe(outRead, outWrite) || !MakePipe(errRead, errWrite)) {
        result.err = "cannot create pipes";
        return result;
    }
    // The argv entries point into the strings of args, which stay alive until execv replaces the
    // child.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) {
        result.err = "cannot fork";
        return result;
    }
    if (pid == 0) {
        // Its own process group, so that the teardown reaches everything the
        // lab started even if the lab itself is killed.
        ::setpgid(0, 0);
        // Ctrl-C must reach the lab even if our parent ignores it.
        ::signal(SIGINT, SIG_DFL);
        ::signal(SIGTERM, SIG_DFL);
        ::dup2(outWrite.Get(), STDOUT_FILENO);
        ::dup2(errWrite.Get(), STDERR_FILENO);
        // Standard input comes from /dev/null, so nothing in the lab can wait on the test's
        // terminal.
        const int devNull = ::open("/dev/null", O_RDONLY);
        if (devNull >= 0)
            ::dup2(devNull, STDIN_FILENO);
        for (const auto& [name, value] : options.env)
            ::setenv(name.c_str(), value.c_str(), 1);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    // The parent must close its write ends. Otherwise the pipes would never reach end of file and
    // the loop below would run until the kill.
    outWrite.Reset();
    errWrite.Reset();

    const auto deadline = start + options.timeout;
    bool outOpen = true, errOpen = true, terminated = false;
    std::chrono::steady_clock::time_point killAt {};
    while (outOpen || errOpen) {
        const auto now = std::chrono::steady_clock::now();
        // SIGTERM goes to the lab alone so that it can tear down. If the pipes are still open 15 s
        // later, SIGKILL goes to the negative pid, which is the whole group, and the loop ends
        // without reading further.
        if (!terminated && now >= deadline) {
            result.timedOut = true;
            ::kill(pid, SIGTERM);  // the lab tears its namespaces down
            terminated = true;
            killAt = now + std::chrono::seconds(15);
        } else if (terminated && now >= killAt) {
            ::kill(-pid, SIGKILL);
            break;
        }
        // poll ignores a negative descriptor, so a pipe already at end of file is skipped. The 200
        // ms limit means the deadline is checked at least that often.
        pollfd fds[2] = {{outOpen ? outRead.Get() : -1, POLLIN, 0}, {errOpen ? errRead.Get() : -1, POLLIN, 0}};
        if (::poll(fds, 2, 200) < 0 && errno != EINTR)
            break;
        // POLLHUP is handled as well, so the last read sees end of file once the writer is gone.
        if (outOpen && (fds[0].revents & (POLLIN | POLLHUP)))
            outOpen = Drain(outRead.Get(), result.out);
        if (errOpen && (fds[1].revents & (POLLIN | POLLHUP)))
            errOpen = Drain(errRead.Get(), result.err);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    result.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    // A lab that ends by a signal, including the kill, reports -1.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string LabUnavailableReason()
{
    if (::geteuid() != 0)
        return "the lab needs root (network namespaces)";
    if (std::system("ip netns list >/dev/null 2>&1") != 0)
        return "\"ip netns\" is not available";
    return "";
}

std::string ReadToolLog(const std::string& tmpDir)
{
    std::ifstream in(tmpDir + "/OV_Installer_1.0.0.0.log", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string text;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        // Each pair of bytes forms one little-endian unit, and the byte-order mark is skipped.
        const unsigned unit = static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
        if (unit == 0xFEFF)
            continue;
        text.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
    }
    return text;
}

int CountOccurrences(const std::string& text, const std::string& needle)
{
    int count = 0;
    // Advancing by the needle's length counts only matches that do not overlap.
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size()))
        ++count;
    return count;
}

}  // namespace vx::lab
