// The broadcast search's passes, pointed at loopback addresses.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <regex>
#include <set>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "discovery/FakeResponders.h"
#include "discovery/LookupWaits.h"
#include "discovery/NetworkSearch.h"
#include "foundation/Settings.h"
#include "platform/HttpRequest.h"

namespace {

using namespace vx::test;
using Clock = std::chrono::steady_clock;

// Every responder below sends this answer, and IsSnmpResponse accepts it, as the "response" case
// further down shows.
const Bytes kSnmpResponse = {0x30, 0x0F, 0x02, 0x01, 0x00, 0x04, 0x01, 'p',  0xA2,
                             0x07, 0x02, 0x01, 0x02, 0x02, 0x01, 0x00, 0x30, 0x00};

// What a scripted identification makes of a sender.
std::optional<DeviceRecord> RecordOf(Ipv4Address sender)
{
    // Only the address is set, and returning a record marks the sender as identified.
    DeviceRecord record;
    record.address = sender;
    return record;
}

// A search whose identification is scripted.
class ScriptedSearch : public BroadcastSearch {
public:
    ScriptedSearch()
    {
        // This replaces the search's identification step. Each call is recorded and counted under
        // the mutex, and waiters are woken before the optional delay, so WaitHandled returns as
        // soon as an identification has begun.
        m_identify = [this](Ipv4Address sender) {
            std::unique_lock<std::mutex> lock(mutex);
            addresses.push_back(sender.ToString());
            ++handled;
            changed.notify_all();
            if (identifyDelay.count())
                std::this_thread::sleep_for(identifyDelay);
            // With identify false every sender comes back unidentified, which makes the search
            // repeat its broadcast.
            return identify ? RecordOf(sender) : std::nullopt;
        };
    }
    bool WaitHandled(int count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // After 10 s this gives up and returns false, so an ASSERT fails instead of the test
        // hanging.
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return handled >= count; });
    }
    std::vector<std::string> Addresses()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return addresses;
    }

    bool identify = true;
    std::chrono::milliseconds identifyDelay {0};
    std::mutex mutex;
    std::condition_variable changed;
    // addresses and handled are written from the search's threads, so every reader takes the
    // mutex, and Addresses returns a copy made under it.
    std::vector<std::string> addresses;
    int handled = 0;
};

class SearchTest : public ::testing::Test {
protected:
    // Short waits; the destination is a loopback responder.
    static void Point(BroadcastSearch& search, const std::string& address, uint16_t port)
    {
        // A 60 ms receive time-out and no pause keep a three-pass search of five failed receives
        // per pass under a second.
        search.m_nRecvTimeoutMs = 60;
        search.m_nPassPauseMs = 0;
        search.m_nDestAddress = Ipv4(address);
        search.m_nDestPort = port;
    }
    static UdpResponder::Handler Answer(int copies)
    {
        // The handler sends copies of kSnmpResponse for each request. Zero copies makes a silent
        // device that still counts its requests.
        return [copies](const Bytes&, uint32_t, uint16_t) { return std::vector<Bytes>(copies, kSnmpResponse); };
    }
};

TEST(SearchRequest, DefaultCommunityGivesTheExactBer)
{
    const Bytes expected = {0x30, 0x2B, 0x02, 0x01, 0x00, 0x04, 0x06, 'p',  'u',  'b',  'l',  'i',  'c',  0xA0, 0x1E,
                            0x02, 0x01, 0x02, 0x02, 0x01, 0x00, 0x02, 0x01, 0x00, 0x30, 0x13, 0x30, 0x11, 0x06, 0x0D,
                            0x2B, 0x06, 0x01, 0x04, 0x01, 0x83, 0x9C, 0x51, 0x01, 0x01, 0x01, 0x01, 0x00, 0x05, 0x00};
    // DebugSettings.snmpCommunity holds the default community, and the whole request must match
    // byte for byte.
    EXPECT_EQ(BuildSnmpGetRequest(DebugSettings.snmpCommunity), expected);
}

