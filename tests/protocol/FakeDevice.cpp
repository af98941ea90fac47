/*
 * Supplies the test doubles for the protocol tests. LoopbackAddressClaim reserves a distinct
 * 127.12.x.y address per test by holding port 81 on it. FakeDevice runs an HTTP server on port 80
 * of that address, records each POST and answers through per-command handlers or built-in replies;
 * a mutex guards its shared state. RawPeer serves the same port from a raw socket loop that
 * misbehaves on purpose. LogCapture sends the log to a temporary file, ShortWaits shortens HTTP
 * timeouts and records sleeps, and TempPackage with PackageBytes builds repeatable upload files.
 */
#include "FakeDevice.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>
#include <httplib.h>
#include <json/reader.h>
#include <json/writer.h>
#include <openssl/evp.h>

#include "foundation/Log.h"
#include "foundation/Settings.h"
#include "platform/CodePage.h"
#include "platform/HttpRequest.h"
#include "platform/Sleep.h"

namespace {

// Each byte is xored in and then multiplied, so the same test name always gives the same starting
// point.
uint32_t Fnv1a(const std::string& text)
{
    uint32_t h = 2166136261u;
    for (unsigned char c : text) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

bool ParseJson(const std::string& text, Json::Value& out)
{
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    return reader->parse(text.data(), text.data() + text.size(), &out, &errors);
}

// Returns a listening socket, or -1 if socket, bind or listen fails.
int ListenOn(const std::string& address, int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const int yes = 1;
    // SO_REUSEADDR lets a later test bind the same address and port while earlier connections are
    // still closing.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in sa {};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
    if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(fd, 16) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

LoopbackAddressClaim::LoopbackAddressClaim(const std::string& seedText)
{
    const uint32_t start = Fnv1a(seedText);
    for (uint32_t i = 0; i < 4096; ++i) {
        // n runs from 0 to 65023. The third octet is n / 254 and the fourth is n % 254 + 1, which
        // keeps it within 1..254; e.g. n = 300 gives 127.12.1.47. The loop probes up to 4096
        // addresses from the hash.
        const uint32_t n = (start + i) % (256u * 254u);
        const std::string address = "127.12." + std::to_string(n / 254u) + "." + std::to_string(n % 254u + 1u);
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            break;
        sockaddr_in sa {};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(81);
        inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
        // The bound socket stays open in m_fd for the claim's lifetime. That reserves the address,
        // because every claim binds port 81 and a second bind there fails.
        if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) {
            m_fd = fd;
            m_address = address;
            return;
        }
        close(fd);
    }
    throw std::runtime_error("no free loopback address in 127.12.0.0/16");
}

LoopbackAddressClaim::~LoopbackAddressClaim()
{
    if (m_fd >= 0)
        close(m_fd);
}

std::unique_ptr<LoopbackAddressClaim> ClaimAddressForCurrentTest()
{
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    // Outside a running test the seed text is "protocol".
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "protocol";
    return std::make_unique<LoopbackAddressClaim>(name);
}

// Builds a compact reply whose second element holds replyParam as a one-element array. That is the
// only place the client's reply readers look.
std::string ReplyText(const Json::Value& replyParam)
{
    Json::Value root(Json::objectValue);
    Json::Value first(Json::objectValue);
    first["commandName"] = "reply";
    Json::Value second(Json::objectValue);
    second["replyParam"].append(replyParam);
    root["reply"].append(first);
    root["reply"].append(second);
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, root);
}

Json::Value Success()
{
    Json::Value v(Json::objectValue);
    v["commandResult"] = "success";
    return v;
}

Json::Value Refused(const char* result)
{
    Json::Value v(Json::objectValue);
    v["commandResult"] = result;
    return v;
}

struct FakeDevice::Server {
    httplib::Server http;
    std::thread thread;
};

FakeDevice::FakeDevice(const std::string& address) : m_pServer(std::make_unique<Server>())
{
    Json::Value entry(Json::objectValue);
    entry["appNo"] = 56;
    entry["enable"] = true;
    entry["version"] = "2.0.1";
    appList = Json::Value(Json::arrayValue);
    appList.append(entry);

    // Every POST is recorded, and the reply always goes out as application/json, whatever the
    // handler returns.
    m_pServer->http.Post("/orb/installer", [this](const httplib::Request& req, httplib::Response& res) {
        RecordedRequest record;
        record.body = req.body;
        record.contentType = req.get_header_value("Content-Type");
        record.expect = req.get_header_value("Expect");
        record.remotePort = req.remote_port;
        res.set_content(Handle(std::move(record)), "application/json");
    });
    if (!m_pServer->http.bind_to_port(address, 80))
        throw std::runtime_error("cannot listen on " + address + ":80");
    // listen_after_bind blocks, so it runs on its own thread and the destructor must stop and join
    // it.
    m_pServer->thread = std::thread([this] { m_pServer->http.listen_after_bind(); });
    // stop() only reaches a server whose accept loop is running.
    for (int i = 0; i < 2000 && !m_pServer->http.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeDevice::~FakeDevice()
{
    m_pServer->http.stop();
    if (m_pServer->thread.joinable())
        m_pServer->thread.join();
}

void FakeDevice::On(const std::string& command, Handler handler)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_handlers[command] = std::move(handler);
}

void FakeDevice::Change(const std::function<void(FakeDevice&)>& change)
{
    std::lock_guard<std::mutex> lock(m_lock);
    change(*this);
}

std::vector<RecordedRequest> FakeDevice::Requests() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_requests;
}

std::vector<std::string> FakeDevice::Commands() const
{
    std::vector<std::string> names;
    for (const RecordedRequest& r : Requests())
        names.push_back(r.command);
    return names;
}

std::vector<RecordedRequest> FakeDevice::RequestsFor(const std::string& command) const
{
    std::vector<RecordedRequest> out;
    for (const RecordedRequest& r : Requests())
        if (r.command == command)
            out.push_back(r);
    return out;
}

std::string FakeDevice::Uploaded() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_uploaded;
}

