/*
 * Builds ProbeOrder's permutation from modular arithmetic: primality and factoring by trial
 * division, a generator test over the prime factors of prime − 1, and a SplitMix64 stream from the
 * seed. That stream chooses the generator and the starting element, and Next then walks successive
 * multiples by the generator, skipping values that stand for no index.
 */
#include "discovery/ProbeOrder.h"

#include <random>
#include <vector>

namespace {

__extension__ using Wide = unsigned __int128;

uint64_t MulMod(uint64_t a, uint64_t b, uint64_t m)
{
    // The 128-bit product keeps a × b exact before the reduction.
    return static_cast<uint64_t>(static_cast<Wide>(a) * b % m);
}

uint64_t PowMod(uint64_t base, uint64_t exponent, uint64_t m)
{
    // 1 % m makes the result 0 when m is 1.
    uint64_t result = 1 % m;
    for (base %= m; exponent > 0; exponent >>= 1) {
        if (exponent & 1)
            result = MulMod(result, base, m);
        base = MulMod(base, base, m);
    }
    return result;
}

// Trial division: the primes wanted lie below 2^33, so the divisors stay
// below 2^17.
bool IsPrime(uint64_t n)
{
    if (n < 4)
        return n >= 2;
    if (n % 2 == 0)
        return false;
    for (uint64_t d = 3; d * d <= n; d += 2)
        if (n % d == 0)
            return false;
    return true;
}

std::vector<uint64_t> PrimeFactors(uint64_t n)
{
    std::vector<uint64_t> factors;
    for (uint64_t d = 2; d * d <= n; ++d) {
        if (n % d != 0)
            continue;
        factors.push_back(d);
        while (n % d == 0)
            n /= d;
    }
    if (n > 1)
        factors.push_back(n);
    return factors;
}

bool IsGenerator(uint64_t g, uint64_t prime, const std::vector<uint64_t>& factors)
{
    // g generates the group modulo prime exactly when g^((prime−1)/q) ≠ 1 for every prime factor q
    // of prime − 1. Modulo 7, with factors 2 and 3: 3^3 = 6 and 3^2 = 2, so 3 generates; 2^3 = 1,
    // so 2 does not.
    for (uint64_t q : factors)
        if (PowMod(g, (prime - 1) / q, prime) == 1)
            return false;
    return true;
}

// SplitMix64: the seed's stream of numbers.
uint64_t NextRandom(uint64_t& state)
{
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

}  // namespace

ProbeOrder::ProbeOrder(uint64_t size, uint64_t seed) : m_nSize(size), m_nSeed(seed)
{
    // The smallest prime above size. For size 5 it is 7, and the values 1..6 stand for indices
    // 0..5, of which 5 is skipped.
    m_nPrime = size + 1;
    while (!IsPrime(m_nPrime))
        ++m_nPrime;
    uint64_t state = seed;
    // For prime 2 (size 0 or 1) the only element is 1, which the default generator 1 already
    // covers.
    if (m_nPrime > 2) {
        // About one element in four or more generates the group; the walk
        // after the random tries finds one whatever the seed.
        const std::vector<uint64_t> factors = PrimeFactors(m_nPrime - 1);
        m_nGenerator = 0;
        for (int tries = 0; tries < 64 && m_nGenerator == 0; ++tries) {
            // Candidates lie in 2..prime−1.
            const uint64_t candidate = 2 + NextRandom(state) % (m_nPrime - 2);
            if (IsGenerator(candidate, m_nPrime, factors))
                m_nGenerator = candidate;
        }
        for (uint64_t g = 2; m_nGenerator == 0; ++g)
            if (IsGenerator(g, m_nPrime, factors))
                m_nGenerator = g;
    }
    // Any of 1..prime−1, so a pass may start on a value that is skipped.
    m_nFirst = 1 + NextRandom(state) % (m_nPrime - 1);
    Restart();
}

void ProbeOrder::Restart()
{
    m_nCurrent = m_nFirst;
    m_nLeft = m_nSize;
}

bool ProbeOrder::Next(uint64_t& index)
{
    // With size 5, prime 7, generator 3 and first 1, the values 1, 3, 2, 6, 4, 5 give the indices
    // 0, 2, 1, 3, 4, with 6 skipped. The walk returns to its start after prime − 1 steps, so each
    // index turns up once per pass.
    while (m_nLeft > 0) {
        // The elements 1..prime-1 stand for the indices 0..prime-2.
        const uint64_t value = m_nCurrent;
        m_nCurrent = MulMod(m_nCurrent, m_nGenerator, m_nPrime);
        if (value - 1 < m_nSize) {
            index = value - 1;
            --m_nLeft;
            return true;
        }
    }
    return false;
}

uint64_t ProbeOrder::RandomSeed()
{
    std::random_device device;
    // Two draws fill the upper and lower halves of the seed.
    return (uint64_t {device()} << 32) ^ device();
}