TEST(SearchRequest, OtherCommunityStillEncodesCleanly)
{
    // Lengths of 100 and 300 push the enclosing lengths past 127, and with 300 the community
    // itself, where BER uses the long length form. Decoding the request back checks the community,
    // OID, null value and request id.
    for (std::size_t length : {1u, 100u, 300u}) {
        const std::string community(length, 'c');
        const Bytes request = BuildSnmpGetRequest(community);
        SnmpRequestSeen seen;
        Bytes requestId;
        ASSERT_TRUE(DecodeSnmpRequest(request, seen, requestId)) << length;
        EXPECT_EQ(seen.community, community);
        EXPECT_EQ(seen.oid, "1.3.6.1.4.1.52817.1.1.1.1.0");
        EXPECT_TRUE(seen.valueIsNull);
        EXPECT_EQ(requestId, Bytes {2});
    }
}

TEST_F(SearchTest, ConfiguredLocalPortSendsTheRequest)
{
    std::atomic<uint16_t> sourcePort {0};
    // The handler records the request's source port, which is the search's local port when one is
    // configured.
    UdpResponder device("127.13.3.12", 16114, [&](const Bytes&, uint32_t, uint16_t port) {
        sourcePort = port;
        return std::vector<Bytes> {kSnmpResponse};
    });
    ScriptedSearch search;
    Point(search, "127.13.3.12", 16114);
    search.m_nLocalPort = 16120;
    EXPECT_EQ(search.StartSearch(), SearchResult::Finished);
    EXPECT_EQ(sourcePort, 16120);

    // A port already taken fails the search before anything is sent.
    LogCapture log;
    // This socket is bound to any address on 16120, so the second search's bind on that port
    // fails. That search ends Failed before sending, and the responder's count stays at the first
    // search's single request.
    UdpSocket taken;
    ASSERT_TRUE(taken.Create() && taken.Bind(IPV4_ANY, 16120));
    ScriptedSearch other;
    Point(other, "127.13.3.12", 16114);
    other.m_nLocalPort = 16120;
    EXPECT_EQ(other.StartSearch(), SearchResult::Failed);
    EXPECT_EQ(device.RequestCount(), 1);
    EXPECT_EQ(log.Count("OpenSocket: bind failed, last error:"), 1);
    EXPECT_EQ(log.Count("DoSearch: OpenSocket failed"), 1);
}

TEST_F(SearchTest, NoAnswerRunsThreePassesAndFinishes)
{
    LogCapture log;
    // The silent responder still counts the request that each pass sends.
    UdpResponder silent("127.13.3.1", 16101, Answer(0));
    ScriptedSearch search;
    Point(search, "127.13.3.1", 16101);
    const auto start = Clock::now();
    EXPECT_EQ(search.StartSearch(), SearchResult::Finished);
    EXPECT_EQ(search.PassCount(), 3);
    EXPECT_EQ(silent.RequestCount(), 3);
    // Five failed receives of 60 ms per pass.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(3 * 5 * 50));
    // 15 = 3 passes × 5 failed receives. One receive thread is created per pass, and the no-device
    // line is written once at the end.
    EXPECT_EQ(log.Count("DoSearchReceive: recvfrom failed, last error:"), 15);
    EXPECT_EQ(log.Count("DeviceSearchOperation::DoSearch(): Thread created:0x"), 3);
    EXPECT_EQ(log.Count("DoSearch: no device found"), 1);
}

// The "Thread created" lines name each thread by the id that the log writes
// in its thread column, so a reader can follow one thread's lines.
TEST_F(SearchTest, ThreadCreatedLinesMatchTheThreadColumn)
{
    LogCapture log;
    UdpResponder silent("127.13.3.9", 16109, Answer(0));
    ScriptedSearch search;
    Point(search, "127.13.3.9", 16109);
    search.m_nMaxPasses = 1;
    EXPECT_EQ(search.StartSearch(), SearchResult::Finished);

    const std::string text = log.Text();
    // The pattern matches a log line's three bracketed numbers, captures the third, the thread
    // column, and keeps the rest of the line as the message.
    const std::regex line(R"(\[\d+\]\[\d+\]\[(\d+)\]([^\n]*))");
    auto threadOf = [&](const std::string& needle) {
        // threadOf returns the thread column of the first line whose message contains the needle.
        for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it)
            if ((*it)[2].str().find(needle) != std::string::npos)
                return std::stoul((*it)[1].str());
        ADD_FAILURE() << "no line with " << needle << " in " << text;
        // Returning 0ul keeps the lambda's return type unsigned long on both paths.
        return 0ul;
    };
    auto createdId = [&](const std::string& needle) {
        const std::size_t at = text.find(needle);
        if (at == std::string::npos) {
            ADD_FAILURE() << "no line with " << needle << " in " << text;
            return 0ul;
        }
        // createdId reads the hex id right after "0x", and std::stoul stops at the first character
        // that is not a hex digit.
        return std::stoul(text.substr(at + needle.size()), nullptr, 16);
    };
    // The thread that StartSearch creates writes the final verdict, and the thread that each pass
    // creates in DoSearch does the receiving. With one pass there is one of each.
    const unsigned long sender = createdId("DeviceSearchOperation::StartSearch(): Thread created:0x");
    const unsigned long receiver = createdId("DeviceSearchOperation::DoSearch(): Thread created:0x");
    EXPECT_EQ(sender, threadOf("DoSearch: no device found"));
    EXPECT_EQ(receiver, threadOf("DoSearchReceive: recvfrom failed"));
    EXPECT_NE(sender, receiver);
}

