// burst_bench: a broadcast search hit by a burst of forged answers.
//
//   burst_bench [--senders N] [--pool P]      (default 300 senders, pool 32)
//
// Runs on loopback only. N senders at 127.48.x.y answer the search's one
// request with an SNMP GetResponse each and then answer no lookup: a socket
// bound at each sender's OSTRA and SNMP ports takes the lookups and never
// replies, as an address forged on a segment would. The lookups keep the
// product's waits (OSTRA 2 s; SNMP 4 attempts of 1 s) and the search its
// receive time-out, failures and passes; only the SNMP port is an
// unprivileged one.
//
// Reports
//   - one at a time: the identification of one silent sender, timed
//     (median of 3), times N, and what the search's time limit makes of it;
//   - at once: the whole search with N senders and P identifications at a
//     time, timed.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "discovery/DeviceInfoLookup.h"
#include "discovery/LookupWaits.h"
#include "discovery/NetworkSearch.h"
#include "discovery/SnmpLookup.h"
#include "foundation/Memory.h"
#include "platform/CodePage.h"
#include "platform/UdpSocket.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint16_t kTriggerPort = 16481;
constexpr uint16_t kSnmpPort = 16482;
constexpr uint16_t kOstraPort = 47545;
const char* const kTrigger = "127.48.0.1";

// A GetResponse with no bindings: enough to count as an answer.
const std::vector<uint8_t> kSnmpResponse = {0x30, 0x0F, 0x02, 0x01, 0x00, 0x04, 0x01, 'p',  0xA2,
                                            0x07, 0x02, 0x01, 0x02, 0x02, 0x01, 0x00, 0x30, 0x00};

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

int ParseCount(const char* text, int fallback)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return (end != text && *end == '\0' && value > 0 && value <= 5000) ? static_cast<int>(value) : fallback;
}

std::string SenderAddress(int i)
{
    return "127.48." + std::to_string(i / 250 + 1) + "." + std::to_string(i % 250 + 1);
}

// The forged senders: a socket to answer from, and silent sockets on the
// lookup ports.
class ForgedSenders {
public:
    bool Open(int count)
    {
        for (int i = 0; i < count; ++i) {
            const std::string address = SenderAddress(i);
            uint32_t host = 0;
            ParseIPv4Address(address, host);
            for (uint16_t port : {uint16_t(0), kOstraPort, kSnmpPort}) {
                auto s = std::make_unique<UdpSocket>();
                if (!s->Create() || !s->Bind(host, port)) {
                    std::fprintf(stderr, "burst_bench: cannot bind %s:%u\n", address.c_str(), port);
                    return false;
                }
                m_sockets.push_back(std::move(s));
            }
        }
        return true;
    }
    // Every sender answers from its first socket.
    void Fire(uint32_t to, uint16_t port)
    {
        for (std::size_t i = 0; i < m_sockets.size(); i += 3)
            m_sockets[i]->SendTo(kSnmpResponse.data(), kSnmpResponse.size(), to, port);
    }

private:
    std::vector<std::unique_ptr<UdpSocket>> m_sockets;
};

// The identification of one silent sender, as the search makes it.
double OneIdentificationSeconds()
{
    std::vector<double> samples;
    for (int i = 0; i < 3; ++i) {
        const auto start = Clock::now();
        GetDeviceInfo(SenderAddress(i).c_str());
        samples.push_back(Seconds(Clock::now() - start));
    }
    std::sort(samples.begin(), samples.end());
    return samples[1];
}

struct SearchFigures {
    double seconds = 0;
    int result = -1;
    int passes = 0;
    int peak = 0;
    std::size_t leftOut = 0;
};

// A search whose request reaches a loopback trigger (no broadcast); the
// burst answers its first request only.
SearchFigures RunSearch(ForgedSenders& senders, int pool)
{
    UdpSocket trigger;
    uint32_t triggerHost = 0;
    ParseIPv4Address(kTrigger, triggerHost);
    if (!trigger.Create() || !trigger.Bind(triggerHost, kTriggerPort))
        return {};
    std::atomic<bool> stop {false};
    std::thread fire([&] {
        bool fired = false;
        while (!stop) {
            if (trigger.WaitReadable(100) <= 0)
                continue;
            uint8_t buffer[512];
            uint32_t source = 0;
            uint16_t port = 0;
            if (trigger.ReceiveFrom(buffer, sizeof buffer, 0, &source, &port) >= 0 && !fired) {
                senders.Fire(source, port);
                fired = true;
            }
        }
    });
    NetworkSearch search(SearchSource::Broadcast());
    BroadcastSearch& op = *search.Broadcast();
    op.m_nDestAddress = triggerHost;
    op.m_nDestPort = kTriggerPort;
    op.m_nMaxIdentifications = pool;
    DeviceRecordMap table;
    SearchFigures figures;
    const auto start = Clock::now();
    const SearchOutcome outcome = search.Run(table);
    figures.result = static_cast<int>(outcome.result);
    figures.seconds = Seconds(Clock::now() - start);
    stop = true;
    fire.join();
    figures.passes = op.PassCount();
    figures.peak = op.PeakIdentifications();
    figures.leftOut = outcome.leftOut.size();
    return figures;
}

}  // namespace

int main(int argc, char** argv)
{
    int senders = 300, pool = BroadcastSearch().m_nMaxIdentifications;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--senders" && i + 1 < argc)
            senders = ParseCount(argv[++i], senders);
        else if (arg == "--pool" && i + 1 < argc)
            pool = ParseCount(argv[++i], pool);
        else {
            std::fprintf(stderr, "usage: burst_bench [--senders N] [--pool P]\n");
            return 2;
        }
    }
    InitLocale();
    StartSnmp();
    GetLookupWaits().snmpPort = kSnmpPort;
    ForgedSenders forged;
    if (!forged.Open(senders))
        return 2;

    const BroadcastSearch settings;
    const double limit = settings.m_nSearchLimitMs / 1000.0;
    const double one = OneIdentificationSeconds();
    const double serial = one * senders;
    std::printf("one silent sender: %.2f s to identify\n", one);
    std::printf("one at a time: %d senders x %.2f s = %.0f s of lookups; the search gives up at its limit of "
                "%.0f s\n",
                senders, one, serial, limit);
    std::fflush(stdout);

    const SearchFigures f = RunSearch(forged, pool);
    std::printf("at once (%d): result %d after %.1f s, passes %d, %zu senders looked up and left out, "
                "at most %d identifications at a time\n",
                pool, f.result, f.seconds, f.passes, f.leftOut, f.peak);
    std::printf("speed-up against one at a time: %.1fx (%.1fx against the limit)\n", serial / f.seconds,
                std::min(serial, limit) / f.seconds);
    SnmpCleanup();
    return f.result == 0 && f.leftOut == static_cast<std::size_t>(senders) ? 0 : 1;
}
