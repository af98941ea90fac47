#pragma once
// The interface of the HTTP servers in front of a device's installer
// command service.
#include <functional>
#include <string>

#include "devsim/InstallerService.h"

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

}  // namespace devsim
