// The kernel for processors with AVX2, eight lanes to one integer register, two such groups
// interleaved. This file alone is built with -mavx2, and only its blocks run its instructions,
// after the table has asked the processor. So it defines nothing that another file also defines
// (no inline function of a header used here), which would let the linker keep this file's copy
// for every caller.

#include "core/campaign/chain_kernels.h"

#include "core/campaign/gaussian_draw.h"
#include "core/sim/sample_loop.h"

#include <immintrin.h>

namespace terna::campaign::kernel {

namespace {

static_assert(kLanes % 16 == 0);

// Each lane's next two draws less one half, UniformSource::nextBits() and nextCentred() of eight
// lanes at once: the compiler's vector types convert the draws through memory, these convert
// them in registers. _mm256_cvtepi32_pd is exact and the scaling by 2^-24 too.
__attribute__((always_inline)) inline void drawEight(__m256i &s0, __m256i &s1, __m256i &s2, __m256i &s3,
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

// One group: the generators of eight lanes, and the sums of their two halves (four doubles each).
struct Group {
    __m256i s0, s1, s2, s3;
    __m256d ampiezza[2], somma[2], linear[2];
};

__attribute__((always_inline)) inline Group load(const ChainLanes &lanes, int g)
{
    Group x;
    x.s0 = _mm256_load_si256(reinterpret_cast<const __m256i *>(&lanes.s0[g]));
    x.s1 = _mm256_load_si256(reinterpret_cast<const __m256i *>(&lanes.s1[g]));
    x.s2 = _mm256_load_si256(reinterpret_cast<const __m256i *>(&lanes.s2[g]));
    x.s3 = _mm256_load_si256(reinterpret_cast<const __m256i *>(&lanes.s3[g]));
    for (int h = 0; h < 2; ++h) {
        x.ampiezza[h] = _mm256_load_pd(&lanes.ampiezza[g + 4 * h]);
        x.somma[h] = _mm256_load_pd(&lanes.somma[g + 4 * h]);
        x.linear[h] = _mm256_load_pd(&lanes.linear[g + 4 * h]);
    }
    return x;
}

__attribute__((always_inline)) inline void store(ChainLanes &lanes, int g, const Group &x)
{
    _mm256_store_si256(reinterpret_cast<__m256i *>(&lanes.s0[g]), x.s0);
    _mm256_store_si256(reinterpret_cast<__m256i *>(&lanes.s1[g]), x.s1);
    _mm256_store_si256(reinterpret_cast<__m256i *>(&lanes.s2[g]), x.s2);
    _mm256_store_si256(reinterpret_cast<__m256i *>(&lanes.s3[g]), x.s3);
    for (int h = 0; h < 2; ++h) {
        _mm256_store_pd(&lanes.somma[g + 4 * h], x.somma[h]);
        _mm256_store_pd(&lanes.linear[g + 4 * h], x.linear[h]);
    }
}

// One sample of one group. Each instruction rounds each lane as the scalar operation does: the
// comparison is the ordered "greater than" of input > 0, and the andnot of the mismatch with the
// bits of 1.0 gives 1.0 or +0.0, as coincidenza does.
template <bool withLinear>
__attribute__((always_inline)) inline void sample(Group &x, __m256d lengths)
{
    const __m256d zero = _mm256_setzero_pd();
    const __m256d one = _mm256_set1_pd(1.0);
    __m256d disturbo1[2], disturbo2[2], segnale[2];
    drawEight(x.s0, x.s1, x.s2, x.s3, disturbo1[0], disturbo1[1]);
    drawEight(x.s0, x.s1, x.s2, x.s3, disturbo2[0], disturbo2[1]);
    drawEight(x.s0, x.s1, x.s2, x.s3, segnale[0], segnale[1]);
    for (int h = 0; h < 2; ++h) {
        const __m256d ingressoA = _mm256_add_pd(_mm256_mul_pd(segnale[h], x.ampiezza[h]), disturbo1[h]);
        const __m256d ingressoB = _mm256_add_pd(_mm256_mul_pd(segnale[h], x.ampiezza[h]), disturbo2[h]);
        const __m256d differ = _mm256_xor_pd(_mm256_cmp_pd(ingressoA, zero, _CMP_GT_OQ),
                                             _mm256_cmp_pd(ingressoB, zero, _CMP_GT_OQ));
        const __m256d c = _mm256_andnot_pd(differ, one);
        x.somma[h] = _mm256_sub_pd(_mm256_add_pd(c, x.somma[h]), _mm256_div_pd(x.somma[h], lengths));
        if constexpr (withLinear)
            x.linear[h] = _mm256_sub_pd(_mm256_add_pd(_mm256_mul_pd(ingressoA, ingressoB), x.linear[h]),
                                        _mm256_div_pd(x.linear[h], lengths));
    }
}

// Eight lanes at a time from lane g, or sixteen, two groups interleaved in one loop so that the
// second's instructions fill the slots the first leaves: what bounds the loop is how fast its
// instructions issue, not one chain's divisions.
template <bool withLinear, int groups>
void block(ChainLanes &lanes, int g, double length)
{
    const __m256d lengths = _mm256_set1_pd(length);
    Group a = load(lanes, g);
    if constexpr (groups == 2) {
        Group b = load(lanes, g + 8);
        for (int i = 0; i < kSamplesPerBlock; ++i) {
            sample<withLinear>(a, lengths);
            sample<withLinear>(b, lengths);
        }
        store(lanes, g + 8, b);
    } else {
        for (int i = 0; i < kSamplesPerBlock; ++i)
            sample<withLinear>(a, lengths);
    }
    store(lanes, g, a);
}

template <bool withLinear>
void run(ChainLanes &lanes, double length, int chains)
{
    for (int g = 0; g < chains; g += 16) {
        if (chains - g > 8)
            block<withLinear, 2>(lanes, g, length);
        else
            block<withLinear, 1>(lanes, g, length);
    }
}

// Gaussian inputs: the normals and inputs of eight lanes in one register of floats
// (gaussian_draw.h in the compiler's vector types, which -mavx2 turns into these instructions), as
// runLoneChain computes them, the coincidences and products widened to doubles (exactly) four
// lanes at a time for the sums.
using G8 = gaussian::Lanes<8>;

template <bool withLinear>
void runGaussian(ChainLanes &lanes, double length, int chains)
{
    const __m256 zero = _mm256_setzero_ps();
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256d lengths = _mm256_set1_pd(length);
    const auto root = [](G8::F w) { return G8::F(_mm256_sqrt_ps(__m256(w))); };
    const auto half = [](__m256 v, int h) {
        return _mm256_cvtps_pd(h == 0 ? _mm256_castps256_ps128(v) : _mm256_extractf128_ps(v, 1));
    };
    for (int g = 0; g < chains; g += 8) {
        G8::U s0 = G8::U(_mm256_load_si256(reinterpret_cast<const __m256i *>(&lanes.s0[g])));
        G8::U s1 = G8::U(_mm256_load_si256(reinterpret_cast<const __m256i *>(&lanes.s1[g])));
        G8::U s2 = G8::U(_mm256_load_si256(reinterpret_cast<const __m256i *>(&lanes.s2[g])));
        G8::U s3 = G8::U(_mm256_load_si256(reinterpret_cast<const __m256i *>(&lanes.s3[g])));
        G8::F common;
        for (int j = 0; j < 8; ++j)
            common[j] = gaussian::commonScale(lanes.ampiezza[g + j]);
        __m256d somma[2], linear[2];
        for (int h = 0; h < 2; ++h) {
            somma[h] = _mm256_load_pd(&lanes.somma[g + 4 * h]);
            linear[h] = _mm256_load_pd(&lanes.linear[g + 4 * h]);
        }
        for (int i = 0; i < kSamplesPerBlock; ++i) {
            const G8::U a = gaussian::nextBits(s0, s1, s2, s3);
            const G8::U b = gaussian::nextBits(s0, s1, s2, s3);
            G8::F first, second, inputA, inputB;
            gaussian::normalPair<G8::U, G8::I, G8::F>(a, b, first, second, root);
            gaussian::inputs(first, second, common, inputA, inputB);
            const __m256 ingressoA = __m256(inputA), ingressoB = __m256(inputB);
            // The ordered "greater than" of input > 0; the andnot of the mismatch with the bits of
            // 1.0f gives 1.0f or +0.0f.
            const __m256 differ = _mm256_xor_ps(_mm256_cmp_ps(ingressoA, zero, _CMP_GT_OQ),
                                                _mm256_cmp_ps(ingressoB, zero, _CMP_GT_OQ));
            const __m256 c = _mm256_andnot_ps(differ, one);
            for (int h = 0; h < 2; ++h) {
                somma[h] = _mm256_sub_pd(_mm256_add_pd(half(c, h), somma[h]), _mm256_div_pd(somma[h], lengths));
                if constexpr (withLinear)
                    linear[h] = _mm256_sub_pd(_mm256_add_pd(_mm256_mul_pd(half(ingressoA, h), half(ingressoB, h)), linear[h]),
                                               _mm256_div_pd(linear[h], lengths));
            }
        }
        _mm256_store_si256(reinterpret_cast<__m256i *>(&lanes.s0[g]), __m256i(s0));
        _mm256_store_si256(reinterpret_cast<__m256i *>(&lanes.s1[g]), __m256i(s1));
        _mm256_store_si256(reinterpret_cast<__m256i *>(&lanes.s2[g]), __m256i(s2));
        _mm256_store_si256(reinterpret_cast<__m256i *>(&lanes.s3[g]), __m256i(s3));
        for (int h = 0; h < 2; ++h) {
            _mm256_store_pd(&lanes.somma[g + 4 * h], somma[h]);
            _mm256_store_pd(&lanes.linear[g + 4 * h], linear[h]);
        }
    }
}

} // namespace

void avx2OneBit(ChainLanes &lanes, double length, int chains) { run<false>(lanes, length, chains); }

void avx2Linear(ChainLanes &lanes, double length, int chains) { run<true>(lanes, length, chains); }

void avx2GaussianOneBit(ChainLanes &lanes, double length, int chains) { runGaussian<false>(lanes, length, chains); }

void avx2GaussianLinear(ChainLanes &lanes, double length, int chains) { runGaussian<true>(lanes, length, chains); }

} // namespace terna::campaign::kernel