Json::Value FakeDevice::Param(const Json::Value& request, Json::ArrayIndex index)
{
    const Json::Value& params = request["command"][1]["commandParam"];
    // Returns a null value when commandParam is missing, not an array, or too short.
    return params.isArray() && params.size() > index ? params[index] : Json::Value();
}

std::string FakeDevice::Handle(RecordedRequest record)
{
    // If the body does not parse or lacks command[0], the command name stays empty. Unless a
    // handler is set for the empty name, the default path then refuses it.
    if (ParseJson(record.body, record.document) && record.document.isObject() && record.document["command"].isArray() &&
        record.document["command"][0].isObject())
        record.command = record.document["command"][0]["commandName"].asString();
    Handler handler;
    {
        // The handler is copied under the lock and called after releasing it. A handler can then
        // call On or Change, which take the same non-recursive mutex, without deadlock.
        std::lock_guard<std::mutex> lock(m_lock);
        m_requests.push_back(record);
        auto it = m_handlers.find(record.command);
        if (it != m_handlers.end())
            handler = it->second;
    }
    return handler ? handler(record.document) : DefaultReply(record.command, record.document);
}

std::string FakeDevice::DefaultReply(const std::string& command, const Json::Value& request)
{
    // The upload is decoded before locking, so only the append below runs under the lock.
    const std::string data = command == "install" ? Base64Decode(Param(request, 1)["data"].asString()) : std::string();
    // The lock guards credential, seed, accessToken, the application list and the handle counter,
    // which tests change through Change.
    std::lock_guard<std::mutex> lock(m_lock);
    Json::Value r = Success();
    if (command == "echo") {
        r["tandrilVersion"] = "3.5";
        r["neridVersion"] = "3.6";
    } else if (command == "getAuthCredential") {
        r["credential"] = credential;
    } else if (command == "getAccessTokenSeed") {
        r["seedId"] = seedId;
        r["seed"] = seed;
    } else if (command == "getAccessToken") {
        r["accessToken"] = accessToken;
    } else if (command == "getApplicationList") {
        r["num"] = appListNum;
        r["applist"] = appList;
    } else if (command == "install") {
        m_uploaded += data;
        // Each install gets the next handle, and its decoded data is appended to what Uploaded
        // returns.
        r["handle"] = m_nextHandle++;
    } else if (command == "getInstallStatus") {
        r["status"] = 0;
    } else if (command == "enableApp") {
        // success
    } else {
        // Any command without a built-in reply is refused.
        r = Refused();
    }
    return ReplyText(r);
}

RawPeer::RawPeer(const std::string& address, Mode mode, std::string response)
    : m_mode(mode), m_response(std::move(response))
{
    m_listenFd = ListenOn(address, 80);
    if (m_listenFd < 0)
        throw std::runtime_error("cannot listen on " + address + ":80");
    m_thread = std::thread([this] { Run(); });
}

RawPeer::~RawPeer()
{
    // Run checks m_stop at least every 20 ms while idle, so the join returns quickly. It can also
    // take up to the 500 ms read window if a connection is being read at the time.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    close(m_listenFd);
}

