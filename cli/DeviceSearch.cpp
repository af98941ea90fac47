/*
 * Turns the command line's targets into one device search and runs it with Ctrl-C cancellation and
 * a progress display. RunSearchOfOptions and RunFoundSearch build a SearchSource and hand it to
 * RunCancellableSearch. That source is either a sweep of address spans (typed targets and a
 * targets file, less exclusions) or a broadcast. RunCancellableSearch announces the search and
 * gives a sweep its rate, retries and an optional seed from VX_SWEEP_SEED. It then runs the search
 * while a ProgressTicker thread polls its counters and an InterruptWatcher cancels it. The outcome
 * is copied into a SearchRun, which PrintSendFailure, SendFailureJson and SearchResultText put
 * into words or JSON.
 */
#include "cli/DeviceSearch.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "cli/CliOutput.h"
#include "cli/InputFile.h"
#include "cli/Interrupt.h"
#include "cli/SweepProgress.h"
#include "discovery/DeviceFilter.h"

namespace {

// Feeds the progress display from the search's counters until stopped.
class ProgressTicker {
public:
    // The thread starts in the initialiser and calls Run at once; it works only because m_lock,
    // m_wake and m_bStop are declared before m_thread and so already exist. search and progress
    // must outlive the ticker.
    ProgressTicker(const NetworkSearch& search, SweepProgress& progress)
        : m_thread([this, &search, &progress] { Run(search, progress); })
    {
    }
    ~ProgressTicker()
    {
        {
            // Setting the flag under the lock means Run either sees it in its predicate or is
            // already waiting and is woken, so no stop is missed.
            std::lock_guard<std::mutex> lock(m_lock);
            m_bStop = true;
        }
        m_wake.notify_all();
        // After the join no Update can run, so the caller may Finish the display as soon as the
        // ticker's scope closes.
        m_thread.join();
    }

private:
    void Run(const NetworkSearch& search, SweepProgress& progress)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        // wait_for returns false on each 250 ms timeout while m_bStop is false, giving one Update
        // per tick; it returns true once the destructor sets m_bStop. The lock is released only
        // while waiting.
        while (!m_wake.wait_for(lock, std::chrono::milliseconds(250), [this] { return m_bStop; }))
            progress.Update(search.Progress());
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_bStop = false;
    std::thread m_thread;
};

std::vector<std::pair<uint32_t, uint32_t>> Ranges(const std::vector<AddressSpan>& spans)
{
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
    ranges.reserve(spans.size());
    for (const AddressSpan& s : spans)
        ranges.emplace_back(s.first, s.last);
    return ranges;
}

SearchSource RangeOfSpans(const std::vector<AddressSpan>& spans)
{
    return SearchSource::Range(SweepTargets(Ranges(spans)));
}

// VX_SWEEP_SEED: a run's probe order again (the seed its log shows).
std::optional<uint64_t> SeedOfEnvironment()
{
    const char* text = std::getenv("VX_SWEEP_SEED");
    // Requiring a leading digit rejects text strtoull would otherwise accept, such as leading
    // spaces or a minus sign ("-1" would wrap to the largest value).
    if (!text || *text < '0' || *text > '9')
        return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const unsigned long long seed = std::strtoull(text, &end, 10);
    // errno catches a number beyond 64 bits, and a non-zero *end catches trailing text such as
    // "12x"; either leaves the order unseeded.
    if (errno != 0 || *end != '\0')
        return std::nullopt;
    return seed;
}

// The sweep's pace, retries and order; the broadcast keeps its own waits.
void ApplyOptions(NetworkSearch& search, const CliOptions& options)
{
    // Range() is null for a broadcast, so only a sweep is changed; a rate of 0 or below and
    // negative retries keep the sweep's own values.
    if (SweepSearchOperation* range = search.Range()) {
        if (options.rate > 0)
            range->m_nRate = static_cast<uint32_t>(options.rate);
        if (options.retries >= 0)
            range->m_nRetries = options.retries;
        range->m_seed = SeedOfEnvironment();
    }
}

// A sweep says how many addresses it asks and shows its progress; the
// broadcast says only that it searches.
std::unique_ptr<SweepProgress> AnnounceSearch(const SearchSource& source, const CliOptions& options,
                                              std::optional<uint64_t> excluded)
{
    // The broadcast still gets a display object (switched off), so the ticker and Finish need no
    // null checks.
    if (!source.isRange) {
        PrintNote("Searching...");
        return MakeSweepProgress(stderr, SweepProgressMode::Off);
    }
    // JSON output or -q hides the progress; otherwise SweepProgressModeFor chooses from what
    // standard error is.
    const bool quiet = options.json || CurrentVerbosity() == Verbosity::Quiet;
    auto progress = MakeSweepProgress(stderr, SweepProgressModeFor(stderr, quiet));
    // With 512 targets and 256 excluded this prints "Searching 512 addresses (256 excluded)...".
    PrintNote("Searching " + std::to_string(source.targets.Size()) + " addresses" +
              (excluded ? " (" + std::to_string(*excluded) + " excluded)" : "") + "...");
    return progress;
}

}  // namespace

