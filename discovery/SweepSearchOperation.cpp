/*
 * Carries out the sweep. StartSearch marks the single start and sets the counters. Sweep opens a
 * bound UDP socket and runs one round of the search loop, with the sending passes as the round's
 * work, while the loop's receiving side calls the hooks below. SendPasses walks the probe order
 * pass by pass and skips addresses already answered or locally refused; SendOne paces and sends
 * one datagram and retries buffer refusals. Three bit sets shared between threads record the
 * addresses sent to, answered and refused, and the mutex guards the flags, times and counters. The
 * answer window opens when sending ends, and EndReceiving then waits for the identification pool
 * up to a limit.
 */
#include "discovery/SweepSearchOperation.h"

#include <algorithm>
#include <cerrno>
#include <sys/socket.h>
#include <system_error>
#include <thread>

#include "discovery/IdentificationPool.h"
#include "discovery/LookupCancel.h"
#include "discovery/ProbeOrder.h"
#include "foundation/Encoding.h"
#include "foundation/Log.h"
#include "foundation/Settings.h"
#include "platform/Sleep.h"
#include "platform/UdpSocket.h"

namespace {

// Refused sends and failures are logged this many times, then only counted.
constexpr uint64_t kLoggedFailures = 16;
// The receiving thread looks at the clock at least this often.
constexpr int kReceiveStepMs = 100;

// These are errors where the local stack refused the address itself. SendOne marks such an address
// unreachable, and no later pass sends to it.
bool IsRouteRefusal(int error)
{
    return error == EHOSTUNREACH || error == ENETUNREACH || error == EACCES;
}

// These errors mean there is no room to send just now. SendOne slows the pacer and retries the
// same address up to m_nMaxSendTries times.
bool IsBufferRefusal(int error)
{
    return error == ENOBUFS || error == EAGAIN || error == EWOULDBLOCK;
}

}  // namespace

// One bit per address of the sweep, set by one thread and read by another.
class SweepSearchOperation::Bits {
public:
    // The count rounds up to whole words: 130 addresses take three words, with bits 128 and 129 in
    // the third. An empty target list gives no words.
    explicit Bits(uint64_t count) : m_words((count + 63) / 64) {}
    // Relaxed ordering is enough because each bit is a flag on its own; fetch_or keeps one
    // thread's set from losing another bit in the same word.
    void Set(uint64_t i) { m_words[i / 64].fetch_or(uint64_t {1} << (i % 64), std::memory_order_relaxed); }
    bool Test(uint64_t i) const { return (m_words[i / 64].load(std::memory_order_relaxed) >> (i % 64)) & 1; }

private:
    std::vector<std::atomic<uint64_t>> m_words;
};

// Each set starts with one clear bit per target.
SweepSearchOperation::SweepSearchOperation(SweepTargets targets)
    : m_targets(std::move(targets)), m_probed(std::make_unique<Bits>(m_targets.Size())),
      m_answered(std::make_unique<Bits>(m_targets.Size())), m_unreachable(std::make_unique<Bits>(m_targets.Size()))
{
}

SweepSearchOperation::~SweepSearchOperation() = default;

// Both flags are set without the lock. m_bCancel ends the sender's pacing wait and the receiving
// loop; m_bStopLookups is what running lookups watch.
void SweepSearchOperation::CancelSearch()
{
    m_bCancel = true;
    m_bStopLookups = true;
}

// Copies the counters under the lock and adds the derived times. Before the start, the plain copy
// is returned with zero times.
SweepCounters SweepSearchOperation::Counters() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    SweepCounters c = m_counters;
    if (!m_bStarted)
        return c;
    const Clock::time_point now = Clock::now();
    c.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - m_start);
    // Example: passes 2, pass 1, passTotal 1000, passProbed 400, answers 100, rate 200, window
    // 1000 ms. Then rest is 600, later is 1 × 900, and left is 1500 × 1000 / 200 + 1000 = 8500 ms.
    // The min clamps keep the unsigned differences from wrapping once answers from earlier passes
    // exceed passTotal.
    if (c.sending) {
        // This pass's rest, and the later passes as large as this pass's
        // silent part is likely to be.
        const uint64_t rest = c.passTotal - std::min(c.passTotal, c.passProbed);
        const uint64_t later =
            static_cast<uint64_t>(c.passes - std::max(c.pass, 1)) * (c.passTotal - std::min(c.passTotal, c.answers));
        // A zero rate, as before the first pace is reported, would otherwise divide by zero.
        const uint64_t rate = std::max<uint32_t>(c.rate, 1);
        c.left = std::chrono::milliseconds((rest + later) * 1000 / rate + m_nAnswerWindowMs);
    } else if (m_bSendDone && now < m_windowEnd) {
        c.left = std::chrono::duration_cast<std::chrono::milliseconds>(m_windowEnd - now);
    }
    return c;
}

