#pragma once
// Runs the built vxinstall-cli as a child process with an environment of the
// test's own: a temporary directory as TMPDIR and XDG_CONFIG_HOME (with a
// settings file that turns the log file on), and the given variables.
#include <json/json.h>
#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/DevSimProcess.h"

namespace vx::test {

struct CliResult {
    int exitCode = -1;  // -1 when it did not exit normally
    int signal = 0;     // the signal that ended it, if any
    std::string out;
    std::string err;
};

// Where the program's standard output goes.
struct StdoutTarget {
    enum Kind {
        Captured,    // a pipe the test reads (CliResult::out)
        File,        // `path`, opened for writing (e.g. /dev/full)
        QuitReader,  // a pipe whose reader has gone, as after "| head -c 10"
    } kind = Captured;
    std::string path;
};

class CliProcess {
public:
    // Starts the program; env holds the only variables it sees besides the
    // ones the sandbox sets. Standard input is empty, or `input` (at most a
    // pipe's buffer, 64 KiB) when given.
    CliProcess(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
               const std::optional<std::string>& input = std::nullopt, const StdoutTarget& output = {});
    ~CliProcess();
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    void Signal(int signalNumber);
    // Waits for the end (kills it after timeout) and returns what it printed.
    CliResult Wait(std::chrono::milliseconds timeout = std::chrono::seconds(120));

private:
    pid_t m_pid = -1;
    int m_outFd = -1;
    int m_errFd = -1;
    std::string m_out;
    std::string m_err;
    std::thread m_outReader;
    std::thread m_errReader;
    bool m_waited = false;
    CliResult m_result;
};

// The program's JSON output; a test failure (with the text) when it is not JSON.
Json::Value ParseJson(const std::string& text);

// A sandbox for runs: settings file with DebugMode=2 and a log directory.
class CliSandbox {
public:
    CliSandbox();

    CliResult Run(const std::vector<std::string>& args, std::map<std::string, std::string> env = {},
                  const std::optional<std::string>& input = std::nullopt) const;
    CliResult RunWithStdout(const StdoutTarget& output, const std::vector<std::string>& args,
                            std::map<std::string, std::string> env = {}) const;
    std::map<std::string, std::string> Environment(std::map<std::string, std::string> env) const;

    const TempDir& Dir() const { return m_dir; }
    // The diagnostic log as UTF-8 (it is written in UTF-16LE).
    std::string LogText() const;

private:
    TempDir m_dir;
};

// The whole of a file, or "" when it cannot be read.
std::string ReadWholeFile(const std::string& path);

}  // namespace vx::test
