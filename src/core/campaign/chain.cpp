#include "core/campaign/chain.h"

#include "core/sim/sample.h"
#include "core/sim/sample_loop.h"
#include "core/sim/simulation_state.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include <immintrin.h>

// The vector helpers below are inlined into their callers and never cross a call boundary, so
// the note that passing them would change the calling convention does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace terna::campaign {

namespace {

// Four lanes of a value: the compiler's vector types, each operation applied lane by lane with
// the same rounding as on one value, so a lane is one chain's arithmetic, no more.
typedef std::uint32_t V4u __attribute__((vector_size(16)));
typedef std::int32_t V4i __attribute__((vector_size(16)));
typedef double V4d __attribute__((vector_size(32)));
typedef std::int64_t V4l __attribute__((vector_size(32)));

constexpr int kGroups = kLanes / 4;
static_assert(kLanes % 8 == 0);

struct Lanes {
    V4u s0[kGroups], s1[kGroups], s2[kGroups], s3[kGroups]; // xoshiro128+ of each chain
    V4d ampiezza[kGroups], somma[kGroups], lineare[kGroups];
};

// Each lane's next draw less one half: UniformSource::nextBits() and nextCentred(), four lanes at once.
__attribute__((always_inline)) inline V4d centred(V4u &s0, V4u &s1, V4u &s2, V4u &s3)
{
    const V4u result = s0 + s3;
    const V4u t = s1 << 9;
    s2 ^= s0;
    s3 ^= s1;
    s1 ^= s2;
    s0 ^= s3;
    s2 ^= t;
    s3 = (s3 << 11) | (s3 >> 21);
    const V4i centredBits = V4i(result >> 8) - 0x800000;
    return __builtin_convertvector(centredBits, V4d) * 0x1.0p-24;
}

// One block of samples for every lane: campione, coincidenza and updatedSum as the live step
// computes them, and the linear sum from the same two inputs. The coincidence is 1.0 where the
// inputs' signs (input > 0) agree and +0.0 where they differ, as coincidenza gives it, built
// from the comparison masks so that no lane leaves the vector registers.
template <bool linear, int groups>
__attribute__((always_inline)) inline void block(Lanes &lanes, double lunghezza)
{
    Lanes x = lanes;
    const V4l one = {0x3FF0000000000000ll, 0x3FF0000000000000ll, 0x3FF0000000000000ll, 0x3FF0000000000000ll};
    for (int i = 0; i < kSamplesPerBlock; ++i) {
        for (int g = 0; g < groups; ++g) {
            const V4d disturbo1 = centred(x.s0[g], x.s1[g], x.s2[g], x.s3[g]);
            const V4d disturbo2 = centred(x.s0[g], x.s1[g], x.s2[g], x.s3[g]);
            const V4d segnale = centred(x.s0[g], x.s1[g], x.s2[g], x.s3[g]);
            const V4d ingressoA = segnale * x.ampiezza[g] + disturbo1;
            const V4d ingressoB = segnale * x.ampiezza[g] + disturbo2;
            const V4l agree = ~((ingressoA > 0) ^ (ingressoB > 0));
            const V4d c = V4d(agree & one);
            x.somma[g] = (c + x.somma[g]) - x.somma[g] / lunghezza;
            if constexpr (linear)
                x.lineare[g] = (ingressoA * ingressoB + x.lineare[g]) - x.lineare[g] / lunghezza;
        }
    }
    lanes = x;
}

template <bool linear>
__attribute__((always_inline)) inline void blockOf(Lanes &lanes, double lunghezza, int groups)
{
    switch (groups) {
    case 1:
        return block<linear, 1>(lanes, lunghezza);
    case 2:
        return block<linear, 2>(lanes, lunghezza);
    case 3:
        return block<linear, 3>(lanes, lunghezza);
    default:
        return block<linear, kGroups>(lanes, lunghezza);
    }
}

// The same block with AVX2 instructions written out, eight lanes to one integer register: the
// compiler's vector types convert the draws through memory, these convert them in registers. Each
// instruction rounds each lane as the scalar operation does: _mm256_cvtepi32_pd is exact, the
// comparison is the ordered "greater than" of input > 0, and the andnot of the mismatch with the
// bits of 1.0 gives 1.0 or +0.0.
__attribute__((target("avx2"))) inline void drawEight(__m256i &s0, __m256i &s1, __m256i &s2, __m256i &s3,
                                                      __m256d &low, __m256d &high)
{
    const __m256i result = _mm256_add_epi32(s0, s3);
    const __m256i t = _mm256_slli_epi32(s1, 9);
    s2 = _mm256_xor_si256(s2, s0);
    s3 = _mm256_xor_si256(s3, s1);
    s1 = _mm256_xor_si256(s1, s2);
    s0 = _mm256_xor_si256(s0, s3);
    s2 = _mm256_xor_si256(s2, t);
    s3 = _mm256_or_si256(_mm256_slli_epi32(s3, 11), _mm256_srli_epi32(s3, 21));
    const __m256i centredBits = _mm256_sub_epi32(_mm256_srli_epi32(result, 8), _mm256_set1_epi32(0x800000));
    const __m256d scale = _mm256_set1_pd(0x1.0p-24);
    low = _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(centredBits)), scale);
    high = _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(centredBits, 1)), scale);
}