SearchRun RunCancellableSearch(InstallerSession& session, SearchSource source, const CliOptions& options,
                               std::optional<uint64_t> excluded)
{
    // Read before source is moved into the search.
    const bool isRange = source.isRange;
    std::unique_ptr<SweepProgress> progress = AnnounceSearch(source, options, excluded);
    NetworkSearch search(std::move(source));
    ApplyOptions(search, options);
    SearchRun run;
    SearchOutcome outcome;
    {
        // The search exists before Ctrl-C can reach it, so no interrupt is
        // lost, however early it comes.
        InterruptWatcher watcher([&search] { search.Cancel(); });
        {
            // The ticker's scope closes before Finish, so no update lands on a finished display.
            ProgressTicker ticker(search, *progress);
            outcome = search.Run(session.DeviceTable);
        }
        progress->Finish();
        // The result is taken while the watcher still exists, so Interrupted() reflects any Ctrl-C
        // up to here.
        run.result = outcome.result;
        // A Ctrl-C while the broadcast's last answers were identified still
        // cancels it; a sweep keeps its result and says it was stopped.
        if (isRange)
            run.interrupted = watcher.Interrupted();
        else if (watcher.Interrupted() && run.result == SearchResult::Finished)
            run.result = SearchResult::Cancelled;
    }
    run.found = ListedDevices(outcome.found);
    // Both come in numeric address order.
    run.leftOut = std::move(outcome.leftOut);
    run.excluded = excluded;
    run.sendFailure = outcome.sendFailure;
    return run;
}

namespace {

// The spans of a file of targets or exclusions (what: "targets",
// "exclusions"); messages name the file.
bool SpansOfFile(const std::string& path, const std::string& what,
                 const std::function<bool(const std::string&, std::vector<AddressSpan>&, std::string&)>& parse,
                 std::vector<AddressSpan>& spans, std::string& error)
{
    std::string text;
    // ReadInputFile's message already names the path, so only the kind of file is put before it.
    if (!ReadInputFile(path, text, error)) {
        error = "cannot read " + what + " file " + error;
        return false;
    }
    if (parse(text, spans, error))
        return true;
    // Parse errors carry no path, so it is added here; "-" reads as "standard input".
    error = what + " file " + (path == "-" ? std::string("standard input") : path) + ": " + error;
    return false;
}

}  // namespace

void PrintSendFailure(const SearchRun& run)
{
    if (run.sendFailure)
        PrintError(SendFailureText(run.sendFailure));
}

Json::Value SendFailureJson(const SearchRun& run)
{
    return run.sendFailure ? Json::Value(SendFailureText(run.sendFailure)) : Json::Value();
}

bool SearchTargetSpans(const CliOptions& options, std::vector<AddressSpan>& spans, std::string& error)
{
    // The typed targets, the file's targets and then their sum are each checked against
    // kMaxSearchAddresses, since two parts may each fit while together they do not.
    if (!ParseTargetSpans(options.searchTargets, spans, error, kMaxSearchAddresses))
        return false;
    if (options.targetsFile.empty())
        return true;
    std::vector<AddressSpan> fromFile;
    const auto parse = [](const std::string& text, std::vector<AddressSpan>& out, std::string& why) {
        return ParseTargetsTextSpans(text, out, why, kMaxSearchAddresses);
    };
    if (!SpansOfFile(options.targetsFile, "targets", parse, fromFile, error))
        return false;
    // An empty file is an error: otherwise spans could stay empty and RunSearchOfOptions would
    // broadcast instead of sweeping.
    if (fromFile.empty()) {
        error = "the targets file lists no address";
        return false;
    }
    spans.insert(spans.end(), fromFile.begin(), fromFile.end());
    return CheckSpanTotal(spans, kMaxSearchAddresses, error);
}

