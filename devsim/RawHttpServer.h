#pragma once
// The raw HTTP/1.1 server of the simulator, which can also cut a reply
// short or drop a connection.
#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "devsim/HttpFrontend.h"
#include "devsim/Socket.h"
#include "devsim/StopSignal.h"

namespace devsim {

// The raw HTTP/1.1 server's listening side: one thread accepts on any
// number of addresses (a fleet of hundreds of devices shares one) and
// serves each connection on a short-lived thread of its own, one request
// per connection. Plays every HttpAction, including Truncate and Drop.
class RawHttpAcceptor {
public:
    explicit RawHttpAcceptor(StopSignal& stop);
    ~RawHttpAcceptor();
    RawHttpAcceptor(const RawHttpAcceptor&) = delete;
    RawHttpAcceptor& operator=(const RawHttpAcceptor&) = delete;

    // Binds and listens; call before Start.
    bool Listen(const std::string& address, int port, RequestHandler handler, std::string& error);
    void Start();
    // Stops accepting and waits for the connections still served.
    void Stop();

private:
    struct Listener;
    struct Connection;

    bool Stopping() const;
    void AcceptLoop();
    void Serve(Socket& s, const RequestHandler& handler);
    // Answers a request as the handler decided.
    void Play(const Socket& s, const HttpAction& action);
    bool WaitReady(const Socket& s, short events);
    bool SendAll(const Socket& s, const char* data, size_t size);
    bool ReadMore(const Socket& s, std::string& buffer);
    // Sends a whole reply, or announces all of `body` and sends only
    // `keepBytes` of it.
    void SendSimple(const Socket& s, int status, const std::string& body, const std::string& type,
                    size_t keepBytes = SIZE_MAX);

    StopSignal& m_stop;
    std::vector<std::unique_ptr<Listener>> m_listeners;
    std::atomic<bool> m_stopping {false};
    std::thread m_thread;
    std::list<Connection> m_connections;
};

}  // namespace devsim
