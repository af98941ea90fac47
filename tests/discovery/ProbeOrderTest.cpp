// The order of a sweep's probes, and the targets less what is excluded.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "discovery/FakeResponders.h"
#include "discovery/ProbeOrder.h"
#include "discovery/SweepTargets.h"

namespace {

using namespace vx::test;

std::vector<uint64_t> OnePass(ProbeOrder& order)
{
    std::vector<uint64_t> indices;
    uint64_t index = 0;
    // The size bound ends an order whose Next never returns false. At most Size() + 1 indices are
    // taken, so the size check that follows fails instead of the loop running forever.
    while (indices.size() <= order.Size() && order.Next(index))
        indices.push_back(index);
    return indices;
}

TEST(ProbeOrderTest, EveryPassGivesEveryIndexOnceInTheSameOrder)
{
    // The sizes cover zero, one, small odd values, powers of two and their neighbours, 1021 and a
    // value just past 2^20, each with three seeds including zero.
    const uint64_t sizes[] = {0, 1, 2, 3, 10, 254, 256, 1021, 4096, 65534, 65536, (1u << 20) + 3};
    for (uint64_t size : sizes) {
        for (uint64_t seed : {uint64_t {0}, uint64_t {1}, uint64_t {0xDEADBEEFCAFEull}}) {
            ProbeOrder order(size, seed);
            const std::vector<uint64_t> first = OnePass(order);
            ASSERT_EQ(size, first.size()) << size << " seed " << seed;
            // seen marks each index. A repeat or an index at or past size fails at once, and
            // together with a count equal to size this makes the pass a permutation of 0 to size -
            // 1.
            std::vector<bool> seen(size, false);
            for (uint64_t i : first) {
                ASSERT_LT(i, size) << size << " seed " << seed;
                ASSERT_FALSE(seen[i]) << "index " << i << " twice; size " << size << " seed " << seed;
                seen[i] = true;
            }
            uint64_t index = 0;
            // After a full pass Next keeps returning false until Restart, which must replay the
            // same permutation.
            EXPECT_FALSE(order.Next(index)) << size;
            order.Restart();
            EXPECT_EQ(first, OnePass(order)) << size << " seed " << seed;
        }
    }
}

TEST(ProbeOrderTest, TheSeedAloneDecidesTheOrder)
{
    // Equal seeds give equal orders, seeds 42 and 43 must differ over 1000 indices, and Seed()
    // returns the value that was given.
    ProbeOrder a(1000, 42);
    ProbeOrder b(1000, 42);
    ProbeOrder c(1000, 43);
    const std::vector<uint64_t> first = OnePass(a);
    EXPECT_EQ(first, OnePass(b));
    EXPECT_NE(first, OnePass(c));
    EXPECT_EQ(42u, a.Seed());
}

// Consecutive probes seldom land near each other: a /24 of a /16 does not
// get its 256 datagrams in a burst, whatever the seed.
TEST(ProbeOrderTest, ConsecutiveProbesSpreadOverTheRange)
{
    for (uint64_t seed = 1; seed <= 8; ++seed) {
        ProbeOrder order(65534, seed);
        const std::vector<uint64_t> indices = OnePass(order);
        int near = 0;
        for (std::size_t i = 1; i < indices.size(); ++i) {
            // This is the absolute gap between consecutive indices, taken in the order that cannot
            // underflow the unsigned values.
            const uint64_t gap =
                indices[i] > indices[i - 1] ? indices[i] - indices[i - 1] : indices[i - 1] - indices[i];
            near += gap < 256 ? 1 : 0;
        }
        // Of the 65533 steps, fewer than 65534 / 50 = 1310 may land within 256 of the step before.
        EXPECT_LT(near, 65534 / 50) << "seed " << seed;
        // Nor does the first stretch stay in one part of the range.
        std::set<uint64_t> quarters;
        for (std::size_t i = 0; i < 16; ++i)
            quarters.insert(indices[i] * 4 / 65534);
        EXPECT_GE(quarters.size(), 2u) << "seed " << seed;
    }
}

std::pair<uint32_t, uint32_t> Span(const char* first, const char* last)
{
    return {Ipv4(first), Ipv4(last)};
}

TEST(SweepTargetsTest, WithoutLeavesOutEveryExcludedAddress)
{
    struct Case {
        const char* what;
        std::vector<std::pair<uint32_t, uint32_t>> targets;
        std::vector<std::pair<uint32_t, uint32_t>> excluded;
        std::vector<std::pair<uint32_t, uint32_t>> rest;  // what Without should leave
    };
    const std::vector<Case> cases = {
        {"nothing excluded", {Span("10.0.0.1", "10.0.0.9")}, {}, {Span("10.0.0.1", "10.0.0.9")}},
        {"a hole",
         {Span("10.0.0.1", "10.0.0.9")},
         {Span("10.0.0.4", "10.0.0.5")},
         {Span("10.0.0.1", "10.0.0.3"), Span("10.0.0.6", "10.0.0.9")}},
        {"both ends and outside",
         {Span("10.0.0.1", "10.0.0.9")},
         {Span("10.0.0.0", "10.0.0.2"), Span("10.0.0.9", "10.0.0.20"), Span("9.0.0.0", "9.0.0.1")},
         {Span("10.0.0.3", "10.0.0.8")}},
        {"one cut over two ranges",
         {Span("10.0.0.1", "10.0.0.9"), Span("10.0.1.1", "10.0.1.9")},
         {Span("10.0.0.5", "10.0.1.4")},
         {Span("10.0.0.1", "10.0.0.4"), Span("10.0.1.5", "10.0.1.9")}},
        {"overlapping cuts",
         {Span("10.0.0.1", "10.0.0.9")},
         {Span("10.0.0.3", "10.0.0.5"), Span("10.0.0.4", "10.0.0.6")},
         {Span("10.0.0.1", "10.0.0.2"), Span("10.0.0.7", "10.0.0.9")}},
        {"everything", {Span("10.0.0.1", "10.0.0.9")}, {Span("10.0.0.0", "10.0.0.255")}, {}},
        {"to the top of the address space",
         {Span("223.255.255.250", "223.255.255.255")},
         {Span("223.255.255.254", "255.255.255.255")},
         {Span("223.255.255.250", "223.255.255.253")}},
    };
    for (const Case& c : cases) {
        const SweepTargets rest = SweepTargets(c.targets).Without(c.excluded);
        const SweepTargets expected(c.rest);
        ASSERT_EQ(expected.Size(), rest.Size()) << c.what;
        for (uint64_t i = 0; i < rest.Size(); ++i)
            EXPECT_EQ(expected.At(i), rest.At(i)) << c.what << " index " << i;
    }
}

// The order and the targets together: a sweep of ranges with holes sends
// to every address left exactly once and to none excluded.
TEST(ProbeOrderTest, ASweepWithExclusionsProbesEveryAddressLeftOnce)
{
    const SweepTargets all({Span("10.1.0.1", "10.1.3.254"), Span("10.9.0.1", "10.9.0.200")});
    const std::vector<std::pair<uint32_t, uint32_t>> excluded = {
        Span("10.1.1.0", "10.1.1.255"), Span("10.1.2.7", "10.1.2.7"), Span("10.9.0.100", "10.9.0.255")};
    const SweepTargets targets = all.Without(excluded);
    ASSERT_EQ(all.Size() - 256 - 1 - 101, targets.Size());
    // The order runs over indices of the reduced targets, and At maps each index back to an
    // address.
    ProbeOrder order(targets.Size(), 7);
    std::set<uint32_t> probed;
    uint64_t index = 0;
    while (order.Next(index)) {
        const uint32_t address = targets.At(index);
        // insert returns false as its second value for an address that was already probed.
        EXPECT_TRUE(probed.insert(address).second) << "twice: " << address;
        for (const auto& [first, last] : excluded)
            EXPECT_FALSE(address >= first && address <= last) << "excluded: " << address;
    }
    // No duplicates plus a count equal to Size() means every address left was probed.
    EXPECT_EQ(targets.Size(), probed.size());
}

}  // namespace
