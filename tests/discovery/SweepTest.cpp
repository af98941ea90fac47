// The sweep of address ranges on loopback addresses (127.54.0.0/16 and
// the like), with scripted identification, an injected send and the sleep
// hook standing in for the clock where the pace is what is tested.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "discovery/FakeResponders.h"
#include "discovery/ProbeOrder.h"
#include "discovery/SweepPacer.h"
#include "discovery/SweepSearchOperation.h"
#include "discovery/SweepTargets.h"
#include "foundation/Ipv4Address.h"
#include "platform/Sleep.h"
#include "platform/UdpSocket.h"

namespace {

using namespace vx::test;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr uint16_t kAgentPort = 16161;

// A clock that moves only when the code under test sleeps.
class FakeTime {
public:
    FakeTime()
    {
        SetSleepHookForTesting([this](uint32_t ms) {
            std::lock_guard<std::mutex> lock(m_lock);
            m_now += std::chrono::milliseconds(ms);
        });
    }
    ~FakeTime() { SetSleepHookForTesting(nullptr); }
    Clock::time_point Now()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_now;
    }
    SweepPacer::NowFunction Function()
    {
        return [this] { return Now(); };
    }

private:
    std::mutex m_lock;
    Clock::time_point m_now {};
};

// A GetResponse: the request with the response PDU tag.
Bytes GetResponse()
{
    Bytes bytes = BuildSnmpGetRequest("public");
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i)
        if (bytes[i] == 0xA0) {
            bytes[i] = 0xA2;
            break;
        }
    return bytes;
}

// What a scripted identification makes of a sender.
std::optional<DeviceRecord> RecordOf(Ipv4Address sender)
{
    DeviceRecord record;
    record.address = sender;
    return record;
}

// A sweep whose identification records the addresses it is asked about.
class ScriptedSweep : public SweepSearchOperation {
public:
    explicit ScriptedSweep(SweepTargets targets) : SweepSearchOperation(std::move(targets))
    {
        m_nDestPort = kAgentPort;
        m_nAnswerWindowMs = 300;
        m_identify = [this](Ipv4Address sender) {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_handled[sender.ToString()];
            return RecordOf(sender);
        };
    }
    std::map<std::string, int> Handled()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_handled;
    }

private:
    std::mutex m_mutex;
    std::map<std::string, int> m_handled;
};

SweepTargets Range(const std::string& first, const std::string& last)
{
    return SweepTargets({{Ipv4(first), Ipv4(last)}});
}

TEST(SweepTargetsTest, NumbersMergedRangesInAddressOrder)
{
    const SweepTargets t({{Ipv4("10.0.0.10"), Ipv4("10.0.0.20")},
                          {Ipv4("10.0.0.1"), Ipv4("10.0.0.5")},
                          {Ipv4("10.0.0.15"), Ipv4("10.0.0.25")},
                          {Ipv4("10.0.0.26"), Ipv4("10.0.0.26")}});
    EXPECT_EQ(5u + 17u, t.Size());
    struct Case {
        const char* address;
        bool inside;
        uint64_t index;
    };
    const Case cases[] = {
        {"10.0.0.1", true, 0},   {"10.0.0.5", true, 4},   {"10.0.0.6", false, 0}, {"10.0.0.10", true, 5},
        {"10.0.0.26", true, 21}, {"10.0.0.27", false, 0}, {"10.0.0.0", false, 0}, {"9.255.255.255", false, 0},
    };
    for (const Case& c : cases) {
        uint64_t index = 99;
        EXPECT_EQ(c.inside, t.IndexOf(Ipv4(c.address), index)) << c.address;
        if (c.inside) {
            EXPECT_EQ(c.index, index) << c.address;
            EXPECT_EQ(Ipv4(c.address), t.At(index)) << c.address;
        }
    }
    const SweepTargets whole({{Ipv4("10.1.0.0"), Ipv4("10.1.255.255")}});
    EXPECT_EQ(65536u, whole.Size());
    EXPECT_EQ(Ipv4("10.1.255.255"), whole.At(65535));
}

