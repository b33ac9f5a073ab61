#pragma once

#include <array>
#include <bit>
#include <cstdint>

namespace terna {

// Uniform single-precision numbers in [0, 1) from xoshiro128+ (Blackman and Vigna), a small
// value type the sample loop keeps in registers.
//
// A re-seed mixes the seed into the current state instead of replacing it. The clock that seeds
// every step moves in steps of 1/256 s or coarser, so a replacing re-seed would replay the same
// samples for many steps in a row; mixing never replays, even for the same seed.
class UniformSource {
public:
    explicit UniformSource(std::uint64_t seed = 0x5EED5EED5EED5EEDull) { setState(seed); }

    float next() { return toUnit(nextBits()); }

    // next() - 0.5 in double precision, computed from the draw's integer so that it costs no
    // rounding to single and back; the value is the same, since every draw is a multiple of 2^-24.
    double nextCentred() { return double(std::int32_t(nextBits() >> 8) - 0x800000) * 0x1.0p-24; }

    std::uint32_t nextBits()
    {
        const std::uint32_t result = m_s[0] + m_s[3];
        const std::uint32_t t = m_s[1] << 9;
        m_s[2] ^= m_s[0];
        m_s[3] ^= m_s[1];
        m_s[1] ^= m_s[2];
        m_s[0] ^= m_s[3];
        m_s[2] ^= t;
        m_s[3] = std::rotl(m_s[3], 11);
        return result;
    }

    void reseed(float seed)
    {
        ++m_reseeds;
        const std::uint64_t a = splitMix(std::uint64_t(std::bit_cast<std::uint32_t>(seed)) ^ (m_reseeds << 32));
        const std::uint64_t b = splitMix(a);
        m_s[0] ^= std::uint32_t(a);
        m_s[1] ^= std::uint32_t(a >> 32);
        m_s[2] ^= std::uint32_t(b);
        m_s[3] ^= std::uint32_t(b >> 32);
        if ((m_s[0] | m_s[1] | m_s[2] | m_s[3]) == 0)
            m_s[0] = 1; // the one state xoshiro cannot leave
    }

    // The top 24 bits as a fraction: every float in [0, 1 - 2^-24], never 1.
    static constexpr float toUnit(std::uint32_t bits) { return float(bits >> 8) * 0x1.0p-24f; }

    // The whole state, so that a loop drawing for several sources at once can keep theirs side
    // by side and hand each back unchanged.
    struct State {
        std::array<std::uint32_t, 4> s;
        std::uint64_t reseeds;
    };
    State state() const { return {m_s, m_reseeds}; }
    static UniformSource fromState(const State &state)
    {
        UniformSource source;
        source.m_s = state.s;
        source.m_reseeds = state.reseeds;
        return source;
    }

    friend bool operator==(const UniformSource &, const UniformSource &) = default;

    // SplitMix64's output function, which spreads any 64-bit seed over the whole state.
    static constexpr std::uint64_t splitMix(std::uint64_t x)
    {
        x += 0x9E3779B97F4A7C15ull;
        x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
        x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
        return x ^ (x >> 31);
    }

private:
    void setState(std::uint64_t seed)
    {
        const std::uint64_t a = splitMix(seed);
        const std::uint64_t b = splitMix(a);
        m_s = {std::uint32_t(a), std::uint32_t(a >> 32), std::uint32_t(b), std::uint32_t(b >> 32)};
    }

    std::array<std::uint32_t, 4> m_s{};
    std::uint64_t m_reseeds = 0;
};

} // namespace terna
