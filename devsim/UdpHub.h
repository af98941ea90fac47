#pragma once
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "devsim/Socket.h"

namespace devsim {

// Serves the UDP services (OSTRA, SNMP) of every device of the process on
// one thread. Each service has a socket bound to its device's address, so
// answers leave from that address. Broadcasts to an SNMP port reach no
// socket bound to one address; a wildcard listener takes them and hands
// them to every device that answers broadcasts, which then answers from
// its own socket.
class UdpHub {
public:
    // Answer to a datagram from `from` (dotted text), or none.
    using Handler = std::function<std::optional<std::string>(const std::string& data, const std::string& from)>;

    ~UdpHub();

    // Binds address:port for one service of one device; with a
    // `broadcastHandler` the device also answers broadcasts to `port`.
    bool Add(const std::string& address, int port, Handler handler, std::string& error,
             Handler broadcastHandler = nullptr);

    // Opens the broadcast listeners (for devices on non-loopback
    // addresses only) and starts the thread.
    void Start();
    void Stop();

private:
    struct Service {
        std::string address;
        Socket socket;
        Handler handler;
        Handler broadcastHandler;  // empty: does not answer broadcasts
        int port = 0;
    };
    struct Listener {
        Socket socket;
        int port = 0;
    };

    void Loop();
    void ServeBroadcast(const Listener& listener);

    std::vector<Service> m_services;
    std::vector<Listener> m_listeners;
    std::atomic<bool> m_stopping {false};
    std::thread m_thread;
};

}  // namespace devsim
