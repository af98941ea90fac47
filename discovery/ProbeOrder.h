#pragma once
// The order in which a sweep probes its addresses: a permutation of the
// indices 0..size-1 that spreads consecutive probes over the whole range,
// so that no subnet and no router takes a burst. Index i + 1 follows i as
// its value times a generator of the multiplicative group modulo the
// smallest prime above size (values past size are skipped). The seed picks
// the generator and the first index: a run with the same seed probes in the
// same order. It keeps a handful of numbers, whatever the size.
#include <cstdint>

class ProbeOrder {
public:
    ProbeOrder(uint64_t size, uint64_t seed);

    uint64_t Size() const { return m_nSize; }
    uint64_t Seed() const { return m_nSeed; }
    // The next index of this pass; false once the pass has given every
    // index (Restart begins the next one).
    bool Next(uint64_t& index);
    // A new pass, in the same order.
    void Restart();

    // A seed for a run that was given none.
    static uint64_t RandomSeed();

private:
    uint64_t m_nSize;
    uint64_t m_nSeed;
    uint64_t m_nPrime = 2;
    uint64_t m_nGenerator = 1;
    uint64_t m_nFirst = 1;    // the group's element the pass starts from
    uint64_t m_nCurrent = 1;  // the element the next Next looks at
    uint64_t m_nLeft = 0;     // indices this pass has still to give
};
