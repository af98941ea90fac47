/*
 * Runs the vxinstall-cli binary as a child process for the tests. CliProcess creates pipes for
 * standard output, standard error and, when input is given, standard input. It forks and execs the
 * binary with exactly the given environment, and drains the output pipes on reader threads. Wait
 * reaps the child, joins the readers and fills a CliResult. CliSandbox gives each test a temporary
 * home with config and tmp folders, builds the child's environment on top of the test's own, and
 * runs one process per call.
 */
#include "CliRunner.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#ifndef VX_CLI_PATH
#error VX_CLI_PATH must name the vxinstall-cli binary
#endif

namespace vx::test {

namespace {

// Reads until end of file or an error, retrying a read that a signal interrupted. Each pipe gets
// its own thread, so a child that fills one pipe is never left blocked while the parent waits.
void ReadAll(int fd, std::string* into)
{
    char buffer[4096];
    while (true) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        into->append(buffer, static_cast<std::size_t>(got));
    }
}

// Converts UTF-16LE bytes to UTF-8, skipping a leading FF FE byte order mark and dropping a lone
// last byte. A high surrogate is combined with the next unit. For example, D83D DE00 gives 0x10000
// + (0x3D << 10) + 0x200 = 0x1F600, which is written as F0 9F 98 80.
std::string Utf16LeToUtf8(const std::string& bytes)
{
    std::string out;
    std::size_t i = 0;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE)
        i = 2;
    for (; i + 1 < bytes.size(); i += 2) {
        uint32_t cp = static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 3 < bytes.size()) {
            const uint32_t low =
                static_cast<unsigned char>(bytes[i + 2]) | (static_cast<unsigned char>(bytes[i + 3]) << 8);
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

}  // namespace

// Binary mode keeps \r\n line ends as written, which the report tests compare byte for byte.
std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

CliProcess::CliProcess(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                       const std::optional<std::string>& input, const StdoutTarget& output)
{
    int out[2];
    int err[2];
    int in[2] = {-1, -1};
    // O_CLOEXEC keeps these descriptors out of the exec'd program. The copies dup2 makes onto
    // descriptors 0, 1 and 2 do not carry the flag, so they stay open.
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0 || (input && pipe2(in, O_CLOEXEC) != 0))
        throw std::runtime_error("pipe failed");
    if (input) {
        // The whole input waits in the pipe before the program starts.
        if (input->size() > 65536 || write(in[1], input->data(), input->size()) != static_cast<ssize_t>(input->size()))
            throw std::runtime_error("input too large for the pipe");
        close(in[1]);
    }

