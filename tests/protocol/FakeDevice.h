#pragma once
// Test stand-ins for a device's installer command service on a loopback
// address of its own: a scripted HTTP service (FakeDevice) and a raw TCP
// peer for broken transfers (RawPeer). Also captures the diagnostic log.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <json/value.h>

// Holds a loopback address of 127.12.x.y for the lifetime of the object, so
// tests running in parallel processes never share one. The claim is an
// exclusive bind on port 81 of that address.
class LoopbackAddressClaim {
public:
    explicit LoopbackAddressClaim(const std::string& seedText);
    ~LoopbackAddressClaim();
    LoopbackAddressClaim(const LoopbackAddressClaim&) = delete;
    LoopbackAddressClaim& operator=(const LoopbackAddressClaim&) = delete;
    const std::string& address() const { return m_address; }
    std::u16string wideAddress() const { return std::u16string(m_address.begin(), m_address.end()); }

private:
    std::string m_address;
    int m_fd = -1;
};

// An address for the current GoogleTest case.
std::unique_ptr<LoopbackAddressClaim> ClaimAddressForCurrentTest();

// The reply envelope around one reply parameter object.
std::string ReplyText(const Json::Value& replyParam);
// A reply parameter object with "commandResult" "success" and the members.
Json::Value Success();
Json::Value Refused(const char* result = "failure");

struct RecordedRequest {
    std::string command;  // "commandName", "" when the body is not a command
    std::string body;     // exact bytes as received
    Json::Value document;
    std::string contentType;
    std::string expect;  // the "Expect" request header, "" when absent
    int remotePort = 0;
};

class FakeDevice {
public:
    // The handler returns the response text for one command.
    using Handler = std::function<std::string(const Json::Value& request)>;

    explicit FakeDevice(const std::string& address);
    ~FakeDevice();
    FakeDevice(const FakeDevice&) = delete;
    FakeDevice& operator=(const FakeDevice&) = delete;

    // Replaces the default answer of one command. The handler runs on the
    // service's threads: it keeps copies of what it uses, never references
    // into the test's locals.
    void On(const std::string& command, Handler handler);

    std::vector<RecordedRequest> Requests() const;
    std::vector<std::string> Commands() const;
    std::vector<RecordedRequest> RequestsFor(const std::string& command) const;
    // Concatenated decoded "data" of every install command taken.
    std::string Uploaded() const;

    // Changes the default answers below while the service may be running.
    void Change(const std::function<void(FakeDevice&)>& change);

    // Default answers; change them through Change() once requests may run.
    std::string credential = "cred-S3cret";
    std::string seed = "seed-42";
    int32_t seedId = 17;
    std::string accessToken = "tok-Abc123";
    Json::Value appList;  // "applist" of getApplicationList; default one enabled entry 56
    int32_t appListNum = 1;

    // The parameter objects of element index of "commandParam".
    static Json::Value Param(const Json::Value& request, Json::ArrayIndex index);

    // The default answer; custom handlers may fall back on it (for install
    // it takes the chunk).
    std::string DefaultReply(const std::string& command, const Json::Value& request);

private:
    std::string Handle(RecordedRequest record);

    struct Server;
    std::unique_ptr<Server> m_pServer;
    mutable std::mutex m_lock;
    std::map<std::string, Handler> m_handlers;
    std::vector<RecordedRequest> m_requests;
    std::string m_uploaded;
    int32_t m_nextHandle = 1000;
};

// A TCP peer on port 80 that answers every connection the same broken way.
class RawPeer {
public:
    enum class Mode {
        CloseAfterRequest,  // read the request, close without a byte
        ResetAfterRequest,  // read the request, reset the connection
        NeverAnswer,        // read the request, then stay silent
        SendThenClose,      // read the request, send `response`, close
        Drip,               // read the request, send `response`, then one
                            // more byte every 250 ms, never finishing
    };
    RawPeer(const std::string& address, Mode mode, std::string response = std::string());
    ~RawPeer();
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;
    int connections() const { return m_connections; }

private:
    void Run();
    int m_listenFd = -1;
    Mode m_mode;
    std::string m_response;
    std::atomic<bool> m_stop {false};
    std::atomic<int> m_connections {0};
    std::thread m_thread;
};

// Sends the diagnostic log to a file of its own and reads it back.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    std::string Text() const;  // UTF-8

private:
    std::string m_path;
    uint32_t m_savedMode;
};

// For the lifetime of the object: HTTP requests bounded to
// `totalMilliseconds`, and the one-second waits recorded in `sleeps`
// instead of slept.
class ShortWaits {
public:
    explicit ShortWaits(uint32_t totalMilliseconds = 5000);
    ~ShortWaits();
    ShortWaits(const ShortWaits&) = delete;
    ShortWaits& operator=(const ShortWaits&) = delete;
    std::vector<uint32_t> sleeps;
};

std::string Base64Decode(const std::string& text);
// Writes bytes to a new file in a temporary folder and removes it later.
class TempPackage {
public:
    explicit TempPackage(const std::string& bytes);
    ~TempPackage();
    const std::u16string& path() const { return m_widePath; }
    const std::string& nativePath() const { return m_path; }

private:
    std::string m_dir;
    std::string m_path;
    std::u16string m_widePath;
};
// Deterministic package bytes of the given size.
std::string PackageBytes(std::size_t size, uint32_t seed = 1);