TEST(SweepPacerTest, FollowsTheRate)
{
    struct Case {
        uint32_t rate;
        int datagrams;
    };
    for (const Case c : {Case {1, 3}, Case {100, 50}, Case {2000, 4000}, Case {20000, 20000}}) {
        FakeTime time;
        const Clock::time_point start = time.Now();
        SweepPacer pacer(c.rate, time.Function());
        std::atomic<bool> stop {false};
        for (int i = 0; i < c.datagrams; ++i) {
            ASSERT_TRUE(pacer.WaitForTurn(stop));
            // Never early: datagram i is due i/rate after the first.
            ASSERT_GE(time.Now() - start, std::chrono::microseconds(uint64_t {1000000} * i / c.rate) - 1us)
                << c.rate << " #" << i;
            pacer.Sent();
        }
        const auto expected = std::chrono::microseconds(uint64_t {1000000} * (c.datagrams - 1) / c.rate);
        const auto took = std::chrono::duration_cast<std::chrono::microseconds>(time.Now() - start);
        EXPECT_GE(took, expected - 1us) << c.rate;
        EXPECT_LE(took, expected + 1ms) << c.rate;
    }
}

TEST(SweepPacerTest, RefusalSlowsAndThePaceRecovers)
{
    FakeTime time;
    SweepPacer pacer(2000, time.Function());
    std::atomic<bool> stop {false};
    pacer.Refused(stop);
    pacer.Refused(stop);
    EXPECT_EQ(500u, pacer.CurrentRate());
    for (int i = 0; i < 50; ++i)
        pacer.Refused(stop);
    EXPECT_EQ(SweepPacer::kMinRate, pacer.CurrentRate());
    const Clock::time_point start = time.Now();
    int sent = 0;
    while (pacer.CurrentRate() < 2000 && sent < 100000) {
        ASSERT_TRUE(pacer.WaitForTurn(stop));
        pacer.Sent();
        ++sent;
    }
    EXPECT_EQ(2000u, pacer.CurrentRate());
    // A quarter more every tenth of a second: back in a few seconds.
    EXPECT_LT(time.Now() - start, 3s);
}

TEST(SweepPacerTest, StopEndsALongWait)
{
    std::atomic<bool> stop {false};
    SweepPacer pacer(1);
    ASSERT_TRUE(pacer.WaitForTurn(stop));
    pacer.Sent();
    std::thread stopper([&] {
        std::this_thread::sleep_for(50ms);
        stop = true;
    });
    const Clock::time_point start = Clock::now();
    EXPECT_FALSE(pacer.WaitForTurn(stop));
    EXPECT_LT(Clock::now() - start, 500ms);
    stopper.join();
}

TEST(SweepSearchTest, IdentifiesEachProbedAnswerOnceAndNothingElse)
{
    const Bytes response = GetResponse();
    // Two devices that answer twice; one sender of a trap-like datagram;
    // one whose answer comes from an address never probed.
    auto answerTwice = [&](const Bytes&, uint32_t, uint16_t) { return std::vector<Bytes> {response, response}; };
    UdpResponder a("127.54.0.2", kAgentPort, answerTwice);
    UdpResponder b("127.54.0.9", kAgentPort, answerTwice);
    UdpResponder notAnswer("127.54.0.4", kAgentPort, [](const Bytes& request, uint32_t, uint16_t) {
        return std::vector<Bytes> {request, Bytes {0x30, 0x03, 0x02, 0x01, 0x00}};
    });
    UdpResponder stranger("127.54.1.7", kAgentPort,
                          [](const Bytes&, uint32_t, uint16_t) { return std::vector<Bytes> {}; });
    UdpResponder viaStranger("127.54.0.6", kAgentPort, [&](const Bytes&, uint32_t source, uint16_t port) {
        stranger.SendTo(response, source, port);
        return std::vector<Bytes> {};
    });

    ScriptedSweep sweep(Range("127.54.0.1", "127.54.0.30"));
    ASSERT_EQ(SearchResult::Finished, sweep.StartSearch());
    const std::map<std::string, int> expected {{"127.54.0.2", 1}, {"127.54.0.9", 1}};
    EXPECT_EQ(expected, sweep.Handled());
    // The answering devices got one request; the silent ones one more.
    EXPECT_EQ(1, a.RequestCount());
    EXPECT_EQ(1, b.RequestCount());
    EXPECT_EQ(2, notAnswer.RequestCount());
    EXPECT_EQ(0, stranger.RequestCount());
    const SweepCounters c = sweep.Counters();
    EXPECT_EQ(30u, c.total);
    EXPECT_EQ(30u + 28u, c.sent);
    EXPECT_EQ(2u, c.answers);
    EXPECT_EQ(2u, c.identified);
    // The broadcast search's own request, byte for byte.
    ASSERT_EQ(1u, a.Requests().size());
    EXPECT_EQ(BuildSnmpGetRequest("public"), a.Requests()[0]);
}

