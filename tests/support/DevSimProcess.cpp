/*
 * Runs the vxdevsim simulator as a child process and blocks until it prints "ready". Its stdout
 * comes back through a pipe and its stderr goes to devsim.log in the object's temporary directory.
 * Each constructor writes a profile file, or for a fleet one line per device of address, profile
 * path and record path, then calls Launch. The simulator writes a record file per address, which
 * Record and CommandNames parse anew on each call. Stop sends SIGTERM, waits about five seconds,
 * then sends SIGKILL, and keeps the wait status; the destructor calls it.
 */
#include "support/DevSimProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/UniqueFd.h"

extern char** environ;

namespace vx::test {
namespace {

// A file that cannot be opened yields an empty string, which Record then turns into a null value.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The environment variable overrides the build-time path.
std::string DevSimPath()
{
    if (const char* path = std::getenv("VX_DEVSIM_PATH"))
        return path;
    return VX_DEVSIM_PATH;
}

// Owns the file actions of one posix_spawn call.
class SpawnActions {
public:
    SpawnActions() { posix_spawn_file_actions_init(&m_actions); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&m_actions); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    posix_spawn_file_actions_t* Get() { return &m_actions; }

private:
    posix_spawn_file_actions_t m_actions;
};

}  // namespace

DevSimProcess::DevSimProcess(const std::string& address, const DevSimProfile& profile,
                             std::chrono::milliseconds readyTimeout)
    : DevSimProcess(address, profile.ToJson().toStyledString(), readyTimeout)
{
}

// The address is stored first so Address(), and with it RecordPath(""), refers to this device.
DevSimProcess::DevSimProcess(const std::string& address, const std::string& profileJson,
                             std::chrono::milliseconds readyTimeout)
{
    m_addresses.push_back(address);
    const std::string profilePath = m_dir.Write("profile.json", profileJson);
    Launch({"--address", address, "--profile", profilePath, "--record", RecordPath(address)}, "", readyTimeout);
}

DevSimProcess::DevSimProcess(const std::vector<FleetDevice>& devices, std::chrono::milliseconds readyTimeout)
{
    StartFleet(devices, "", readyTimeout);
}

DevSimProcess::DevSimProcess(const std::vector<FleetDevice>& devices, const std::string& netns,
                             std::chrono::milliseconds readyTimeout)
{
    StartFleet(devices, netns, readyTimeout);
}

// Each fleet line reads "address profile-path record-path"; with two devices the profiles are
// profile-0.json and profile-1.json.
void DevSimProcess::StartFleet(const std::vector<FleetDevice>& devices, const std::string& netns,
                               std::chrono::milliseconds readyTimeout)
{
    if (devices.empty())
        throw std::invalid_argument("a fleet needs at least one device");
    std::string fleet;
    for (size_t i = 0; i < devices.size(); ++i) {
        m_addresses.push_back(devices[i].address);
        const std::string profilePath =
            WriteProfile(m_dir, devices[i].profile, "profile-" + std::to_string(i) + ".json");
        fleet += devices[i].address + " " + profilePath + " " + RecordPath(devices[i].address) + "\n";
    }
    Launch({"--fleet", m_dir.Write("fleet.txt", fleet)}, netns, readyTimeout);
}

DevSimProcess::~DevSimProcess()
{
    Stop();
}

std::string DevSimProcess::RecordPath(const std::string& address) const
{
    return m_dir.File("record-" + (address.empty() ? Address() : address) + ".json");
}

Json::Value DevSimProcess::Record(const std::string& address) const
{
    Json::CharReaderBuilder builder;
    Json::Value root;
    std::string errors;
    std::istringstream in(ReadFile(RecordPath(address)));
    if (!Json::parseFromStream(builder, in, &root, &errors))
        return Json::Value();
    return root;
}

std::vector<std::string> DevSimProcess::CommandNames(const std::string& address) const
{
    std::vector<std::string> names;
    const Json::Value record = Record(address);
    // A null record has no "commands", so the list comes back empty.
    for (const Json::Value& entry : record["commands"])
        names.push_back(entry["command"].asString());
    return names;
}

std::string DevSimProcess::Log() const
{
    return ReadFile(m_dir.File("devsim.log"));
}

void DevSimProcess::Launch(const std::vector<std::string>& args, const std::string& netns,
                           std::chrono::milliseconds readyTimeout)
{
    int pipeFds[2];
    // O_CLOEXEC keeps both ends out of the child; the dup2 onto stdout gives the child only the
    // write end.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    vx::test::UniqueFd readEnd(pipeFds[0]);
    {
        // The write end lives in this inner scope so the parent closes its copy after spawning;
        // otherwise read would never see end-of-file when the child exits and the wait would run
        // to the deadline.
        vx::test::UniqueFd writeEnd(pipeFds[1]);
        SpawnActions actions;
        posix_spawn_file_actions_adddup2(actions.Get(), writeEnd.Get(), STDOUT_FILENO);
        posix_spawn_file_actions_addopen(actions.Get(), STDERR_FILENO, m_dir.File("devsim.log").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // "ip netns exec" execs the simulator in place, so m_pid stays its pid.
        std::vector<std::string> words;
        if (!netns.empty())
            words = {"ip", "netns", "exec", netns};
        words.push_back(DevSimPath());
        words.insert(words.end(), args.begin(), args.end());
        // The program name is copied before argv is built; posix_spawnp looks it up on PATH, so
        // "ip" is found there.
        const std::string program = words.front();
        std::vector<char*> argv;
        // argv points into the strings of words, which must outlive the spawn call.
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        const int rc = ::posix_spawnp(&m_pid, program.c_str(), actions.Get(), nullptr, argv.data(), environ);
        if (rc != 0) {
            // Resetting the pid makes the later Stop from the destructor do nothing.
            m_pid = -1;
            throw std::runtime_error("cannot start " + program + ": " + std::strerror(rc));
        }
    }

    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + readyTimeout;
    while (out.find("ready\n") == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p {readEnd.Get(), POLLIN, 0};
        // Once the deadline has passed, poll is skipped and n is 0, which falls into the failure
        // branch below.
        const int n = left.count() > 0 ? ::poll(&p, 1, static_cast<int>(left.count())) : 0;
        if (n < 0 && errno == EINTR)
            continue;
        char buffer[256];
        // Zero from read means the child closed stdout or exited before printing "ready".
        const ssize_t got = n > 0 ? ::read(readEnd.Get(), buffer, sizeof buffer) : 0;
        if (got <= 0) {
            // Stop reaps the child, so its wait status appears in the error along with the log.
            const int status = Stop();
            throw std::runtime_error("vxdevsim did not become ready (status " + std::to_string(status) + "):\n" +
                                     Log());
        }
        // Output is accumulated because "ready\n" may arrive split across several reads.
        out.append(buffer, static_cast<size_t>(got));
    }
}

int DevSimProcess::Stop()
{
    // Not running or already reaped: returns the stored status, which is 0 if the child was never
    // started.
    if (m_pid <= 0)
        return m_status;
    ::kill(m_pid, SIGTERM);
    // 500 polls of 10 ms each give the child about 5 seconds to exit after SIGTERM.
    for (int i = 0; i < 500; ++i) {  // up to 5 s for a clean stop
        const pid_t done = ::waitpid(m_pid, &m_status, WNOHANG);
        // A waitpid error other than EINTR also ends the wait, since there is then no child left
        // to reap.
        if (done == m_pid || (done < 0 && errno != EINTR)) {
            m_pid = -1;
            return m_status;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(m_pid, SIGKILL);
    // After SIGKILL the wait blocks, and is retried only when a signal interrupts it.
    while (::waitpid(m_pid, &m_status, 0) < 0 && errno == EINTR) {}
    m_pid = -1;
    return m_status;
}

}  // namespace vx::test