SearchResult SweepSearchOperation::StartSearch()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // The check and the set happen under one lock, so a second call, even a concurrent one,
        // returns NotStarted.
        if (m_bStarted)
            return SearchResult::NotStarted;
        m_bStarted = true;
        m_start = Clock::now();
        m_counters.total = m_targets.Size();
        // A negative retry count counts as none.
        m_counters.passes = 1 + std::max(m_nRetries, 0);
        // A rate of 0 becomes 1, and anything above kMaxRate becomes kMaxRate.
        m_counters.rate = std::clamp<uint32_t>(m_nRate, 1, kMaxRate);
    }
    const SearchResult result = Sweep();
    SweepCounters c;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // This is cleared whichever way Sweep ended, so the logged snapshot and later Counters
        // calls show sending over.
        m_counters.sending = false;
        c = m_counters;
    }
    WriteLogA("SweepSearchOperation::StartSearch(): %llu datagrams sent, %llu answers, %llu identified, %llu "
              "unreachable, %llu sends refused; result %d\n",
              static_cast<unsigned long long>(c.sent), static_cast<unsigned long long>(c.answers),
              static_cast<unsigned long long>(c.identified), static_cast<unsigned long long>(c.unreachable),
              static_cast<unsigned long long>(c.refusals), static_cast<int>(result));
    return result;
}

SearchResult SweepSearchOperation::Sweep()
{
    const uint64_t seed = m_seed.value_or(ProbeOrder::RandomSeed());
    WriteLogA("SweepSearchOperation::StartSearch(): %llu addresses, %u datagrams/s, %d passes, probe order seed %llu\n",
              static_cast<unsigned long long>(m_targets.Size()), std::clamp<uint32_t>(m_nRate, 1, kMaxRate),
              1 + std::max(m_nRetries, 0), static_cast<unsigned long long>(seed));
    // A cancel before the start ends the sweep without opening a socket.
    if (m_bCancel)
        return SearchResult::Cancelled;
    UdpSocket socket;
    // A local port before the receiving thread starts; a queue that holds
    // the answers of a busy stretch while the thread takes them.
    if (!socket.Create() || !socket.Bind(IPV4_ANY, 0)) {
        WriteLogA("SweepSearchOperation::StartSearch(): socket failed, last error:%d\n", errno);
        return SearchResult::Failed;
    }
    socket.EnlargeReceiveBuffer(m_nKernelRecvBuffer);
    // One request is built once and sent unchanged to every address. Answers are matched by their
    // source address, and TakeAnswer checks only that each is a GetResponse.
    const std::vector<uint8_t> request = BuildSnmpGetRequest(DebugSettings.snmpCommunity);
    // The sending passes are the round's work. A false return is logged as the round's thread
    // failing to start.
    if (!RunRound(socket.Fd(), [&](unsigned long) { SendPasses(socket.Fd(), request, seed); })) {
        WriteLogA("SweepSearchOperation::StartSearch(): CreateThread failed, %d\n", errno);
        return SearchResult::Failed;
    }
    if (m_bCancel)
        return SearchResult::Cancelled;
    std::lock_guard<std::mutex> lock(m_lock);
    // An empty target list sends nothing and still finishes. The check on m_bFailed keeps a
    // failure already recorded from being logged again here.
    if (m_counters.sent == 0 && m_targets.Size() > 0 && !m_bFailed) {
        // Every send was refused: the sweep never asked anyone.
        WriteLogA("SweepSearchOperation::StartSearch(): no datagram could be sent\n");
        m_bFailed = true;
    }
    return m_bFailed ? SearchResult::Failed : SearchResult::Finished;
}