TEST(SweepSearchTest, AFloodDoesNotStretchTheAnswerWindow)
{
    const Bytes response = GetResponse();
    std::atomic<bool> stopFlood {false};
    std::thread flood;
    std::unique_ptr<UdpResponder> stranger = std::make_unique<UdpResponder>(
        "127.54.3.1", kAgentPort, [](const Bytes&, uint32_t, uint16_t) { return std::vector<Bytes> {}; });
    // The first request starts a flood of answers from an address never
    // probed and of other datagrams from a probed one, for at most 10 s.
    UdpResponder device("127.54.2.1", kAgentPort, [&](const Bytes&, uint32_t source, uint16_t port) {
        if (!flood.joinable())
            flood = std::thread([&, source, port] {
                const Clock::time_point end = Clock::now() + 10s;
                UdpSocket junk;
                junk.Create();
                junk.Bind(Ipv4("127.54.2.3"), 0);
                while (!stopFlood && Clock::now() < end) {
                    for (int i = 0; i < 64; ++i) {
                        stranger->SendTo(response, source, port);
                        junk.SendTo(Bytes {0x30, 0x00}.data(), 2, source, port);
                    }
                    std::this_thread::yield();
                }
            });
        return std::vector<Bytes> {response};
    });
    ScriptedSweep sweep(Range("127.54.2.1", "127.54.2.254"));
    sweep.m_nRate = SweepSearchOperation::kMaxRate;
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(SearchResult::Finished, sweep.StartSearch());
    const auto took = Clock::now() - start;
    stopFlood = true;
    if (flood.joinable())
        flood.join();
    // Two passes of 254 datagrams at the fastest pace and the 300 ms window.
    EXPECT_LT(took, 2s);
    const std::map<std::string, int> expected {{"127.54.2.1", 1}};
    EXPECT_EQ(expected, sweep.Handled());
}

// Scripted send results: errno values for given addresses (0: sent).
struct SendScript {
    std::mutex lock;
    std::map<uint32_t, int> calls;
    uint32_t last = 0;  // the address of the latest call
    std::function<int(uint32_t address, int call)> result;

    SweepSearchOperation::SendFunction Function()
    {
        return [this](int, const uint8_t*, std::size_t length, uint32_t address, uint16_t) -> ssize_t {
            int error;
            {
                std::lock_guard<std::mutex> guard(lock);
                error = result(address, ++calls[address]);
                last = address;
            }
            if (error == 0)
                return static_cast<ssize_t>(length);
            errno = error;
            return -1;
        };
    }
};