template <bool linear>
__attribute__((target("avx2"))) void blockAvx2(Lanes &lanes, double lunghezza, int groups)
{
    const __m256d zero = _mm256_setzero_pd();
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d length = _mm256_set1_pd(lunghezza);
    // Eight lanes at a time: groups 2p and 2p + 1 of four.
    for (int p = 0; 2 * p < groups; ++p) {
        const int g = 2 * p;
        __m256i s0 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(&lanes.s0[g]));
        __m256i s1 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(&lanes.s1[g]));
        __m256i s2 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(&lanes.s2[g]));
        __m256i s3 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(&lanes.s3[g]));
        __m256d ampiezza[2], somma[2], lineare[2];
        for (int h = 0; h < 2; ++h) {
            std::memcpy(&ampiezza[h], &lanes.ampiezza[g + h], sizeof(__m256d));
            std::memcpy(&somma[h], &lanes.somma[g + h], sizeof(__m256d));
            std::memcpy(&lineare[h], &lanes.lineare[g + h], sizeof(__m256d));
        }
        for (int i = 0; i < kSamplesPerBlock; ++i) {
            __m256d disturbo1[2], disturbo2[2], segnale[2];
            drawEight(s0, s1, s2, s3, disturbo1[0], disturbo1[1]);
            drawEight(s0, s1, s2, s3, disturbo2[0], disturbo2[1]);
            drawEight(s0, s1, s2, s3, segnale[0], segnale[1]);
            for (int h = 0; h < 2; ++h) {
                const __m256d ingressoA = _mm256_add_pd(_mm256_mul_pd(segnale[h], ampiezza[h]), disturbo1[h]);
                const __m256d ingressoB = _mm256_add_pd(_mm256_mul_pd(segnale[h], ampiezza[h]), disturbo2[h]);
                const __m256d differ = _mm256_xor_pd(_mm256_cmp_pd(ingressoA, zero, _CMP_GT_OQ),
                                                     _mm256_cmp_pd(ingressoB, zero, _CMP_GT_OQ));
                const __m256d c = _mm256_andnot_pd(differ, one);
                somma[h] = _mm256_sub_pd(_mm256_add_pd(c, somma[h]), _mm256_div_pd(somma[h], length));
                if constexpr (linear)
                    lineare[h] = _mm256_sub_pd(_mm256_add_pd(_mm256_mul_pd(ingressoA, ingressoB), lineare[h]),
                                               _mm256_div_pd(lineare[h], length));
            }
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(&lanes.s0[g]), s0);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(&lanes.s1[g]), s1);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(&lanes.s2[g]), s2);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(&lanes.s3[g]), s3);
        for (int h = 0; h < 2; ++h) {
            std::memcpy(&lanes.somma[g + h], &somma[h], sizeof(__m256d));
            std::memcpy(&lanes.lineare[g + h], &lineare[h], sizeof(__m256d));
        }
    }
}

// The processor's AVX2, asked once; the values are the same either way.
const bool kHasAvx2 = __builtin_cpu_supports("avx2");
std::atomic<bool> g_baselineOnly{false};

bool avx2() { return kHasAvx2 && !g_baselineOnly.load(std::memory_order_relaxed); }

void blockOneBit(Lanes &lanes, double lunghezza, int groups)
{
    if (avx2())
        blockAvx2<false>(lanes, lunghezza, groups);
    else
        blockOf<false>(lanes, lunghezza, groups);
}

void blockLinear(Lanes &lanes, double lunghezza, int groups)
{
    if (avx2())
        blockAvx2<true>(lanes, lunghezza, groups);
    else
        blockOf<true>(lanes, lunghezza, groups);
}