    // The binary's path is argv[0] and is also the file execve runs.
    std::vector<std::string> argStore = {VX_CLI_PATH};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<std::string> envStore;
    for (const auto& [name, value] : env)
        envStore.push_back(name + "=" + value);
    // argv and envp point into argStore and envStore, which stay alive in this scope through
    // execve.
    std::vector<char*> argv;
    for (auto& a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : envStore)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    if (output.kind == StdoutTarget::QuitReader) {
        // Gone before the program's first write: every write fails (EPIPE).
        close(out[0]);
        // -1 marks that there is no standard output reader, so Wait neither joins one nor closes
        // the descriptor.
        out[0] = -1;
    }
    m_pid = fork();
    if (m_pid < 0)
        throw std::runtime_error("fork failed");
    if (m_pid == 0) {
        // A File target is opened without O_CREAT, so the file must already exist. Every other
        // target, QuitReader included, writes into the pipe.
        const int target = output.kind == StdoutTarget::File ? open(output.path.c_str(), O_WRONLY) : out[1];
        dup2(target, STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        // Without input, standard input is /dev/null, so the program cannot wait on the terminal.
        const int source = input ? in[0] : open("/dev/null", O_RDONLY);
        if (source >= 0)
            dup2(source, STDIN_FILENO);
        // The parent's test runner may ignore or block SIGINT; the child
        // starts with the default.
        signal(SIGINT, SIG_DFL);
        // The signal mask survives execve, so emptying it unblocks any signal the runner had
        // blocked.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execve(argv[0], argv.data(), envp.data());
        // _exit with 127 when execve fails skips the atexit handlers and the stream buffers copied
        // from the parent.
        _exit(127);
    }
    // The parent closes its write ends, so the readers see end of file once the child closes its
    // own.
    close(out[1]);
    close(err[1]);
    if (input)
        close(in[0]);
    m_outFd = out[0];
    m_errFd = err[0];
    if (m_outFd >= 0)
        m_outReader = std::thread(ReadAll, m_outFd, &m_out);
    m_errReader = std::thread(ReadAll, m_errFd, &m_err);
}

// A process that was never waited for gets a zero timeout. If it is still running it is killed at
// once, then reaped and its readers joined.
CliProcess::~CliProcess()
{
    if (!m_waited)
        Wait(std::chrono::milliseconds(0));
}

void CliProcess::Signal(int signalNumber)
{
    if (m_pid > 0 && !m_waited)
        kill(m_pid, signalNumber);
}

// Polls waitpid every 20 ms until the child exits or the deadline passes, then kills and reaps it.
// The readers are joined only after the child is reaped, so the captured text is complete. A
// second call returns the saved result.
CliResult CliProcess::Wait(std::chrono::milliseconds timeout)
{
    if (m_waited)
        return m_result;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    while (true) {
        const pid_t done = waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid)
            break;
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (m_outReader.joinable())
        m_outReader.join();
    m_errReader.join();
    if (m_outFd >= 0)
        close(m_outFd);
    close(m_errFd);
    m_waited = true;
    m_result.out = m_out;
    m_result.err = m_err;
    // A sanitizer report of the child fails the test even when the exit
    // status looks as expected.
    for (const char* marker : {"Sanitizer", "runtime error:"}) {
        if (m_err.find(marker) != std::string::npos)
            ADD_FAILURE() << "vxinstall-cli reported:\n" << m_err;
    }
    // An exit status sets exitCode and a killing signal sets signal; a run never sets both.
    if (WIFEXITED(status))
        m_result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        m_result.signal = WTERMSIG(status);
    return m_result;
}

// Creates the config folder tree and tmp under the sandbox directory; mkdir failures are ignored.
// The config file written here sets DebugMode=2.
CliSandbox::CliSandbox()
{
    const std::string dir = m_dir.Path() + "/config/Tessivar/Orvanta/Install Tool";
    for (const std::string& d : {m_dir.Path() + "/config", m_dir.Path() + "/config/Tessivar",
                                 m_dir.Path() + "/config/Tessivar/Orvanta", dir, m_dir.Path() + "/tmp"})
        mkdir(d.c_str(), 0700);
    std::ofstream(dir + "/1.0.0.0.conf") << "DebugMode=2\n";
}

std::map<std::string, std::string> CliSandbox::Environment(std::map<std::string, std::string> env) const
{
    // Sanitizer settings of the test run reach the child too; the test's
    // own come last, so they win.
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"}) {
        const char* inherited = std::getenv(name);
        if (!inherited || !*inherited)
            continue;
        auto it = env.find(name);
        if (it == env.end())
            env[name] = inherited;
        else
            it->second = std::string(inherited) + " " + it->second;
    }
    // emplace keeps a caller's PATH, HOME or LANG. TMPDIR and XDG_CONFIG_HOME are always set to
    // the sandbox's own folders.
    env.emplace("PATH", "/usr/bin:/bin");
    env.emplace("HOME", m_dir.Path());
    env.emplace("LANG", "C");
    env["TMPDIR"] = m_dir.Path() + "/tmp";
    env["XDG_CONFIG_HOME"] = m_dir.Path() + "/config";
    return env;
}

// A parse failure is recorded as a test failure, but whatever value was read is still returned, so
// the test goes on.
Json::Value ParseJson(const std::string& text)
{
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::istringstream in(text);
    EXPECT_TRUE(Json::parseFromStream(builder, in, &value, &errors)) << errors << "\n" << text;
    return value;
}

CliResult CliSandbox::Run(const std::vector<std::string>& args, std::map<std::string, std::string> env,
                          const std::optional<std::string>& input) const
{
    // Each run is a fresh process, waited for before the result is returned.
    CliProcess process(args, Environment(std::move(env)), input);
    return process.Wait();
}

CliResult CliSandbox::RunWithStdout(const StdoutTarget& output, const std::vector<std::string>& args,
                                    std::map<std::string, std::string> env) const
{
    CliProcess process(args, Environment(std::move(env)), std::nullopt, output);
    return process.Wait();
}

std::string CliSandbox::LogText() const
{
    // The log is read from the sandbox's tmp folder, which TMPDIR points the child to.
    return Utf16LeToUtf8(ReadWholeFile(m_dir.Path() + "/tmp/OV_Installer_1.0.0.0.log"));
}

}  // namespace vx::test
