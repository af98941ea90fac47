#pragma once
// The simulator's HTTP server on cpp-httplib.
#include <memory>
#include <string>

#include "devsim/HttpFrontend.h"
#include "devsim/StopSignal.h"

namespace devsim {

// cpp-httplib based server; cannot cut a reply short or drop a connection.
std::unique_ptr<HttpFrontend> MakeHttpLibServer(const std::string& address, int port, RequestHandler handler,
                                                StopSignal& stop);

}  // namespace devsim