SendFailure SweepSearchOperation::LastSendFailure() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_sendFailure;
}

void SweepSearchOperation::SendPasses(int fd, const std::vector<uint8_t>& request, uint64_t seed)
{
    SweepPacer pacer(std::clamp<uint32_t>(m_nRate, 1, kMaxRate), m_now);
    ProbeOrder order(m_targets.Size(), seed);
    const int passes = 1 + std::max(m_nRetries, 0);
    bool stop = false;
    for (int pass = 1; pass <= passes && !stop; ++pass) {
        // Silent addresses are those neither answered nor locally refused. When none are left, the
        // remaining passes are skipped.
        uint64_t silent = 0;
        for (uint64_t i = 0; i < m_targets.Size(); ++i)
            silent += (m_answered->Test(i) || m_unreachable->Test(i)) ? 0 : 1;
        if (silent == 0)
            break;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_counters.pass = pass;
            m_counters.passTotal = silent;
            m_counters.passProbed = 0;
            m_counters.sending = true;
        }
        // Every pass walks the same seeded order from its start.
        order.Restart();
        for (uint64_t i = 0; !stop && order.Next(i);) {
            // The bits are checked again at send time, so an answer that arrived during this pass
            // spares its address.
            if (m_answered->Test(i) || m_unreachable->Test(i))
                continue;
            // Stop comes from a cancel during the pacing wait or from too many failures in a row;
            // it ends this pass and all later ones.
            stop = SendOne(fd, request, i, pacer) == SendOutcome::Stop;
            std::lock_guard<std::mutex> lock(m_lock);
            // This counts each address handed to SendOne, sent or skipped. Addresses passed over
            // because they answered during the pass are not counted.
            ++m_counters.passProbed;
            m_counters.rate = pacer.CurrentRate();
        }
    }
    std::lock_guard<std::mutex> lock(m_lock);
    m_bSendDone = true;
    m_counters.sending = false;
    // The window starts at the end of the last send. A negative window counts as zero, so it
    // closes at once.
    m_windowEnd = Clock::now() + std::chrono::milliseconds(std::max(m_nAnswerWindowMs, 0));
}

SweepSearchOperation::SendOutcome SweepSearchOperation::SendOne(int fd, const std::vector<uint8_t>& request,
                                                                uint64_t index, SweepPacer& pacer)
{
    const uint32_t address = m_targets.At(index);
    const uint16_t port = static_cast<uint16_t>(m_nDestPort);
    for (int32_t tries = 1;; ++tries) {
        // A false return ends the address and the sweep's sending.
        if (!pacer.WaitForTurn(m_bCancel))
            return SendOutcome::Stop;
        // Before the datagram leaves: its answer may be read at once.
        m_probed->Set(index);
        const ssize_t n = m_send ? m_send(fd, request.data(), request.size(), address, port)
                                 : SendDatagramNoWait(fd, request.data(), request.size(), address, port);
        // errno is read at once, before the lock or the log can change it.
        const int error = errno;
        std::unique_lock<std::mutex> lock(m_lock);
        // m_sendFailure keeps the latest failure of any kind, route refusals included.
        if (n < 0)
            m_sendFailure = {error, address};
        if (n >= 0) {
            ++m_counters.sent;
            // Any datagram that leaves resets the count of other failures in a row.
            m_nFailuresInRow = 0;
            pacer.Sent();
            return SendOutcome::Sent;
        }
        if (IsRouteRefusal(error)) {
            // Refused here, by a route or a rule: no datagram left, and a
            // second try would be refused alike.
            m_unreachable->Set(index);
            if (++m_counters.unreachable <= kLoggedFailures)
                WriteLogA("SweepSearchOperation::SendOne(): %s unreachable, last error:%d\n",
                          Ipv4Address(address).ToU16String(), error);
            return SendOutcome::Skipped;
        }
        if (IsBufferRefusal(error) || error == EINTR) {
            if (IsBufferRefusal(error) && ++m_counters.refusals <= kLoggedFailures)
                WriteLogA("SweepSearchOperation::SendOne(): send refused, last error:%d; slowing down\n", error);
            // EINTR counts as a try too. With m_nMaxSendTries at 20, the address is given up for
            // this pass after its 20th refused try; a value of 1 or less gives up after the first.
            if (tries >= m_nMaxSendTries)
                return SendOutcome::Skipped;  // still silent: the next pass tries it again
            // The lock is released before the pacer slows down, so Counters and the receiving
            // hooks are not held up meanwhile.
            lock.unlock();
            // An interruption only retries; it does not slow the pace.
            if (error != EINTR)
                pacer.Refused(m_bCancel);
            continue;
        }
        WriteLogA("SweepSearchOperation::SendOne(): sendto %s failed, last error:%d\n",
                  Ipv4Address(address).ToU16String(), error);
        // Other failures skip the address. After m_nMaxFailuresInRow of them with no datagram sent
        // in between, the whole sweep fails. Route and buffer refusals neither add to this run nor
        // reset it.
        if (++m_nFailuresInRow >= m_nMaxFailuresInRow) {
            m_bFailed = true;
            return SendOutcome::Stop;
        }
        return SendOutcome::Skipped;
    }
}

