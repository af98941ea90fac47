#pragma once
// A deliberately small HTTP/1.1 client on plain sockets for the
// simulator's own tests: it shares nothing with the install tool's
// client, so it cannot hide that client's mistakes.
#include <json/json.h>

#include <string>

namespace devsimtest {

struct HttpResult {
    bool ok = false;  // a complete response arrived
    int status = 0;
    std::string body;
    std::string error;  // why not, when !ok
};

// One POST of `body` to http://address:port/orb/installer.
HttpResult Post(const std::string& address, const std::string& body, int port = 80, int timeoutMs = 5000);

// Builds the command envelope and returns the reply parameter object, or
// a null value when the answer does not have the envelope's shape.
Json::Value Command(const std::string& address, const std::string& name, const Json::Value& params);

// Compact JSON text.
std::string Compact(const Json::Value& value);

}  // namespace devsimtest
