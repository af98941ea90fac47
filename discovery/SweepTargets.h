#pragma once
// The addresses of a sweep as ordered, disjoint ranges, and a numbering of
// them 0..Size()-1 in address order, so that a bit per address is all a
// sweep keeps of them.
#include <cstdint>
#include <utility>
#include <vector>

class SweepTargets {
public:
    // Inclusive ranges first..last in host byte order, in any order; overlaps
    // count once.
    explicit SweepTargets(std::vector<std::pair<uint32_t, uint32_t>> ranges = {});

    uint64_t Size() const { return m_nSize; }
    // The address numbered index (< Size()).
    uint32_t At(uint64_t index) const;
    // The number of address; false when it is not one of the targets.
    bool IndexOf(uint32_t address, uint64_t& index) const;
    // These targets less the addresses of excluded (inclusive ranges, in
    // any order, overlapping or not).
    SweepTargets Without(std::vector<std::pair<uint32_t, uint32_t>> excluded) const;

private:
    struct Range {
        uint32_t first;
        uint32_t last;
        uint64_t base;  // the number of first
    };
    std::vector<Range> m_ranges;
    uint64_t m_nSize = 0;
};
