/*
 * Normalizes the given ranges into sorted, merged, disjoint runs, each holding the number of its
 * first address. That makes At and IndexOf binary searches, and lets Without rebuild targets from
 * the gaps the cuts leave.
 */
#include "discovery/SweepTargets.h"

#include <algorithm>

SweepTargets::SweepTargets(std::vector<std::pair<uint32_t, uint32_t>> ranges)
{
    // Reversed ranges are turned around.
    for (auto& r : ranges)
        if (r.first > r.second)
            std::swap(r.first, r.second);
    std::sort(ranges.begin(), ranges.end());
    for (const auto& [first, last] : ranges) {
        // The sum is done in 64 bits so a range ending at 0xFFFFFFFF does not wrap when 1 is
        // added. Adjacent ranges merge as well: 1..5 and 6..9 become 1..9.
        if (!m_ranges.empty() && uint64_t {first} <= uint64_t {m_ranges.back().last} + 1) {
            m_ranges.back().last = std::max(m_ranges.back().last, last);
            continue;
        }
        m_ranges.push_back(Range {first, last, 0});
    }
    for (Range& r : m_ranges) {
        r.base = m_nSize;
        // Example: ranges 10..12 and 20..21 get bases 0 and 3 and a Size of 5. The whole 32-bit
        // space gives 2^32, which needs 64 bits.
        m_nSize += uint64_t {r.last} - r.first + 1;
    }
}

uint32_t SweepTargets::At(uint64_t index) const
{
    // This finds the first range whose base exceeds index, so the range before it holds the index.
    // In the example above, index 4 falls in 20..21 and gives address 21.
    auto it = std::upper_bound(m_ranges.begin(), m_ranges.end(), index,
                               [](uint64_t i, const Range& r) { return i < r.base; });
    --it;
    return static_cast<uint32_t>(it->first + (index - it->base));
}

bool SweepTargets::IndexOf(uint32_t address, uint64_t& index) const
{
    auto it = std::upper_bound(m_ranges.begin(), m_ranges.end(), address,
                               [](uint32_t a, const Range& r) { return a < r.first; });
    if (it == m_ranges.begin())
        return false;
    --it;
    if (address > it->last)
        return false;
    index = it->base + (address - it->first);
    return true;
}

SweepTargets SweepTargets::Without(std::vector<std::pair<uint32_t, uint32_t>> excluded) const
{
    const SweepTargets cut(std::move(excluded));
    std::vector<std::pair<uint32_t, uint32_t>> rest;
    auto c = cut.m_ranges.begin();
    for (const Range& r : m_ranges) {
        // The part of r not yet cut, first..last; the cuts are disjoint and
        // in order, so each is passed once over all of r's.
        uint64_t first = r.first;
        while (c != cut.m_ranges.end() && c->last < first)
            ++c;
        // first is 64-bit, so a cut ending at 0xFFFFFFFF makes it 2^32, past any r.last, which
        // ends both loops.
        for (auto k = c; k != cut.m_ranges.end() && k->first <= r.last && first <= r.last; ++k) {
            if (k->first > first)
                rest.emplace_back(static_cast<uint32_t>(first), k->first - 1);
            first = uint64_t {k->last} + 1;
        }
        if (first <= r.last)
            rest.emplace_back(static_cast<uint32_t>(first), r.last);
    }
    return SweepTargets(std::move(rest));
}
