#pragma once
// The interface of the HTTP servers in front of a device's installer
// command service.
#include <functional>
#include <memory>
#include <string>

#include "devsim/InstallerService.h"
#include "devsim/StopSignal.h"

namespace devsim {

using RequestHandler = std::function<HttpAction(const std::string& body)>;

// The HTTP server in front of one device's installer command service:
// POST /orb/installer, one handler call per request.
class HttpFrontend {
public:
    virtual ~HttpFrontend() = default;
    // Binds and starts serving on a thread of its own.
    virtual bool Start(std::string& error) = 0;
    // Stops serving and waits for the server's threads.
    virtual void Stop() = 0;
};

// The server on cpp-httplib; it cannot cut a reply short or drop a
// connection.
std::unique_ptr<HttpFrontend> MakeHttpLibServer(const std::string& address, int port, RequestHandler handler,
                                                StopSignal& stop);

}  // namespace devsim