void countStep(ChainCounts &counts, double somma, double lineare, const ChainRule &rule)
{
    const double lunghezza = rule.lunghezza;
    // As the live step compares them: twice (media - 0.5), strictly above the threshold.
    const double uscita = somma / lunghezza - 0.5;
    const double uscitaLin = lineare / lunghezza;
    ++counts.steps;
    for (std::size_t t = 0; t < rule.soglie.size(); ++t) {
        counts.above[t] += 2 * uscita > rule.soglie[t];
        if (rule.linear)
            counts.aboveLin[t] += uscitaLin > rule.soglieLin[t];
    }
}

} // namespace

bool useBaselineLoop(bool baseline)
{
    g_baselineOnly.store(baseline);
    return kHasAvx2;
}

int runChains(std::span<ChainState> chains, std::span<const double> ampiezze, std::span<ChainCounts> counts,
              const ChainRule &rule, int steps, std::stop_token stop)
{
    const int n = int(std::min<std::size_t>(chains.size(), kLanes));
    std::array<UniformSource, kLanes> sources;
    Lanes lanes{};
    for (int j = 0; j < kLanes; ++j) {
        sources[std::size_t(j)] = j < n ? chains[std::size_t(j)].source : UniformSource(std::uint64_t(j));
        const int g = j / 4, k = j % 4;
        lanes.ampiezza[g][k] = j < n ? ampiezze[std::size_t(j)] : 0.0;
        lanes.somma[g][k] = j < n ? chains[std::size_t(j)].somma : 0.0;
        lanes.lineare[g][k] = j < n ? chains[std::size_t(j)].lineare : 0.0;
    }

    int done = 0;
    for (; done < steps && !stop.stop_requested(); ++done) {
        for (int j = 0; j < kLanes; ++j) {
            UniformSource &u = sources[std::size_t(j)];
            // Re-seeded as a seeded live run is, from the chain's own clock of steps.
            if (j < n)
                u.reseed(float((chains[std::size_t(j)].stepsDone + done) % kClockPeriod));
            const auto state = u.state();
            const int g = j / 4, k = j % 4;
            lanes.s0[g][k] = state.s[0];
            lanes.s1[g][k] = state.s[1];
            lanes.s2[g][k] = state.s[2];
            lanes.s3[g][k] = state.s[3];
        }
        const int groups = (n + 3) / 4;
        if (rule.linear)
            blockLinear(lanes, rule.lunghezza, groups);
        else
            blockOneBit(lanes, rule.lunghezza, groups);
        for (int j = 0; j < kLanes; ++j) {
            UniformSource &u = sources[std::size_t(j)];
            const int g = j / 4, k = j % 4;
            u = UniformSource::fromState(
                {{lanes.s0[g][k], lanes.s1[g][k], lanes.s2[g][k], lanes.s3[g][k]}, u.state().reseeds});
            if (j < n && chains[std::size_t(j)].stepsDone + done >= rule.warmUp)
                countStep(counts[std::size_t(j)], lanes.somma[g][k], lanes.lineare[g][k], rule);
        }
    }
    for (int j = 0; j < n; ++j) {
        ChainState &chain = chains[std::size_t(j)];
        const int g = j / 4, k = j % 4;
        chain.source = sources[std::size_t(j)];
        chain.somma = lanes.somma[g][k];
        chain.lineare = lanes.lineare[g][k];
        chain.stepsDone += done;
    }
    return done;
}

int runLoneChain(ChainState &chain, double ampiezza, ChainCounts &counts, const ChainRule &rule, int steps)
{
    SimulationState s;
    s.lunghezza = rule.lunghezza;
    s.ampiezza = ampiezza;
    s.somma18 = chain.somma;
    double lineare = chain.lineare;
    const double lunghezza = s.lunghezza;
    for (int done = 0; done < steps; ++done) {
        chain.source.reseed(float((chain.stepsDone + done) % kClockPeriod));
        for (int i = 0; i < kSamplesPerBlock; ++i) {
            campione(s, chain.source);
            s.somma18 = updatedSum(coincidenza(s.ingresso18a, s.ingresso18b), s.somma18, lunghezza);
            if (rule.linear)
                lineare = updatedSum(s.ingresso18a * s.ingresso18b, lineare, lunghezza);
        }
        if (chain.stepsDone + done >= rule.warmUp)
            countStep(counts, s.somma18, lineare, rule);
    }
    chain.somma = s.somma18;
    chain.lineare = lineare;
    chain.stepsDone += steps;
    return steps;
}

} // namespace terna::campaign
