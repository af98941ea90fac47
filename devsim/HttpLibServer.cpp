#include <cerrno>
#include <cstring>
#include <httplib.h>

#include <thread>

#include "devsim/HttpFrontend.h"
#include "devsim/Recorder.h"

namespace devsim {
namespace {

constexpr int kWorkerThreads = 3;  // per device; a fleet has hundreds

class HttpLibServer : public HttpFrontend {
public:
    HttpLibServer(std::string address, int port, RequestHandler handler, StopSignal& stop)
        : m_address(std::move(address)), m_port(port), m_handler(std::move(handler)), m_stop(stop)
    {
    }
    ~HttpLibServer() override { Stop(); }

    bool Start(std::string& error) override
    {
        m_server.new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
        // A content reader takes the body whatever its Content-Type: the
        // client sets none of its own, so the HTTP library's default
        // (form-urlencoded) must not hit httplib's small limit for forms.
        m_server.Post("/orb/installer",
                      [this](const httplib::Request&, httplib::Response& res, const httplib::ContentReader& reader) {
                          std::string body;
                          reader([&body](const char* data, size_t size) {
                              body.append(data, size);
                              return true;
                          });
                          Serve(body, res);
                      });
        // SO_REUSEADDR only: the library's default adds SO_REUSEPORT, with
        // which a second simulator binds the same address and port and the
        // two share its connections.
        m_server.set_socket_options([](socket_t sock) {
            const int on = 1;
            setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        });
        if (!m_server.bind_to_port(m_address.c_str(), m_port)) {
            // cpp-httplib keeps the reason in errno.
            error = "cannot listen on " + m_address + ":" + std::to_string(m_port) + ": " + std::strerror(errno);
            return false;
        }
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        return true;
    }

    void Stop() override
    {
        if (!m_thread.joinable())
            return;
        m_server.stop();
        m_thread.join();
    }

private:
    void Serve(const std::string& body, httplib::Response& res)
    {
        const HttpAction action = m_handler(body);
        if (action.delayMs > 0 && m_stop.WaitFor(action.delayMs))
            return;
        switch (action.kind) {
        case HttpAction::Kind::Reply:
            res.status = action.httpStatus;
            res.set_content(action.body, action.contentType.c_str());
            break;
        case HttpAction::Kind::Truncate: {
            const std::string body = action.body;
            const size_t keep = action.keepBytes;
            res.set_content_provider(body.size(), action.contentType.c_str(),
                                     [body, keep](size_t, size_t, httplib::DataSink& sink) {
                                         sink.write(body.data(), keep);
                                         return false;  // closes the connection short of the length
                                     });
            break;
        }
        case HttpAction::Kind::Drop:
            LogLine("vxdevsim " + m_address + ": the httplib server cannot drop a connection; answering 500");
            res.status = 500;
            break;
        case HttpAction::Kind::Hang:
            while (!m_stop.WaitFor(1000)) {}
            break;
        }
    }

    std::string m_address;
    int m_port;
    RequestHandler m_handler;
    StopSignal& m_stop;
    httplib::Server m_server;
    std::thread m_thread;
};

}  // namespace

std::unique_ptr<HttpFrontend> MakeHttpLibServer(const std::string& address, int port, RequestHandler handler,
                                                StopSignal& stop)
{
    return std::make_unique<HttpLibServer>(address, port, std::move(handler), stop);
}

}  // namespace devsim