TEST(SweepSearchTest, SendFailuresSlowDownSkipOrEndTheSweep)
{
    const uint32_t first = Ipv4("127.54.4.1");
    struct Case {
        const char* name;
        std::function<int(uint32_t address, int call)> result;
        SearchResult expected;
        uint64_t sent;         // datagrams that left
        uint64_t unreachable;  // addresses refused by a route
        int maxCallsPerAddress;
        // Why a failed sweep failed, in words, after the address of the
        // latest refused send (the probe order decides which that is).
        const char* failure = "";
        const char* failureAtOddAddress = nullptr;  // when it differs
    };
    const Case cases[] = {
        // Buffer refusals: retried after a pause, every address reached.
        {"ENOBUFS then room", [&](uint32_t a, int call) { return a - first < 3 && call == 1 ? ENOBUFS : 0; },
         SearchResult::Finished, 20 * 2, 0, 3},
        {"EAGAIN then room", [&](uint32_t a, int call) { return a == first && call < 5 ? EAGAIN : 0; },
         SearchResult::Finished, 19 + 20, 0, 5},
        // Route refusals: once per address, never tried again.
        {"EHOSTUNREACH", [&](uint32_t a, int) { return a - first < 5 ? EHOSTUNREACH : 0; }, SearchResult::Finished,
         15 * 2, 5, 2},
        {"ENETUNREACH and EACCES", [&](uint32_t a, int) { return a % 2 ? ENETUNREACH : EACCES; }, SearchResult::Failed,
         0, 20, 1, "permission denied: broadcast not allowed on this interface", "network is unreachable"},
        {"ENETUNREACH", [](uint32_t, int) { return ENETUNREACH; }, SearchResult::Failed, 0, 20, 1,
         "network is unreachable"},
        // Never any room: each address tried a bounded number of times.
        {"ENOBUFS for ever", [](uint32_t, int) { return ENOBUFS; }, SearchResult::Failed, 0, 0, 2 * 4,
         "no buffer space available"},
        // Other failures end the sweep after a bounded number in a row.
        {"EINVAL", [](uint32_t, int) { return EINVAL; }, SearchResult::Failed, 0, 0, 1,
         "invalid argument"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTime time;
        SendScript script;
        script.result = c.result;
        ScriptedSweep sweep(Range("127.54.4.1", "127.54.4.20"));
        sweep.m_send = script.Function();
        sweep.m_now = time.Function();
        sweep.m_nMaxSendTries = 4;
        sweep.m_nMaxFailuresInRow = 8;
        sweep.m_nAnswerWindowMs = 0;
        EXPECT_EQ(c.expected, sweep.StartSearch());
        const SweepCounters counters = sweep.Counters();
        EXPECT_EQ(c.sent, counters.sent);
        EXPECT_EQ(c.unreachable, counters.unreachable);
        int most = 0;
        for (const auto& entry : script.calls)
            most = std::max(most, entry.second);
        EXPECT_EQ(c.maxCallsPerAddress, most);
        if (c.expected == SearchResult::Failed) {
            const bool odd = script.last % 2 && c.failureAtOddAddress;
            EXPECT_EQ("cannot send to " + Ipv4Address(script.last).ToString() + ": " +
                          (odd ? c.failureAtOddAddress : c.failure),
                      SendFailureText(sweep.LastSendFailure()));
        }
    }
}

TEST(SweepSearchTest, RefusalsSlowThePace)
{
    FakeTime time;
    SendScript script;
    // Every tenth datagram is refused once.
    script.result = [](uint32_t a, int call) { return a % 10 == 0 && call == 1 ? ENOBUFS : 0; };
    ScriptedSweep sweep(Range("127.54.5.1", "127.54.5.200"));
    sweep.m_send = script.Function();
    sweep.m_now = time.Function();
    sweep.m_nRetries = 0;
    sweep.m_nAnswerWindowMs = 0;
    sweep.m_nRate = 1000;
    const Clock::time_point start = time.Now();
    EXPECT_EQ(SearchResult::Finished, sweep.StartSearch());
    EXPECT_EQ(200u, sweep.Counters().sent);
    EXPECT_EQ(20u, sweep.Counters().refusals);
    // 200 datagrams at 1000/s take 0.2 s; at half the pace and more after
    // each refusal, clearly longer.
    EXPECT_GT(time.Now() - start, 300ms);
}

TEST(SweepSearchTest, CancelStopsSendingAndKeepsWhatWasFound)
{
    const Bytes response = GetResponse();
    // The device is the first address the order probes.
    ProbeOrder order(254, 11);
    uint64_t first = 0;
    ASSERT_TRUE(order.Next(first));
    const std::string address = FormatIPv4Address(Ipv4("127.54.6.1") + static_cast<uint32_t>(first));
    UdpResponder device(address, kAgentPort,
                        [&](const Bytes&, uint32_t, uint16_t) { return std::vector<Bytes> {response}; });
    // 254 addresses at 100/s: 2.5 s a pass.
    ScriptedSweep sweep(Range("127.54.6.1", "127.54.6.254"));
    sweep.m_nRate = 100;
    sweep.m_seed = 11;
    std::thread canceller([&] {
        std::this_thread::sleep_for(300ms);
        sweep.CancelSearch();
    });
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(SearchResult::Cancelled, sweep.StartSearch());
    EXPECT_LT(Clock::now() - start, 1s);
    canceller.join();
    EXPECT_EQ(1, sweep.Handled()[address]);
    EXPECT_LT(sweep.Counters().sent, 60u);
}

// Each pass sends in the probe order of the sweep's seed, to the addresses
// still silent.
TEST(SweepSearchTest, PassesFollowTheProbeOrder)
{
    FakeTime time;
    SendScript script;
    std::vector<uint32_t> sent;
    script.result = [&](uint32_t a, int) {
        sent.push_back(a);
        return a % 7 == 0 ? EHOSTUNREACH : 0;
    };
    const SweepTargets targets({{Ipv4("127.54.7.1"), Ipv4("127.54.7.100")}, {Ipv4("127.54.9.1"), Ipv4("127.54.9.30")}});
    ScriptedSweep sweep(targets);
    sweep.m_send = script.Function();
    sweep.m_now = time.Function();
    sweep.m_seed = 5;
    sweep.m_nRetries = 1;
    sweep.m_nAnswerWindowMs = 0;
    EXPECT_EQ(SearchResult::Finished, sweep.StartSearch());
    std::vector<uint32_t> expected;
    for (int pass = 0; pass < 2; ++pass) {
        ProbeOrder order(targets.Size(), 5);
        for (uint64_t i = 0; order.Next(i);)
            if (pass == 0 || targets.At(i) % 7 != 0)
                expected.push_back(targets.At(i));
    }
    EXPECT_EQ(expected, sent);
}

}  // namespace
