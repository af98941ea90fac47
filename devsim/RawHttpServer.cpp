/*
 * A small HTTP/1.1 server that serves one request per connection and passes the body of each POST
 * to /orb/installer to a handler, then plays the returned HttpAction on the socket. Listen binds
 * and listens and must be called before Start, because AcceptLoop takes its poll set from
 * m_listeners once, when it begins. AcceptLoop runs on its own thread and gives each accepted
 * socket to a new thread running Serve. Serve reads the head and body, refuses what it cannot
 * handle, calls the handler and then Play. All waiting is done in 100 ms poll steps, so Stop or
 * the shared StopSignal is noticed within one step.
 */
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <list>
#include <thread>

#include "devsim/RawHttpServer.h"
#include "devsim/Recorder.h"
#include "devsim/Socket.h"

namespace devsim {
namespace {

// Each blocking wait is split into steps of this length to check for shutdown. An idle socket
// gives up after 10000 / 100 = 100 steps.
constexpr int kPollStepMs = 100;
constexpr int kIoTimeoutMs = 10000;
// Caps on a request: the head up to its blank line, and the declared body length of 64 MiB.
constexpr size_t kMaxHeader = 64 * 1024;
constexpr size_t kMaxBody = 64 * 1024 * 1024;

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Unlisted codes get the generic phrase, as in "HTTP/1.1 418 Status".
std::string ReasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// The announced length is always the full body, even when Truncate sends less. Every response asks
// to close the connection.
std::string ResponseHead(int status, const std::string& type, size_t length)
{
    return "HTTP/1.1 " + std::to_string(status) + " " + ReasonPhrase(status) + "\r\nContent-Type: " + type +
        "\r\nContent-Length: " + std::to_string(length) + "\r\nConnection: close\r\n\r\n";
}

// What the server reads from a request's head. A Content-Length that is
// not a number reads as -2, none at all as -1.
struct RequestHead {
    std::string method;
    std::string target;
    long long contentLength = -1;
    bool expectContinue = false;
    bool chunked = false;
};

// False when the request line is malformed.
bool ParseRequestHead(const std::string& head, RequestHead& request)
{
    // A head without a CRLF is treated entirely as the request line. Both spaces must exist, so
    // "POST /orb/installer" without a version fails and is refused with 400. When sp1 is npos,
    // searching from npos also gives npos.
    const size_t lineEnd = head.find("\r\n");
    const std::string requestLine = head.substr(0, lineEnd);
    const size_t sp1 = requestLine.find(' ');
    const size_t sp2 = requestLine.find(' ', sp1 == std::string::npos ? sp1 : sp1 + 1);
    if (sp1 == std::string::npos || sp2 == std::string::npos)
        return false;
    request.method = requestLine.substr(0, sp1);
    request.target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);

    size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
    while (pos < head.size()) {
        size_t end = head.find("\r\n", pos);
        if (end == std::string::npos)
            end = head.size();
        const std::string line = head.substr(pos, end - pos);
        pos = end + 2;
        const size_t colon = line.find(':');
        // Lines without a colon are skipped, and a repeated header overrides the earlier one.
        if (colon == std::string::npos)
            continue;
        const std::string name = Lower(line.substr(0, colon));
        std::string value = line.substr(colon + 1);
        // Leading blanks are trimmed. A value made only of blanks becomes empty, because erasing
        // from 0 to npos clears everything.
        value.erase(0, value.find_first_not_of(" \t"));
        if (name == "content-length") {
            try {
                // stoll reads a leading number and ignores the rest, so "12abc" gives 12. "abc" or
                // an empty value throws and becomes -2, and "-5" stays negative. Serve refuses
                // every negative length with 411.
                request.contentLength = std::stoll(value);
            } catch (...) {
                request.contentLength = -2;
            }
        } else if (name == "expect" && Lower(value) == "100-continue") {
            request.expectContinue = true;
        } else if (name == "transfer-encoding" && Lower(value).find("chunked") != std::string::npos) {
            request.chunked = true;
        }
    }
    return true;
}

}  // namespace

