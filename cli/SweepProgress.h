#pragma once
// Progress of a sweep on standard error: on a terminal one line redrawn in
// place and cut to its width (addresses probed of the pass's total,
// answers, identified, pace, time left); elsewhere the same line as a
// plain line now and then; nothing at all with -q or --json.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "discovery/SweepSearchOperation.h"

class SweepProgress {
public:
    virtual ~SweepProgress() = default;
    // A fresh snapshot, about four times a second.
    virtual void Update(const SweepCounters& counters) = 0;
    // Erases what was drawn; nothing is drawn afterwards.
    virtual void Finish() = 0;
};

enum class SweepProgressMode { Off, PlainLines, Terminal };

// As every subcommand's progress (ProgressStyleFor): Terminal when stream
// and resultStream are terminals with cursor control, PlainLines elsewhere,
// Off when quiet.
SweepProgressMode SweepProgressModeFor(std::FILE* stream, bool quiet, std::FILE* resultStream = stdout);
std::unique_ptr<SweepProgress> MakeSweepProgress(std::FILE* stream, SweepProgressMode mode,
                                                 std::chrono::milliseconds plainInterval = std::chrono::seconds(10));

// "Sweep 1/2: 1200/65534 probed, 3 answers, 2 identified, 2000/s, 0:31 left".
std::string SweepProgressLine(const SweepCounters& counters);