bool SearchExclusionSpans(const CliOptions& options, std::vector<AddressSpan>& spans, std::string& error)
{
    // Exclusions are appended in the order given; the first that does not resolve ends the call.
    for (const std::string& text : options.excludes)
        if (!ResolveExclusion(text, spans, error)) {
            error = "--exclude: " + error;
            return false;
        }
    return options.excludeFile.empty() ||
        SpansOfFile(options.excludeFile, "exclusions", ParseExclusionsText, spans, error);
}

namespace {

// The sweep of the targets less the exclusions; false with a message when
// nothing is left.
bool SweepOfOptions(const CliOptions& options, const std::vector<AddressSpan>& spans, SearchSource& source,
                    std::optional<uint64_t>& excluded, std::string& error)
{
    // Set before the exclusions are read, so without any the whole range is swept.
    source = RangeOfSpans(spans);
    if (options.excludes.empty() && options.excludeFile.empty())
        return true;
    std::vector<AddressSpan> cut;
    if (!SearchExclusionSpans(options, cut, error))
        return false;
    SweepTargets rest = source.targets.Without(Ranges(cut));
    // A difference of sizes, so exclusions outside the targets count nothing: 256 targets of which
    // 16 are excluded give excluded = 16.
    excluded = source.targets.Size() - rest.Size();
    if (rest.Size() == 0) {
        error = "the exclusions leave no address to sweep";
        return false;
    }
    source = SearchSource::Range(std::move(rest));
    return true;
}

}  // namespace

bool RunSearchOfOptions(const CliOptions& options, InstallerSession& session, SearchRun& run, int& exitStatus)
{
    std::vector<AddressSpan> spans;
    std::string error;
    SearchSource sweep;
    std::optional<uint64_t> excluded;
    // With no target spans, SweepOfOptions is skipped and the broadcast below runs.
    if (!SearchTargetSpans(options, spans, error) ||
        (!spans.empty() && !SweepOfOptions(options, spans, sweep, excluded, error))) {
        PrintError(error);
        exitStatus = EXIT_USAGE_ERROR;
        return false;
    }
    if (!spans.empty()) {
        run = RunCancellableSearch(session, std::move(sweep), options, excluded);
        return true;
    }
    std::vector<uint32_t> subnets;
    for (const std::string& text : options.broadcasts) {
        // A --broadcast text that Parse rejects adds no subnet.
        if (const std::optional<Ipv4Address> subnet = Ipv4Address::Parse(text))
            subnets.push_back(subnet->Value());
    }
    run = RunCancellableSearch(session, SearchSource::Broadcast(subnets), options);
    return true;
}

SearchRun RunFoundSearch(InstallerSession& session, const std::vector<std::string>& addresses,
                         const CliOptions& options)
{
    // No addresses means a broadcast with no extra subnets.
    if (addresses.empty())
        return RunCancellableSearch(session, SearchSource::Broadcast(), options);
    std::vector<AddressSpan> spans;
    for (const std::string& text : addresses) {
        // Each address becomes a span of one address.
        if (const std::optional<Ipv4Address> address = Ipv4Address::Parse(text))
            spans.push_back(AddressSpan {address->Value(), address->Value()});
    }
    return RunCancellableSearch(session, RangeOfSpans(spans), options);
}

std::string SearchResultText(SearchResult result, std::size_t found, std::size_t leftOut, bool listedAll,
                             std::optional<uint64_t> excluded)
{
    // Found 1, leftOut 2, listedAll false, excluded 256 and Finished give "Search finished: 1
    // supported device found, 2 left out (--all lists them), 256 addresses excluded.".
    std::string count = std::to_string(found) + (found == 1 ? " supported device" : " supported devices") + " found";
    if (leftOut > 0)
        count += ", " + std::to_string(leftOut) + " left out" + (listedAll ? "" : " (--all lists them)");
    if (excluded)
        count += ", " + std::to_string(*excluded) + (*excluded == 1 ? " address" : " addresses") + " excluded";
    switch (result) {
    case SearchResult::Finished: return "Search finished: " + count + ".";
    case SearchResult::Cancelled: return "Search cancelled: " + count + ".";
    // A search that never started reports no counts.
    case SearchResult::NotStarted: return "Search could not start.";
    default: return "Search failed: " + count + ".";
    }
}