TEST_F(SearchTest, IdentifiedAnswerEndsTheSearchAfterOnePass)
{
    UdpResponder device("127.13.3.2", 16102, Answer(1));
    ScriptedSearch search;
    Point(search, "127.13.3.2", 16102);
    EXPECT_EQ(search.StartSearch(), SearchResult::Finished);
    // An identified answer ends the search after its first pass, giving one pass, one request and
    // one identification.
    EXPECT_EQ(search.PassCount(), 1);
    EXPECT_EQ(device.RequestCount(), 1);
    EXPECT_EQ(search.Addresses(), std::vector<std::string> {"127.13.3.2"});
}

TEST_F(SearchTest, UnidentifiedAnswerRepeatsTheBroadcast)
{
    UdpResponder device("127.13.3.3", 16103, Answer(1));
    ScriptedSearch search;
    search.identify = false;
    Point(search, "127.13.3.3", 16103);
    EXPECT_EQ(search.StartSearch(), SearchResult::Finished);
    // Each pass hands its answer to identification, so three passes give three calls.
    EXPECT_EQ(search.PassCount(), 3);
    EXPECT_EQ(search.Addresses().size(), 3u);
}

TEST_F(SearchTest, CancelDuringIdentificationEndsWhenItReturns)
{
    UdpResponder device("127.13.3.4", 16104, Answer(1));
    ScriptedSearch search;
    search.identifyDelay = std::chrono::milliseconds(300);
    Point(search, "127.13.3.4", 16104);
    // Identification holds for 300 ms, so the 2500 ms bound covers it plus one 1000 ms receive
    // wait.
    search.m_nRecvTimeoutMs = 1000;  // the real receive time-out
    SearchResult result = SearchResult::NotStarted;
    std::thread runner([&] { result = search.StartSearch(); });
    // This waits until identification has begun, so the cancel lands inside it.
    ASSERT_TRUE(search.WaitHandled(1));
    // A second StartSearch while one is running is refused with NotStarted.
    EXPECT_EQ(search.StartSearch(), SearchResult::NotStarted);
    const auto cancelled = Clock::now();
    search.CancelSearch();
    runner.join();
    EXPECT_EQ(result, SearchResult::Cancelled);
    EXPECT_LT(Clock::now() - cancelled, std::chrono::milliseconds(2500));
    // The cancel takes effect once identification returns, so no second pass starts.
    EXPECT_EQ(search.PassCount(), 1);
}