void RawPeer::Run()
{
    std::vector<int> held;
    auto nextDrip = std::chrono::steady_clock::now();
    // Bounded: the peer lives at most as long as its test, and polls in
    // short steps so it notices the stop at once.
    while (!m_stop) {
        // In Drip mode every held connection gets one space each 250 ms, keeping it alive without
        // ever finishing a response.
        if (m_mode == Mode::Drip && std::chrono::steady_clock::now() >= nextDrip) {
            nextDrip += std::chrono::milliseconds(250);
            for (int fd : held)
                send(fd, " ", 1, MSG_NOSIGNAL);
        }
        pollfd p {m_listenFd, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0)
            continue;
        const int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        ++m_connections;
        // Read the request head and as much body as arrives promptly.
        std::string request;
        char buf[65536];
        // Reading stops at a close, at an idle 50 ms once the header end has been seen, or after
        // 500 ms in all.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd q {fd, POLLIN, 0};
            if (poll(&q, 1, 50) <= 0) {
                if (request.find("\r\n\r\n") != std::string::npos)
                    break;
                continue;
            }
            const ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            request.append(buf, static_cast<std::size_t>(n));
        }
        if (m_mode == Mode::SendThenClose) {
            send(fd, m_response.data(), m_response.size(), MSG_NOSIGNAL);
            close(fd);
        } else if (m_mode == Mode::CloseAfterRequest) {
            close(fd);
        } else if (m_mode == Mode::ResetAfterRequest) {
            // Closing with a zero linger time sends a reset.
            linger hard {1, 0};
            setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
            close(fd);
        } else {
            if (m_mode == Mode::Drip)
                send(fd, m_response.data(), m_response.size(), MSG_NOSIGNAL);
            held.push_back(fd);
        }
    }
    for (int fd : held)
        close(fd);
}

// The current debug mode is saved so the destructor can put it back.
LogCapture::LogCapture() : m_savedMode(DebugSettings.debugMode)
{
    char dir[] = "/tmp/vx-protocol-log-XXXXXX";
    if (!mkdtemp(dir))
        throw std::runtime_error("mkdtemp");
    m_path = std::string(dir) + "/OV_Installer_test.log";
    // Log state is reset before and after capture, so each capture starts from empty.
    ResetLogStateForTesting();
    DebugSettings.logFilePath = Utf8ToUtf16(m_path);
    DebugSettings.debugMode = DEBUG_MODE_FILE;
}

LogCapture::~LogCapture()
{
    DebugSettings.debugMode = m_savedMode;
    DebugSettings.logFilePath.clear();
    ResetLogStateForTesting();
    std::remove(m_path.c_str());
    rmdir(m_path.substr(0, m_path.rfind('/')).c_str());
}

std::string LogCapture::Text() const
{
    std::ifstream in(m_path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string bytes = ss.str();
    std::u16string wide;
    // The file is read as UTF-16 little-endian pairs; an odd trailing byte is dropped.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                             (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    return Utf16ToUtf8(wide);
}

ShortWaits::ShortWaits(uint32_t totalMilliseconds)
{
    HttpTimeouts timeouts;
    timeouts.connectMilliseconds = 2000;
    timeouts.totalMilliseconds = totalMilliseconds;
    SetHttpTimeoutsForTesting(timeouts);
    // Each requested sleep is appended to sleeps, in call order.
    SetSleepHookForTesting([this](uint32_t ms) { sleeps.push_back(ms); });
}

ShortWaits::~ShortWaits()
{
    SetSleepHookForTesting({});
    // A default-constructed HttpTimeouts puts the normal timeouts back.
    SetHttpTimeoutsForTesting(HttpTimeouts {});
}

std::string Base64Decode(const std::string& text)
{
    if (text.empty())
        return std::string();
    // Every 4 input characters give at most 3 bytes, and the extra 3 cover a final partial group.
    std::string out(text.size() / 4 * 3 + 3, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(&out[0]),
                                  reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0)
        return std::string();
    std::size_t size = static_cast<std::size_t>(n);
    // EVP_DecodeBlock counts padding as zero bytes, so one byte is dropped per trailing '='. A
    // 4-character text ending in "=" gives n = 3, trimmed to 2.
    if (text.size() >= 1 && text[text.size() - 1] == '=')
        --size;
    if (text.size() >= 2 && text[text.size() - 2] == '=')
        --size;
    out.resize(size);
    return out;
}

TempPackage::TempPackage(const std::string& bytes)
{
    char dir[] = "/tmp/vx-protocol-pkg-XXXXXX";
    if (!mkdtemp(dir))
        throw std::runtime_error("mkdtemp");
    m_dir = dir;
    m_path = m_dir + "/package.bin";
    std::ofstream out(m_path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    m_widePath = Utf8ToUtf16(m_path);
}

TempPackage::~TempPackage()
{
    // The file is removed first because rmdir only deletes an empty directory.
    std::remove(m_path.c_str());
    rmdir(m_dir.c_str());
}

std::string PackageBytes(std::size_t size, uint32_t seed)
{
    std::string bytes(size, '\0');
    // The same size and seed always give the same bytes. Seed 0 starts from 1, not 0, a state from
    // which these shift-and-xor steps would give only zero bytes.
    uint32_t x = seed * 2654435761u + 1u;
    for (std::size_t i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        bytes[i] = static_cast<char>(x & 0xFF);
    }
    return bytes;
}
