#include "cli/DeviceSearch.h"

#include <chrono>
#include <condition_variable>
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
    ProgressTicker(const NetworkSearch& search, SweepProgress& progress)
        : m_thread([this, &search, &progress] { Run(search, progress); })
    {
    }
    ~ProgressTicker()
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_bStop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

private:
    void Run(const NetworkSearch& search, SweepProgress& progress)
    {
        std::unique_lock<std::mutex> lock(m_lock);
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

// The sweep's pace and retries; the broadcast keeps its own waits.
void ApplyOptions(NetworkSearch& search, const CliOptions& options)
{
    if (SweepSearchOperation* range = search.Range()) {
        if (options.rate > 0)
            range->m_nRate = static_cast<uint32_t>(options.rate);
        if (options.retries >= 0)
            range->m_nRetries = options.retries;
    }
}

// A sweep says how many addresses it asks and shows its progress; the
// broadcast says only that it searches.
std::unique_ptr<SweepProgress> AnnounceSearch(const SearchSource& source, const CliOptions& options)
{
    if (!source.isRange) {
        PrintNote("Searching...");
        return MakeSweepProgress(stderr, SweepProgressMode::Off);
    }
    const bool quiet = options.json || CurrentVerbosity() == Verbosity::Quiet;
    auto progress = MakeSweepProgress(stderr, SweepProgressModeFor(stderr, quiet));
    PrintNote("Searching " + std::to_string(source.targets.Size()) + " addresses...");
    return progress;
}

}  // namespace

SearchRun RunCancellableSearch(InstallerSession& session, SearchSource source, const CliOptions& options)
{
    const bool isRange = source.isRange;
    std::unique_ptr<SweepProgress> progress = AnnounceSearch(source, options);
    NetworkSearch search(std::move(source));
    ApplyOptions(search, options);
    SearchRun run;
    SearchOutcome outcome;
    {
        // The search exists before Ctrl-C can reach it, so no interrupt is
        // lost, however early it comes.
        InterruptWatcher watcher([&search] { search.Cancel(); });
        {
            ProgressTicker ticker(search, *progress);
            outcome = search.Run(session.DeviceTable);
        }
        progress->Finish();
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
    run.sendFailure = outcome.sendFailure;
    return run;
}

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
    if (!ParseTargetSpans(options.searchTargets, spans, error, kMaxSearchAddresses))
        return false;
    if (options.targetsFile.empty())
        return true;
    std::string text;
    if (!ReadInputFile(options.targetsFile, text, error)) {
        error = "cannot read targets file " + error;
        return false;
    }
    const std::string name = options.targetsFile == "-" ? std::string("standard input") : options.targetsFile;
    std::vector<AddressSpan> fromFile;
    if (!ParseTargetsTextSpans(text, fromFile, error, kMaxSearchAddresses)) {
        error = "targets file " + name + ": " + error;
        return false;
    }
    if (fromFile.empty()) {
        error = "the targets file lists no address";
        return false;
    }
    spans.insert(spans.end(), fromFile.begin(), fromFile.end());
    return CheckSpanTotal(spans, kMaxSearchAddresses, error);
}

bool RunSearchOfOptions(const CliOptions& options, InstallerSession& session, SearchRun& run, int& exitStatus)
{
    std::vector<AddressSpan> spans;
    std::string error;
    if (!SearchTargetSpans(options, spans, error)) {
        PrintError(error);
        exitStatus = EXIT_USAGE_ERROR;
        return false;
    }
    if (!spans.empty()) {
        run = RunCancellableSearch(session, RangeOfSpans(spans), options);
        return true;
    }
    std::vector<uint32_t> subnets;
    for (const std::string& text : options.broadcasts) {
        if (const std::optional<Ipv4Address> subnet = Ipv4Address::Parse(text))
            subnets.push_back(subnet->Value());
    }
    run = RunCancellableSearch(session, SearchSource::Broadcast(subnets), options);
    return true;
}

SearchRun RunFoundSearch(InstallerSession& session, const std::vector<std::string>& addresses,
                         const CliOptions& options)
{
    if (addresses.empty())
        return RunCancellableSearch(session, SearchSource::Broadcast(), options);
    std::vector<AddressSpan> spans;
    for (const std::string& text : addresses) {
        if (const std::optional<Ipv4Address> address = Ipv4Address::Parse(text))
            spans.push_back(AddressSpan {address->Value(), address->Value()});
    }
    return RunCancellableSearch(session, RangeOfSpans(spans), options);
}

std::string SearchResultText(SearchResult result, std::size_t found, std::size_t leftOut, bool listedAll)
{
    std::string count = std::to_string(found) + (found == 1 ? " supported device" : " supported devices") + " found";
    if (leftOut > 0)
        count += ", " + std::to_string(leftOut) + " left out" + (listedAll ? "" : " (--all lists them)");
    switch (result) {
    case SearchResult::Finished: return "Search finished: " + count + ".";
    case SearchResult::Cancelled: return "Search cancelled: " + count + ".";
    case SearchResult::NotStarted: return "Search could not start.";
    default: return "Search failed: " + count + ".";
    }
}