// Held by unique_ptr, so the handler's address stays fixed while m_listeners grows; connection
// threads keep a pointer to it.
struct RawHttpAcceptor::Listener {
    Socket socket;
    RequestHandler handler;
};

struct RawHttpAcceptor::Connection {
    std::thread thread;
    // Set by the connection thread when Serve returns, so the acceptor can join that thread
    // without blocking.
    std::shared_ptr<std::atomic<bool>> done;
};

RawHttpAcceptor::RawHttpAcceptor(StopSignal& stop) : m_stop(stop) {}

RawHttpAcceptor::~RawHttpAcceptor()
{
    Stop();
}

bool RawHttpAcceptor::Listen(const std::string& address, int port, RequestHandler handler, std::string& error)
{
    auto listener = std::make_unique<Listener>();
    listener->socket = BindSocket(SOCK_STREAM, address, port, error);
    if (!listener->socket.Valid())
        return false;
    if (::listen(listener->socket.Get(), 64) != 0) {
        error = "listen failed on " + address + ": " + std::strerror(errno);
        return false;
    }
    listener->handler = std::move(handler);
    m_listeners.push_back(std::move(listener));
    return true;
}

void RawHttpAcceptor::Start()
{
    if (!m_thread.joinable())
        m_thread = std::thread([this] { AcceptLoop(); });
}

void RawHttpAcceptor::Stop()
{
    // If the server never started there are no threads to join. Setting m_stopping makes the
    // accept loop and every wait in Serve, SendAll and Play end within one poll step. A handler
    // call that is already running is not interrupted.
    if (!m_thread.joinable())
        return;
    m_stopping = true;
    m_thread.join();
    // Connection threads are joined only after the acceptor has exited, so no thread is added
    // while this list is walked.
    for (Connection& c : m_connections)
        c.thread.join();
    m_connections.clear();
}

bool RawHttpAcceptor::Stopping() const
{
    return m_stopping || m_stop.IsRaised();
}

void RawHttpAcceptor::AcceptLoop()
{
    std::vector<pollfd> fds;
    for (const auto& l : m_listeners)
        fds.push_back(pollfd {l->socket.Get(), POLLIN, 0});
    while (!Stopping()) {
        // Time-outs and poll errors both just loop back to recheck Stopping.
        if (::poll(fds.data(), fds.size(), kPollStepMs) <= 0)
            continue;
        for (size_t i = 0; i < fds.size(); ++i) {
            if (!(fds[i].revents & POLLIN))
                continue;
            Socket client(::accept4(fds[i].fd, nullptr, nullptr, SOCK_CLOEXEC));
            if (!client.Valid())
                continue;
            // Reap the connections that have ended.
            m_connections.remove_if([](Connection& c) {
                const bool ended = *c.done;
                if (ended)
                    c.thread.join();
                return ended;
            });
            auto done = std::make_shared<std::atomic<bool>>(false);
            // Ownership of the descriptor passes from `client` to the Socket built inside the
            // thread.
            const int fd = client.Release();
            const RequestHandler* handler = &m_listeners[i]->handler;
            m_connections.push_back(Connection {std::thread([this, fd, done, handler] {
                                                    Socket s(fd);
                                                    Serve(s, *handler);
                                                    *done = true;
                                                }),
                                                done});
        }
    }
}

// Waits until the socket is ready for `events`; false on time-out,
// shutdown or error.
bool RawHttpAcceptor::WaitReady(const Socket& s, short events)
{
    // EINTR uses up one step. POLLHUP or POLLERR also count as ready, and the send or recv that
    // follows reports the failure.
    for (int waited = 0; waited < kIoTimeoutMs && !Stopping(); waited += kPollStepMs) {
        pollfd p {s.Get(), events, 0};
        const int n = ::poll(&p, 1, kPollStepMs);
        if (n < 0 && errno != EINTR)
            return false;
        if (n > 0)
            return true;
    }
    return false;
}

