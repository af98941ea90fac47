#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <utility>
#include <vector>

#include "cli/TimeLeftEstimator.h"

namespace {

using Kind = TimeLeftEstimator::Estimate::Kind;
using std::chrono::milliseconds;

TimeLeftEstimator::Clock::time_point At(long long ms)
{
    return TimeLeftEstimator::Clock::time_point {} + milliseconds(ms);
}

struct Case {
    const char* name;
    std::vector<std::pair<long long, uint64_t>> records;  // (ms, done in all)
    long long askAt;                                      // ms
    uint64_t remaining;
    Kind kind;
    long long seconds;  // Left: time left; Stalled: time since the last progress
};

// A window of 5 s; a figure once 2 s of the run have passed.
TEST(TimeLeftEstimator, RecentRateStallsAndEarlyQuestions)
{
    const Case cases[] = {
        {"nothing moved yet", {{0, 0}}, 3000, 100, Kind::Unknown, 0},
        {"too early for a rate", {{0, 0}, {500, 100}}, 1000, 100, Kind::Unknown, 0},
        {"steady rate", {{0, 0}, {1000, 100}, {2000, 200}, {3000, 300}}, 3000, 600, Kind::Left, 6},
        // A fast start does not hide a slow present: the whole run's rate
        // would promise about a second.
        {"recent rate wins",
         {{0, 0}, {1000, 1000}, {2000, 1010}, {3000, 1020}, {4000, 1030}, {5000, 1040}, {6000, 1050}, {7000, 1060}},
         7000,
         100,
         Kind::Left,
         10},
        {"quiet for the whole window", {{0, 0}, {1000, 100}, {2000, 200}}, 8000, 100, Kind::Stalled, 6},
        {"quiet a little less than the window", {{0, 0}, {1000, 100}, {2000, 200}}, 6900, 100, Kind::Left, 5},
        {"moving again after a stall", {{0, 0}, {1000, 100}, {10000, 200}}, 10000, 100, Kind::Left, 5},
        {"a smaller total is no progress", {{0, 0}, {1000, 100}, {2000, 50}, {3000, 300}}, 3000, 100, Kind::Left, 1},
        {"nothing left", {{0, 0}, {1000, 100}}, 9000, 0, Kind::Left, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TimeLeftEstimator estimator(std::chrono::seconds(5), std::chrono::seconds(2));
        for (const auto& [ms, done] : c.records)
            estimator.Record(At(ms), done);
        const TimeLeftEstimator::Estimate estimate = estimator.At(At(c.askAt), c.remaining);
        EXPECT_EQ(estimate.kind, c.kind);
        if (c.kind == Kind::Left) {
            EXPECT_EQ(estimate.left.count(), c.seconds);
        } else if (c.kind == Kind::Stalled) {
            EXPECT_EQ(estimate.quiet.count(), c.seconds);
        }
    }
}

// Chunks of many devices arrive thousands of times a second; the samples
// kept stay few and the rate stays right.
TEST(TimeLeftEstimator, ManyRecordsKeepTheRate)
{
    TimeLeftEstimator estimator(std::chrono::seconds(5), std::chrono::seconds(2));
    for (long long ms = 0; ms <= 60000; ++ms)
        estimator.Record(At(ms), static_cast<uint64_t>(ms) * 10);  // 10000 a second
    const TimeLeftEstimator::Estimate estimate = estimator.At(At(60000), 100000);
    EXPECT_EQ(estimate.kind, Kind::Left);
    EXPECT_EQ(estimate.left.count(), 10);
}

}  // namespace