TEST_F(SearchTest, CancelWhileWaitingEndsWithinAReceiveTimeOut)
{
    UdpResponder silent("127.13.3.5", 16105, Answer(0));
    ScriptedSearch search;
    Point(search, "127.13.3.5", 16105);
    search.m_nRecvTimeoutMs = 1000;
    SearchResult result = SearchResult::NotStarted;
    std::thread runner([&] { result = search.StartSearch(); });
    // Once the request is counted, the search has sent and is waiting in its receive. The cancel
    // must then end it within the bound instead of the 15 s of three silent passes.
    while (silent.RequestCount() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto cancelled = Clock::now();
    search.CancelSearch();
    runner.join();
    EXPECT_EQ(result, SearchResult::Cancelled);
    EXPECT_LT(Clock::now() - cancelled, std::chrono::milliseconds(2500));
}

TEST_F(SearchTest, ASearchRunsOnce)
{
    UdpResponder device("127.13.3.6", 16106, Answer(1));
    ScriptedSearch search;
    Point(search, "127.13.3.6", 16106);
    EXPECT_EQ(search.StartSearch(), SearchResult::Finished);
    // Cancelling a finished search changes nothing, and a search object runs only once, so the
    // later StartSearch sends no further request.
    search.CancelSearch();
    EXPECT_EQ(search.StartSearch(), SearchResult::NotStarted);
    EXPECT_EQ(device.RequestCount(), 1);
}

// A search is cancellable from the moment its object exists: cancelled
// before it starts, it ends at once, sends nothing and still empties the
// table it was given.
TEST_F(SearchTest, CancelBeforeStartEndsAtOnce)
{
    LogCapture log;
    UdpResponder device("127.13.3.11", 16113, Answer(1));
    // Cancelled before Run, the search must return Cancelled within 500 ms, empty the table it was
    // given even though it held an entry, send nothing and create no thread.
    NetworkSearch search(SearchSource::Broadcast());
    Point(*search.Broadcast(), "127.13.3.11", 16113);
    search.Cancel();
    DeviceRecordMap table;
    table[*Ipv4Address::Parse("10.0.0.1")] = DeviceRecord {};
    const auto start = Clock::now();
    EXPECT_EQ(search.Run(table).result, SearchResult::Cancelled);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_TRUE(table.empty());
    EXPECT_EQ(device.RequestCount(), 0);
    EXPECT_EQ(log.Count("Thread created"), 0);

    // The broadcast alone.
    ScriptedSearch operation;
    Point(operation, "127.13.3.11", 16113);
    operation.CancelSearch();
    // The bare broadcast search also honours a cancel made before StartSearch.
    EXPECT_EQ(operation.StartSearch(), SearchResult::Cancelled);
    EXPECT_EQ(device.RequestCount(), 0);
}

TEST_F(SearchTest, EverySendFailingFailsTheSearch)
{
    LogCapture log;
    ScriptedSearch search;
    // Sending to port 0 fails on each of the three passes. Each failure is logged, followed by one
    // summary line, and the search ends Failed.
    Point(search, "127.13.3.7", 0);  // port 0 cannot be sent to
    EXPECT_EQ(search.StartSearch(), SearchResult::Failed);
    EXPECT_EQ(search.PassCount(), 3);
    EXPECT_EQ(log.Count("DoSearch: sendto failed, last error:"), 3);
    EXPECT_EQ(log.Count("DoSearch: sendto failed, retried 3 times"), 1);
    // The cause in words, with the address, for the front ends.
    EXPECT_EQ(SendFailureText(search.LastSendFailure()), "cannot send to 127.13.3.7: invalid argument");
}

TEST_F(SearchTest, BurstOf200AnswersIsListedWhole)
{
    // 200 devices answer at once while each identification takes a while.
    std::vector<std::unique_ptr<UdpSocket>> devices;
    for (int i = 1; i <= 200; ++i) {
        auto s = std::make_unique<UdpSocket>();
        ASSERT_TRUE(s->Create());
        ASSERT_TRUE(s->Bind(Ipv4("127.13.10." + std::to_string(i)), 0));
        devices.push_back(std::move(s));
    }
    UdpResponder trigger("127.13.9.1", 16109, [&](const Bytes&, uint32_t source, uint16_t port) {
        for (auto& d : devices)
            d->SendTo(kSnmpResponse.data(), kSnmpResponse.size(), source, port);
        return std::vector<Bytes> {};
    });
    ScriptedSearch search;
    search.identifyDelay = std::chrono::milliseconds(2);
    Point(search, "127.13.9.1", 16109);
    search.m_nRecvTimeoutMs = 200;
    EXPECT_EQ(search.StartSearch(), SearchResult::Finished);
    const auto addresses = search.Addresses();
    // 200 distinct addresses identified in one pass means no answer in the burst was lost.
    EXPECT_EQ(std::set<std::string>(addresses.begin(), addresses.end()).size(), 200u);
    EXPECT_EQ(search.PassCount(), 1);
}

TEST_F(SearchTest, RealTimeOutsWithoutAnswers)
{
    // The product's own values: 1 s receive time-out, five failures, three
    // passes, no pause.
    UdpResponder silent("127.13.3.8", 16108, Answer(0));
    // With the default values, 3 passes × 5 receives × 1 s = 15 s. The 13 s lower bound leaves
    // room for timer slack, and 60 s catches a search that hangs.
    BroadcastSearch search;
    search.m_nDestAddress = Ipv4("127.13.3.8");
    search.m_nDestPort = 16108;
    const auto start = Clock::now();
    EXPECT_EQ(search.StartSearch(), SearchResult::Finished);
    const auto elapsed = Clock::now() - start;
    EXPECT_EQ(search.PassCount(), 3);
    EXPECT_EQ(silent.RequestCount(), 3);
    EXPECT_GE(elapsed, std::chrono::seconds(13));
    EXPECT_LT(elapsed, std::chrono::seconds(60));
}

TEST_F(SearchTest, SearchEndsAsFailedAtItsTimeLimit)
{
    LogCapture log;
    UdpResponder silent("127.13.3.10", 16110, Answer(0));
    ScriptedSearch search;
    Point(search, "127.13.3.10", 16110);
    // Each silent pass takes about 5 × 60 ms = 0.3 s, so 100000 passes would take some 30000 s,
    // about 8.3 hours. The 400 ms limit must end the search as Failed within 5 s, without the "no
    // device found" line of a normal end.
    search.m_nMaxPasses = 100000;  // about 8 hours of silent passes
    search.m_nSearchLimitMs = 400;
    const auto start = Clock::now();
    EXPECT_EQ(search.StartSearch(), SearchResult::Failed);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(log.Count("DoSearch: search still running after 400 ms; giving up"), 1);
    EXPECT_EQ(log.Count("DoSearch: no device found"), 0);
}

TEST(SnmpResponseCheck, OnlyResponsePdusAnswer)
{
    const Bytes response = {0x30, 0x0F, 0x02, 0x01, 0x00, 0x04, 0x01, 'p',  0xA2,
                            0x07, 0x02, 0x01, 0x02, 0x02, 0x01, 0x00, 0x30, 0x00};
    // These are variants of one response: one byte changed where the cases name a request or
    // version 3, the outer length rewritten in BER's long form (0x81 and then one length byte,
    // same 15 bytes), truncations, and a four-byte long-form length pointing far past the data.
    Bytes request = response;
    request[8] = 0xA0;
    Bytes longForm = {0x30, 0x81, 0x0F};
    longForm.insert(longForm.end(), response.begin() + 2, response.end());
    Bytes v3 = response;
    v3[4] = 0x03;
    struct Case {
        const char* name;
        Bytes bytes;
        bool expected;
    } const cases[] = {
        {"response", response, true},
        {"long length form", longForm, true},
        {"request", request, false},
        {"version 3", v3, false},
        {"cut short", Bytes(response.begin(), response.begin() + 9), false},
        {"garbage", Bytes {0x30, 0x00}, false},
        {"text", Bytes {'h', 'e', 'l', 'l', 'o'}, false},
        {"empty", Bytes {}, false},
        {"length past the end", Bytes {0x30, 0x84, 0xFF, 0xFF, 0xFF, 0xFF, 0x02}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsSnmpResponse(c.bytes.data(), static_cast<int>(c.bytes.size())), c.expected) << c.name;
}

TEST_F(SearchTest, SnmpSearchLooksUpEachSenderOncePerPass)
{
    // The device answers every broadcast three times over.
    auto ostra = StartOstraResponder("127.13.4.1", std::string("Vx C3500"), std::string("Hall"));
    UdpResponder device("127.13.4.1", 16111,
                        [](const Bytes&, uint32_t, uint16_t) { return std::vector<Bytes>(3, kSnmpResponse); });
    BroadcastSearch search;
    Point(search, "127.13.4.1", 16111);
    std::atomic<int> found {0}, notIdentified {0};
    std::atomic<uint32_t> limit {0};
    search.m_record = [&](const DeviceIdentification& device) {
        ++(device.record ? found : notIdentified);
        // The HTTP limit is sampled from inside the record callback, while identification is still
        // in progress.
        limit = GetHttpTimeouts().totalMilliseconds;
    };
    EXPECT_EQ(search.StartSearch(), SearchResult::Finished);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(notIdentified, 0);
    EXPECT_EQ(search.PassCount(), 1);
    // Identifying a device gives each HTTP request 10 s at most.
    EXPECT_EQ(limit, 10000u);
    // After the search the limit is no longer 10000, so the 10 s setting applies only while
    // identifying.
    EXPECT_NE(GetHttpTimeouts().totalMilliseconds, 10000u);
}

TEST_F(SearchTest, SnmpSearchIgnoresAChattySender)
{
    // A sender that answers every broadcast with a stream of datagrams that
    // are no SNMP response: none is looked up, and the search still sees its
    // silence and ends after its passes.
    std::atomic<bool> stop {false};
    std::atomic<uint32_t> target {0};
    std::atomic<uint16_t> targetPort {0};
    // The handler remembers where each broadcast came from so the flood thread can aim at the
    // search's socket.
    UdpResponder chatty("127.13.4.2", 16112, [&](const Bytes&, uint32_t source, uint16_t port) {
        target = source;
        targetPort = port;
        return std::vector<Bytes> {};
    });
    // Every 10 ms, once a broadcast has been seen, this sends a five-byte datagram that
    // IsSnmpResponse does not accept. A targetPort of 0 means no broadcast has arrived yet.
    std::thread flood([&] {
        while (!stop) {
            if (targetPort != 0)
                chatty.SendTo(Bytes {0x30, 0x03, 0x02, 0x01, 0x00}, target, targetPort);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    BroadcastSearch search;
    Point(search, "127.13.4.2", 16112);
    std::atomic<int> seen {0};
    search.m_record = [&](const DeviceIdentification&) { ++seen; };
    const auto start = Clock::now();
    const SearchResult result = search.StartSearch();
    // The flood thread is stopped and joined before the checks, so it never outlives the responder
    // it sends through.
    stop = true;
    flood.join();
    EXPECT_EQ(result, SearchResult::Finished);
    EXPECT_EQ(seen, 0);
    EXPECT_EQ(search.PassCount(), 3);
    // The stream of non-answers must not stretch the search: it still takes three passes, records
    // no one and ends under 10 s.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
}

// Senders at 127.47.<group>.1 ... .<count>, each with a socket of its own,
// that all answer at once when fired: a burst of answers from as many
// source addresses.
class AnswerBurst {
public:
    AnswerBurst(int group, int count)
    {
        // The senders get addresses 127.47.<group>.1 to .<count>.
        for (int i = 1; i <= count; ++i)
            Add("127.47." + std::to_string(group) + "." + std::to_string(i));
    }
    void Add(const std::string& address)
    {
        auto s = std::make_unique<UdpSocket>();
        // Port 0 lets the system pick a port. A failed create or bind throws, which ends the test
        // with the address in the message.
        if (!s->Create() || !s->Bind(Ipv4(address), 0))
            throw std::runtime_error("cannot bind " + address);
        m_senders.push_back(std::move(s));
    }
    void Fire(const Bytes& answer, uint32_t to, uint16_t port)
    {
        for (auto& s : m_senders)
            s->SendTo(answer.data(), answer.size(), to, port);
    }

private:
    std::vector<std::unique_ptr<UdpSocket>> m_senders;
};

// A search whose identifications wait for the test to open a gate, and
// which counts how many run at once.
class GatedSearch : public ScriptedSearch {
public:
    GatedSearch()
    {
        // This replaces ScriptedSearch's step. wait_for releases the mutex while waiting, so
        // several identifications can be inside at once, and running and peak count them. Each
        // wait ends when Open is called or after 20 s.
        m_identify = [this](Ipv4Address sender) {
            std::unique_lock<std::mutex> lock(mutex);
            addresses.push_back(sender.ToString());
            ++handled;
            // peak keeps the largest number of identifications running at the same time.
            peak = std::max(peak, ++running);
            changed.notify_all();
            changed.wait_for(lock, std::chrono::seconds(20), [&] { return open; });
            --running;
            return RecordOf(sender);
        };
    }
    bool WaitRunning(int count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // This returns false after 10 s if fewer than count identifications are running.
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return running >= count; });
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Open wakes every waiting identification at once.
        open = true;
        changed.notify_all();
    }
    int Handled()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return handled;
    }

    bool open = false;
    int running = 0;
    int peak = 0;
};

TEST_F(SearchTest, BurstIsIdentifiedAtOnceUpToTheBound)
{
    // 40 answers; however many may run, every sender is identified exactly
    // once and never more than the bound at a time.
    for (int bound : {1, 8, 32, 64}) {
        LogCapture log;
        AnswerBurst burst(1, 40);
        UdpResponder trigger("127.47.0.1", 16471, [&](const Bytes&, uint32_t source, uint16_t port) {
            burst.Fire(kSnmpResponse, source, port);
            return std::vector<Bytes> {};
        });
        GatedSearch search;
        Point(search, "127.47.0.1", 16471);
        // m_nMaxIdentifications caps how many identifications run at once.
        search.m_nMaxIdentifications = bound;
        SearchResult result = SearchResult::NotStarted;
        std::thread runner([&] { result = search.StartSearch(); });
        const int expected = std::min(bound, 40);
        EXPECT_TRUE(search.WaitRunning(expected)) << bound;
        // The receiving thread goes on meanwhile: the whole burst is taken
        // in while the first identifications hold, and none of the waiting
        // answers starts.
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        // Each received answer logs a "Device IP" line. All 40 appearing while the gate is shut
        // shows that receiving goes on while identifications hold. Handled equal to the bound then
        // shows that none of the waiting answers began early.
        while (log.Count("DoSearchReceive(): Device IP: 127.47.1.") < 40 && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(log.Count("DoSearchReceive(): Device IP: 127.47.1."), 40) << bound;
        EXPECT_EQ(search.Handled(), expected) << bound;
        search.Open();
        runner.join();
        EXPECT_EQ(result, SearchResult::Finished) << bound;
        // The gate's peak and the search's own counter must both equal the bound, no more and no
        // fewer.
        EXPECT_EQ(search.peak, expected) << bound;
        EXPECT_EQ(search.PeakIdentifications(), expected) << bound;
        const auto addresses = search.Addresses();
        EXPECT_EQ(addresses.size(), 40u) << bound;
        EXPECT_EQ(std::set<std::string>(addresses.begin(), addresses.end()).size(), 40u) << bound;
        EXPECT_EQ(search.PassCount(), 1) << bound;
    }
}

TEST_F(SearchTest, CancelOrTimeLimitDuringABurstDropsTheQueuedAnswers)
{
    // Eight identifications hold while 32 answers wait for a thread. A
    // cancel, or the search's time limit, ends the search as soon as those
    // eight return; the waiting answers are never identified.
    struct Case {
        const char* name;
        bool cancel;
        SearchResult result;
    } const cases[] = {
        {"cancel", true, SearchResult::Cancelled},
        {"time limit", false, SearchResult::Failed},
    };
    for (const Case& c : cases) {
        AnswerBurst burst(2, 40);
        UdpResponder trigger("127.47.0.2", 16472, [&](const Bytes&, uint32_t source, uint16_t port) {
            burst.Fire(kSnmpResponse, source, port);
            return std::vector<Bytes> {};
        });
        GatedSearch search;
        Point(search, "127.47.0.2", 16472);
        // Eight identifications are held while 32 answers wait in the queue.
        search.m_nMaxIdentifications = 8;
        search.m_nRecvTimeoutMs = 1000;  // the real receive time-out
        // The 300 ms limit is passed by the 400 ms sleep below.
        if (!c.cancel)
            search.m_nSearchLimitMs = 300;
        SearchResult result = SearchResult::NotStarted;
        std::thread runner([&] { result = search.StartSearch(); });
        ASSERT_TRUE(search.WaitRunning(8)) << c.name;
        if (c.cancel) {
            search.CancelSearch();
        } else {
            // Past the limit: the queued answers may no longer start.
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
        }
        const auto opened = Clock::now();
        search.Open();
        runner.join();
        // Once the gate opens, the search must end within 2500 ms. Handled stays at 8, so the 32
        // queued answers are dropped rather than identified.
        EXPECT_LT(Clock::now() - opened, std::chrono::milliseconds(2500)) << c.name;
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(search.Handled(), 8) << c.name;
        EXPECT_EQ(search.PassCount(), 1) << c.name;
    }
}

// Hears of every identification and notes whether two calls overlapped.
class OverlapObserver : public DeviceSearchObserver {
public:
    void OnDeviceIdentified(const DeviceIdentification& device) override
    {
        // m_inside counts calls in progress, and a second entrant sees more than one and sets
        // overlapped. The 2 ms sleep keeps each call inside long enough for an overlap to be seen.
        if (++m_inside > 1)
            overlapped = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // addresses is a std::set guarded by the mutex, and the final count check relies on
            // its entries being distinct.
            addresses.insert(device.address);
        }
        --m_inside;
    }
    std::atomic<bool> overlapped {false};
    std::set<Ipv4Address> addresses;

private:
    std::atomic<int> m_inside {0};
    std::mutex m_mutex;
};

TEST_F(SearchTest, ForgedBurstEndsSoonAndRealDevicesAreStillFound)
{
    // 60 forged senders answer the broadcast and then answer no lookup (a
    // socket is bound at their OSTRA and SNMP ports, so each lookup waits
    // its full time); two real devices answer among them.
    LookupWaits& waits = GetLookupWaits();
    // The lookup waits are shortened for this test only, and Reset restores them right after Run,
    // before any check.
    waits.ostraReplyMs = 200;
    waits.snmpAttemptMs = 100;
    waits.snmpAttempts = 2;
    waits.snmpPort = 16479;
    constexpr int kForged = 60;
    AnswerBurst burst(3, kForged);
    std::vector<std::unique_ptr<UdpSocket>> silent;
    for (int i = 1; i <= kForged; ++i) {
        // Sockets bound at 47545 and at the snmpPort set above are never read, so each lookup of a
        // forged sender waits its full time.
        for (uint16_t port : {uint16_t(47545), uint16_t(16479)}) {
            auto s = std::make_unique<UdpSocket>();
            ASSERT_TRUE(s->Create() && s->Bind(Ipv4("127.47.3." + std::to_string(i)), port));
            silent.push_back(std::move(s));
        }
    }
    std::vector<std::unique_ptr<UdpResponder>> ostra;
    std::vector<std::unique_ptr<FakeInstaller>> installers;
    for (const char* device : {"127.47.4.1", "127.47.4.2"}) {
        ostra.push_back(StartOstraResponder(device, std::string("Vx C3500"), std::string("Hall")));
        installers.push_back(std::make_unique<FakeInstaller>(device, "3.5", "3.6"));
        // The two real devices answer through the burst too, mixed among the forged senders.
        burst.Add(device);
    }
    UdpResponder trigger("127.47.0.3", 16473, [&](const Bytes&, uint32_t source, uint16_t port) {
        burst.Fire(kSnmpResponse, source, port);
        return std::vector<Bytes> {};
    });
    OverlapObserver observer;
    NetworkSearch search(SearchSource::Broadcast(), &observer);
    Point(*search.Broadcast(), "127.47.0.3", 16473);
    // A 200 ms receive time-out ends the single pass soon after the burst goes quiet.
    search.Broadcast()->m_nRecvTimeoutMs = 200;
    DeviceRecordMap table;
    const auto start = Clock::now();
    const SearchOutcome outcome = search.Run(table);
    const SearchResult result = outcome.result;
    const auto elapsed = Clock::now() - start;
    waits.Reset();

    EXPECT_EQ(result, SearchResult::Finished);
    EXPECT_EQ(search.Broadcast()->PassCount(), 1);
    EXPECT_EQ(table.size(), 2u);
    EXPECT_EQ(outcome.found.size(), 2u);
    EXPECT_EQ(outcome.found.count(*Ipv4Address::Parse("127.47.4.2")), 1u);
    const auto& leftOut = outcome.leftOut;
    // Each of the 60 forged senders ends up in leftOut as NotIdentified. The observer hears of all
    // 62 identifications, and never two at once.
    EXPECT_EQ(leftOut.size(), std::size_t(kForged));
    for (const DeviceIdentification& d : leftOut)
        EXPECT_EQ(d.verdict, IdentifyVerdict::NotIdentified);
    EXPECT_EQ(observer.addresses.size(), std::size_t(kForged + 2));
    EXPECT_FALSE(observer.overlapped);
    // One at a time, each forged sender costs 200 ms of OSTRA plus 2 × 100 ms of SNMP, 0.4 s, or
    // 24 s for 60. The 16 s bound holds only if several lookups overlap, which the peak between 2
    // and 32 also shows.
    EXPECT_GT(search.Broadcast()->PeakIdentifications(), 1);
    EXPECT_LE(search.Broadcast()->PeakIdentifications(), 32);
    // One at a time, each forged sender costs an OSTRA wait and two SNMP
    // attempts: 60 x 0.4 s = 24 s. At once, a few of those waits.
    EXPECT_LT(elapsed, std::chrono::seconds(16));
}

}  // namespace