bool RawHttpAcceptor::SendAll(const Socket& s, const char* data, size_t size)
{
    while (size > 0) {
        if (!WaitReady(s, POLLOUT))
            return false;
        // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE.
        const ssize_t n = ::send(s.Get(), data, size, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Reads more bytes into `buffer`; false when the peer closed or failed.
bool RawHttpAcceptor::ReadMore(const Socket& s, std::string& buffer)
{
    if (!WaitReady(s, POLLIN))
        return false;
    char chunk[16384];
    const ssize_t n = ::recv(s.Get(), chunk, sizeof chunk, 0);
    // Zero means the peer closed its side, and a negative value means an error.
    if (n <= 0)
        return false;
    buffer.append(chunk, static_cast<size_t>(n));
    return true;
}

void RawHttpAcceptor::SendSimple(const Socket& s, int status, const std::string& body, const std::string& type,
                                 size_t keepBytes)
{
    const std::string head = ResponseHead(status, type, body.size());
    if (SendAll(s, head.data(), head.size()))
        SendAll(s, body.data(), std::min(keepBytes, body.size()));
}

void RawHttpAcceptor::Serve(Socket& s, const RequestHandler& handler)
{
    std::string buffer;
    size_t headerEnd;
    while ((headerEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
        // The size check runs before each read, so the head can reach 64 KiB plus one 16 KiB read
        // before the connection is closed without an answer.
        if (buffer.size() > kMaxHeader || !ReadMore(s, buffer))
            return;
    }
    // Bytes read past the blank line are the start of the body.
    std::string body = buffer.substr(headerEnd + 4);
    RequestHead request;
    const bool parsed = ParseRequestHead(buffer.substr(0, headerEnd), request);
    // For example, a chunked request or a missing Content-Length gives 411, "Content-Length: abc"
    // (-2) also gives 411, and 70000000 gives 413.
    const int refusal = !parsed                                             ? 400
        : request.chunked || request.contentLength < 0                     ? 411
        : static_cast<unsigned long long>(request.contentLength) > kMaxBody ? 413
                                                                            : 0;
    if (refusal != 0) {
        SendSimple(s, refusal, "", "text/plain");
        return;
    }
    const size_t length = static_cast<size_t>(request.contentLength);
    // 100 Continue is sent only when the body has not already arrived with the head.
    if (request.expectContinue && body.size() < length) {
        static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
        if (!SendAll(s, kContinue, sizeof kContinue - 1))
            return;
    }
    while (body.size() < length) {
        if (!ReadMore(s, body))
            return;
    }
    // Bytes beyond the declared length are dropped, since only one request is served per
    // connection.
    body.resize(length);
    // Method and path are checked only after the whole body is read. Anything other than POST
    // /orb/installer gets a fixed 404 page and never reaches the handler.
    if (request.method != "POST" || request.target != "/orb/installer") {
        SendSimple(s, 404, "<html><body><h1>404 Not Found</h1></body></html>\n", "text/html");
        return;
    }

    const HttpAction action = handler(body);
    // A true result from WaitFor ends the connection without playing the action.
    if (action.delayMs > 0 && m_stop.WaitFor(action.delayMs))
        return;
    // After Play both directions are shut down, so Drop and Hang also end with the client seeing
    // the connection close.
    Play(s, action);
    ::shutdown(s.Get(), SHUT_RDWR);
}

void RawHttpAcceptor::Play(const Socket& s, const HttpAction& action)
{
    switch (action.kind) {
    case HttpAction::Kind::Reply: SendSimple(s, action.httpStatus, action.body, action.contentType); break;
    case HttpAction::Kind::Truncate:
        SendSimple(s, action.httpStatus, action.body, action.contentType, action.keepBytes);
        break;
    // Drop sends nothing; Serve's shutdown then ends the connection.
    case HttpAction::Kind::Drop: break;
    case HttpAction::Kind::Hang:
        // Hold the connection until the client gives up or we stop.
        while (!Stopping()) {
            // Incoming bytes are read one at a time and discarded. A recv of zero or less means
            // the client has left.
            pollfd p {s.Get(), POLLIN, 0};
            if (::poll(&p, 1, kPollStepMs) > 0) {
                char byte;
                if (::recv(s.Get(), &byte, 1, 0) <= 0)
                    break;
            }
        }
        break;
    }
}

}  // namespace devsim
