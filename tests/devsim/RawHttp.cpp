/*
 * Sends one HTTP POST over a plain TCP socket, reads until the server closes the connection, and
 * splits the status, headers and body out of the raw text itself. Command wraps a command name and
 * its parameters in a JSON envelope, posts it through Post, and takes the first reply parameter
 * out of the JSON answer. Compact produces the single-line JSON text used as the request body.
 * Post sends "Connection: close" because it treats end of stream as the end of the response.
 */
#include "RawHttp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <sstream>

#include "support/UniqueFd.h"

namespace devsimtest {
namespace {
}  // namespace

std::string Compact(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    // An empty indentation makes the writer put the whole value on one line with no newlines or
    // indentation.
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

HttpResult Post(const std::string& address, const std::string& body, int port, int timeoutMs)
{
    HttpResult result;
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, address.c_str(), &addr.sin_addr);
    vx::test::UniqueFd s(::socket(AF_INET, SOCK_STREAM, 0));
    if (::connect(s.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        result.error = "connect failed";
        return result;
    }
    // Content-Length counts the bytes of `body`, and "Connection: close" is what lets the read
    // loop below stop when recv returns 0.
    const std::string request = "POST /orb/installer HTTP/1.1\r\nHost: " + address +
        "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " + std::to_string(body.size()) +
        "\r\nConnection: close\r\n\r\n" + body;
    // send may accept only part of the buffer, so the loop resumes from `sent`. MSG_NOSIGNAL turns
    // a write to a closed peer into an error return instead of a SIGPIPE that would end the test
    // process.
    for (size_t sent = 0; sent < request.size();) {
        const ssize_t n = ::send(s.Get(), request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            result.error = "send failed";
            return result;
        }
        sent += static_cast<size_t>(n);
    }
    std::string response;
    // There is one deadline for the whole reply, not one per recv: each poll waits only for the
    // time left. For example, with timeoutMs 5000, a poll started 4800 ms in waits at most 200 ms.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        pollfd p {s.Get(), POLLIN, 0};
        // Both an exhausted deadline and a poll that times out or fails are reported as "timeout".
        if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) {
            result.error = "timeout";
            return result;
        }
        char buffer[16384];
        const ssize_t n = ::recv(s.Get(), buffer, sizeof buffer, 0);
        if (n < 0) {
            result.error = "recv failed";
            return result;
        }
        if (n == 0)
            break;
        response.append(buffer, static_cast<size_t>(n));
    }
    // The header ends at the first blank line, and the body is everything after those four bytes.
    const size_t headEnd = response.find("\r\n\r\n");
    if (headEnd == std::string::npos) {
        result.error = response.empty() ? "empty reply" : "no header end";
        return result;
    }
    // The status is the number after the first space of the status line, so "HTTP/1.1 200 OK"
    // gives 200.
    result.status = std::atoi(response.c_str() + response.find(' ') + 1);
    result.body = response.substr(headEnd + 4);
    const std::string head = response.substr(0, headEnd);
    // The header name is matched exactly and case-sensitively, and 16 is the length of
    // "Content-Length: ". Only a body shorter than the announced length is an error; extra bytes
    // are kept.
    const size_t cl = head.find("Content-Length: ");
    if (cl != std::string::npos) {
        const size_t length = std::stoul(head.substr(cl + 16));
        if (result.body.size() < length) {
            result.error = "body cut short";
            return result;
        }
    }
    result.ok = true;
    return result;
}

Json::Value Command(const std::string& address, const std::string& name, const Json::Value& params)
{
    Json::Value doc;
    // The envelope is {"command":[{"commandName":name},{"commandParam":params}]}, with the name
    // and the parameters in separate array elements.
    doc["command"][0]["commandName"] = name;
    doc["command"][1]["commandParam"] = params;
    // A newline is appended to the JSON text, and the default port 80 and 5000 ms timeout apply.
    // The HTTP status is not checked, so any body with the right shape is accepted.
    const HttpResult http = Post(address, Compact(doc) + "\n");
    if (!http.ok)
        return Json::Value();
    Json::Value reply;
    std::istringstream in(http.body);
    Json::CharReaderBuilder builder;
    std::string errors;
    if (!Json::parseFromStream(builder, in, &reply, &errors))
        return Json::Value();
    // Going through a const reference makes root["reply"] use the const operator[], which does not
    // insert a missing member into `reply`.
    const Json::Value& root = reply;
    if (!root.isObject())
        return Json::Value();
    const Json::Value& tail = root["reply"];
    // The expected answer is {"reply":[..., {"replyParam":[value, ...]}]}, and only element 0 of
    // replyParam is returned.
    if (!tail.isArray() || tail.size() < 2 || !tail[1].isObject() || !tail[1]["replyParam"].isArray())
        return Json::Value();
    return tail[1]["replyParam"][0];
}

}  // namespace devsimtest