bool SweepSearchOperation::AnswerWindowClosed(Clock::time_point now) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    // This stays false while sending, since m_windowEnd is only set when SendPasses finishes.
    return m_bSendDone && now >= m_windowEnd;
}

bool SweepSearchOperation::RoundGoesOn(const IdentificationPool&)
{
    // The pool is not looked at here; identifications still running are waited for in
    // EndReceiving.
    return !m_bCancel && !AnswerWindowClosed(Clock::now());
}

int SweepSearchOperation::ReceiveWaitMs()
{
    // Until the window closes, and at most one step: the clock is looked at
    // between two datagrams, so a flood cannot hold the thread past it.
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_bSendDone)
        return kReceiveStepMs;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_windowEnd - Clock::now()).count();
    // Examples: 250 ms left gives 100, 37 ms left gives 38, and a window already closed gives 1.
    // The +1 keeps the last wait from ending just short of the window's end.
    return static_cast<int>(std::clamp<long long>(left + 1, 1, kReceiveStepMs));
}

bool SweepSearchOperation::StillReceiving()
{
    return !m_bCancel;
}

bool SweepSearchOperation::TakeAnswer(const uint8_t* data, int length, uint32_t source)
{
    uint64_t index = 0;
    // Only a GetResponse from an address sent to, once per address.
    if (!m_targets.IndexOf(source, index) || !m_probed->Test(index) || m_answered->Test(index) ||
        !IsSnmpResponse(data, length))
        return false;
    // The bit is set before identification, so a repeated GetResponse from the same source is
    // refused. The bit also spares the address on later passes.
    m_answered->Set(index);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        ++m_counters.answers;
    }
    WriteLogA("SweepSearchOperation::Receive(): Device IP: %s\n", Ipv4Address(source).ToU16String());
    return true;
}

void SweepSearchOperation::IdentifyAnswer(Ipv4Address sender)
{
    // Once lookups are to stop, the identification is skipped but still counted, so identified can
    // still reach answers.
    if (!m_bStopLookups) {
        // LookupCancelScope is given m_bStopLookups for as long as IdentifySender runs.
        LookupCancelScope scope(m_bStopLookups);
        IdentifySender(sender);
    }
    std::lock_guard<std::mutex> lock(m_lock);
    ++m_counters.identified;
}

void SweepSearchOperation::EndReceiving(IdentificationPool& pool)
{
    // After a cancel there is no wait; running lookups are left to stop on m_bStopLookups.
    if (m_bCancel)
        return;
    // The limit counts from the end of receiving. A negative limit gives up at the first look if
    // the pool is still busy.
    const Clock::time_point limit = Clock::now() + std::chrono::milliseconds(std::max(m_nIdentifyLimitMs, 0));
    // The pool is polled every 20 ms. A cancel during the wait ends it without failing the sweep.
    while (!pool.Idle() && !m_bCancel) {
        if (Clock::now() >= limit) {
            WriteLogA("SweepSearchOperation::Receive(): identifications still running after %d ms; giving up\n",
                      m_nIdentifyLimitMs);
            // This stops running lookups and marks the sweep failed; Sweep then returns Failed
            // unless the sweep was cancelled.
            m_bStopLookups = true;
            std::lock_guard<std::mutex> lock(m_lock);
            m_bFailed = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}
