/*
 * Builds the address ranges a command line asks for and runs them as a sweep that Ctrl-C can
 * cancel, or falls back to the broadcast search when there are none. SearchTargetSpans merges
 * typed targets with a targets file, and RunSearchOfOptions and RunFoundSearch choose between
 * sweep and broadcast. RunCancellableSweep sets up the SweepSearch and an InterruptWatcher whose
 * callback cancels it. While the sweep runs, a ProgressTicker thread reads its counters every 250
 * ms. Found and left-out devices are sorted by numeric address at the end.
 */
#include "cli/SweepSearch.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "cli/CliOutput.h"
#include "cli/DeviceSearch.h"
#include "cli/InputFile.h"
#include "cli/Interrupt.h"
#include "cli/SweepProgress.h"
#include "discovery/DeviceFilter.h"
#include "discovery/SweepSearch.h"

namespace {

// The sorts are stable, so devices with equal addresses keep the sweep's order. Texts that are not
// plain ASCII addresses sort after the addresses (see AddressLess16).
void SortByAddress(SearchRun& run)
{
    std::stable_sort(run.found.begin(), run.found.end(), [](const DeviceRecordPtr& a, const DeviceRecordPtr& b) {
        return AddressLess16(a->address, b->address);
    });
    std::stable_sort(run.leftOut.begin(), run.leftOut.end(),
                     [](const DeviceIdentification& a, const DeviceIdentification& b) {
                         return AddressLess16(a.address, b.address);
                     });
}

// Feeds the progress display from the sweep's counters until stopped.
class ProgressTicker {
public:
    // m_thread starts in the initializer. Because it is declared after m_lock, m_wake and m_bStop,
    // those members already exist when Run first touches them.
    ProgressTicker(SweepSearch& search, SweepProgress& progress)
        : m_thread([this, &search, &progress] { Run(search, progress); })
    {
    }
    // m_bStop is set under the lock so the waiting predicate sees it. The join guarantees no
    // Update call is still running once the ticker is gone, which RunCancellableSweep relies on
    // before it calls Finish.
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
    void Run(SweepSearch& search, SweepProgress& progress)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        // The wait returns true as soon as m_bStop is set, and false after each 250 ms timeout,
        // which triggers one Update. A stop therefore ends the loop within one wait, with no final
        // Update.
        while (!m_wake.wait_for(lock, std::chrono::milliseconds(250), [this] { return m_bStop; }))
            progress.Update(search.Operation().Counters());
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_bStop = false;
    std::thread m_thread;
};

// Inclusive bounds: a single address becomes a pair whose first and last are equal.
std::vector<std::pair<uint32_t, uint32_t>> Ranges(const std::vector<AddressSpan>& spans)
{
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
    ranges.reserve(spans.size());
    for (const AddressSpan& s : spans)
        ranges.emplace_back(s.first, s.last);
    return ranges;
}

}  // namespace

// Typed targets come first, then those of the file, and each source is parsed with
// kMaxSearchAddresses. A file of "-" is read from standard input and named so in messages.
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
    // A targets file that lists nothing is an error even when typed targets exist.
    if (fromFile.empty()) {
        error = "the targets file lists no address";
        return false;
    }
    spans.insert(spans.end(), fromFile.begin(), fromFile.end());
    // The per-source limits do not bound the combined list, so the total is checked again after
    // the merge.
    return CheckSpanTotal(spans, kMaxSearchAddresses, error);
}

SearchRun RunCancellableSweep(InstallerSession& session, const std::vector<AddressSpan>& spans,
                              const CliOptions& options)
{
    SearchRun run;
    SweepSearch search {SweepTargets(Ranges(spans))};
    // Rate overrides only when positive, retries when zero or more, so 0 retries can be asked for.
    if (options.rate > 0)
        search.Operation().m_nRate = static_cast<uint32_t>(options.rate);
    if (options.retries >= 0)
        search.Operation().m_nRetries = options.retries;
    // --json or quiet verbosity switches the progress display off.
    const bool quiet = options.json || CurrentVerbosity() == Verbosity::Quiet;
    std::unique_ptr<SweepProgress> progress = MakeSweepProgress(stderr, SweepProgressModeFor(stderr, quiet));
    PrintNote("Searching " + std::to_string(CountDistinctAddresses(spans)) + " addresses...");
    {
        // The sweep exists before Ctrl-C can reach it.
        InterruptWatcher watcher([&search] { search.Cancel(); });
        {
            // The ticker's scope ends right after Run returns, joining its thread before Finish
            // erases the display.
            ProgressTicker ticker(search, *progress);
            run.result = search.Run(session.DeviceTable);
        }
        progress->Finish();
        // Read while the watcher still exists.
        run.interrupted = watcher.Interrupted();
    }
    // Taken whether the sweep finished or was cancelled, so an interrupted run keeps what it had
    // found.
    run.found = ListedDevices(search.Found());
    run.leftOut = search.LeftOut();
    SortByAddress(run);
    return run;
}

bool RunSearchOfOptions(const CliOptions& options, InstallerSession& session, SearchRun& run, int& exitStatus)
{
    std::vector<AddressSpan> spans;
    std::string error;
    if (!SearchTargetSpans(options, spans, error)) {
        PrintError(error);
        // A bad target or targets file is a usage error, and no search runs.
        exitStatus = EXIT_USAGE_ERROR;
        return false;
    }
    if (!spans.empty()) {
        run = RunCancellableSweep(session, spans, options);
        return true;
    }
    std::vector<uint32_t> subnets;
    // Only --broadcast texts that parse as dotted addresses become subnets.
    for (const std::string& text : options.broadcasts) {
        uint32_t value = 0;
        if (ParseAddressNumber(text, value))
            subnets.push_back(value);
    }
    run.result = RunCancellableSearch(session, run.found, &run.leftOut, subnets);
    return true;
}

// With no addresses this runs the broadcast search without subnets. Otherwise each address that
// parses becomes a one-address span, and options supply the sweep's rate and retries.
SearchRun RunFoundSearch(InstallerSession& session, const std::vector<std::string>& addresses,
                         const CliOptions& options)
{
    if (addresses.empty()) {
        SearchRun run;
        run.result = RunCancellableSearch(session, run.found, &run.leftOut);
        return run;
    }
    std::vector<AddressSpan> spans;
    for (const std::string& text : addresses) {
        uint32_t value = 0;
        if (ParseAddressNumber(text, value))
            spans.push_back(AddressSpan {value, value});
    }
    return RunCancellableSweep(session, spans, options);
}
