#pragma once
// Runs vxdevsim for a benchmark: no record file (rewriting it after each of
// the thousands of requests of a large upload would cost more than the
// upload), its log thrown away. Waits for "ready" at most 15 s; the
// destructor stops the simulator (SIGTERM) and waits for it.
//
//   DevSimLauncher sim({"--fleet", fleetPath});
//   DevSimLauncher sim({"--address", address, "--profile", profilePath});
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

class DevSimLauncher {
public:
    explicit DevSimLauncher(std::vector<std::string> args, const std::string& program = VX_DEVSIM_PATH)
    {
        int out[2];
        if (pipe(out) != 0)
            return;
        args.insert(args.begin(), program);
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);

        std::string seen;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (m_pid > 0 && seen.find("ready") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd fd {out[0], POLLIN, 0};
            if (poll(&fd, 1, 100) <= 0)
                continue;
            char buffer[256];
            const ssize_t got = read(out[0], buffer, sizeof buffer);
            if (got <= 0)
                break;
            seen.append(buffer, static_cast<size_t>(got));
        }
        close(out[0]);
        m_ready = seen.find("ready") != std::string::npos;
    }
    ~DevSimLauncher()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            int status = 0;
            waitpid(m_pid, &status, 0);
        }
    }
    DevSimLauncher(const DevSimLauncher&) = delete;
    DevSimLauncher& operator=(const DevSimLauncher&) = delete;

    bool Ready() const { return m_ready; }

private:
    pid_t m_pid = -1;
    bool m_ready = false;
};
