// The kernel for processors with AVX-512 (F, DQ and VL): sixteen lanes to one integer register,
// two such groups interleaved. This file alone is built with those flags, and only its blocks run
// their instructions, after the table has asked the processor. So it defines nothing that another
// file also defines (no inline function of a header used here: gaussian_draw.h's are each file's
// own), which would let the linker keep this file's copy for every caller.

#include "core/campaign/chain_kernels.h"

#include "core/campaign/gaussian_draw.h"
#include "core/sim/sample_loop.h"

// GCC 12's AVX-512 intrinsics start their unused results from a deliberately undefined value, and
// its own warning then takes them for a read of an uninitialised variable.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <immintrin.h>

namespace terna::campaign::kernel {

namespace {

static_assert(kLanes % 16 == 0 && kLanes <= 32);

// Each lane's next draw less one half, UniformSource::nextBits() and nextCentred() of sixteen
// lanes at once, converted in registers: _mm512_cvtepi32_pd is exact and the scaling by 2^-24 too.
// With halves == 1 only the low eight lanes are converted: their generators' words are the same
// whatever the high lanes hold.
template <int halves>
__attribute__((always_inline)) inline void draw(__m512i &s0, __m512i &s1, __m512i &s2, __m512i &s3, __m512d *value)
{
    const __m512i result = _mm512_add_epi32(s0, s3);
    const __m512i t = _mm512_slli_epi32(s1, 9);
    s2 = _mm512_xor_si512(s2, s0);
    s3 = _mm512_xor_si512(s3, s1);
    s1 = _mm512_xor_si512(s1, s2);
    s0 = _mm512_xor_si512(s0, s3);
    s2 = _mm512_xor_si512(s2, t);
    s3 = _mm512_rol_epi32(s3, 11);
    const __m512i centredBits = _mm512_sub_epi32(_mm512_srli_epi32(result, 8), _mm512_set1_epi32(0x800000));
    const __m512d scale = _mm512_set1_pd(0x1.0p-24);
    value[0] = _mm512_mul_pd(_mm512_cvtepi32_pd(_mm512_castsi512_si256(centredBits)), scale);
    if constexpr (halves == 2)
        value[1] = _mm512_mul_pd(_mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(centredBits, 1)), scale);
}

// One group: the generators of sixteen lanes, and the sums of the halves (eight doubles each)
// that hold a chain.
template <int halves>
struct Group {
    __m512i s0, s1, s2, s3;
    __m512d ampiezza[halves], somma[halves], linear[halves];
};

template <int halves>
__attribute__((always_inline)) inline Group<halves> load(const ChainLanes &lanes, int g)
{
    Group<halves> x;
    x.s0 = _mm512_load_si512(&lanes.s0[g]);
    x.s1 = _mm512_load_si512(&lanes.s1[g]);
    x.s2 = _mm512_load_si512(&lanes.s2[g]);
    x.s3 = _mm512_load_si512(&lanes.s3[g]);
    for (int h = 0; h < halves; ++h) {
        x.ampiezza[h] = _mm512_load_pd(&lanes.ampiezza[g + 8 * h]);
        x.somma[h] = _mm512_load_pd(&lanes.somma[g + 8 * h]);
        x.linear[h] = _mm512_load_pd(&lanes.linear[g + 8 * h]);
    }
    return x;
}

template <int halves>
__attribute__((always_inline)) inline void store(ChainLanes &lanes, int g, const Group<halves> &x)
{
    _mm512_store_si512(&lanes.s0[g], x.s0);
    _mm512_store_si512(&lanes.s1[g], x.s1);
    _mm512_store_si512(&lanes.s2[g], x.s2);
    _mm512_store_si512(&lanes.s3[g], x.s3);
    for (int h = 0; h < halves; ++h) {
        _mm512_store_pd(&lanes.somma[g + 8 * h], x.somma[h]);
        _mm512_store_pd(&lanes.linear[g + 8 * h], x.linear[h]);
    }
}

// One sample of one group. Each instruction rounds each lane as the scalar operation does: the
// comparison is the ordered "greater than" of input > 0, and the mask of agreeing signs selects
// 1.0 or +0.0, as coincidenza gives it.
template <bool withLinear, int halves>
__attribute__((always_inline)) inline void sample(Group<halves> &x, __m512d lengths)
{
    const __m512d zero = _mm512_setzero_pd();
    const __m512d one = _mm512_set1_pd(1.0);
    __m512d disturbo1[2], disturbo2[2], segnale[2];
    draw<halves>(x.s0, x.s1, x.s2, x.s3, disturbo1);
    draw<halves>(x.s0, x.s1, x.s2, x.s3, disturbo2);
    draw<halves>(x.s0, x.s1, x.s2, x.s3, segnale);
    for (int h = 0; h < halves; ++h) {
        const __m512d ingressoA = _mm512_add_pd(_mm512_mul_pd(segnale[h], x.ampiezza[h]), disturbo1[h]);
        const __m512d ingressoB = _mm512_add_pd(_mm512_mul_pd(segnale[h], x.ampiezza[h]), disturbo2[h]);
        const __mmask8 agree = _kxnor_mask8(_mm512_cmp_pd_mask(ingressoA, zero, _CMP_GT_OQ),
                                            _mm512_cmp_pd_mask(ingressoB, zero, _CMP_GT_OQ));
        const __m512d c = _mm512_maskz_mov_pd(agree, one);
        x.somma[h] = _mm512_sub_pd(_mm512_add_pd(c, x.somma[h]), _mm512_div_pd(x.somma[h], lengths));
        if constexpr (withLinear)
            x.linear[h] = _mm512_sub_pd(_mm512_add_pd(_mm512_mul_pd(ingressoA, ingressoB), x.linear[h]),
                                        _mm512_div_pd(x.linear[h], lengths));
    }
}

// The sums' recurrence is a chain through a division, but one group's sixteen chains already
// hide its latency: what bounds the loop is how fast its vector instructions issue. The second
// group, when there is one, runs in the same loop so that its instructions fill the slots the
// first leaves.
template <bool withLinear, int groups, int halves>
void block(ChainLanes &lanes, double length)
{
    const __m512d lengths = _mm512_set1_pd(length);
    Group<halves> a = load<halves>(lanes, 0);
    if constexpr (groups == 2) {
        Group<halves> b = load<halves>(lanes, 16);
        for (int i = 0; i < kSamplesPerBlock; ++i) {
            sample<withLinear>(a, lengths);
            sample<withLinear>(b, lengths);
        }
        store(lanes, 16, b);
    } else {
        for (int i = 0; i < kSamplesPerBlock; ++i)
            sample<withLinear>(a, lengths);
    }
    store(lanes, 0, a);
}

// Only the lanes that hold a chain, in eights: one half of one group, one group, or two.
template <bool withLinear>
void run(ChainLanes &lanes, double length, int chains)
{
    if (chains <= 8)
        block<withLinear, 1, 1>(lanes, length);
    else if (chains <= 16 || kLanes == 16)
        block<withLinear, 1, 2>(lanes, length);
    else
        block<withLinear, kLanes / 16, 2>(lanes, length);
}

// Gaussian inputs: the normals and inputs of sixteen lanes in one register of floats
// (gaussian_draw.h in the compiler's vector types, which these flags turn into AVX-512
// instructions), as runLoneChain computes them; the coincidences select 1.0 or +0.0 for each half
// of eight doubles from the mask of agreeing signs, and the products of the two floats are exact in
// double. Two groups of sixteen run in one loop where the chains fill both, as in the uniform
// block: the transform's instructions, not the divisions, bound it.
using G16 = gaussian::Lanes<16>;

// One group of sixteen lanes: their generators, the scale of their common part, and the sums of
// the halves of eight doubles.
struct GaussianGroup {
    G16::U s0, s1, s2, s3;
    G16::F common;
    __m512d somma[2], linear[2];
};

__attribute__((always_inline)) inline GaussianGroup loadGaussian(const ChainLanes &lanes, int g)
{
    GaussianGroup x;
    x.s0 = G16::U(_mm512_load_si512(&lanes.s0[g]));
    x.s1 = G16::U(_mm512_load_si512(&lanes.s1[g]));
    x.s2 = G16::U(_mm512_load_si512(&lanes.s2[g]));
    x.s3 = G16::U(_mm512_load_si512(&lanes.s3[g]));
    for (int j = 0; j < 16; ++j)
        x.common[j] = gaussian::commonScale(lanes.ampiezza[g + j]);
    for (int h = 0; h < 2; ++h) {
        x.somma[h] = _mm512_load_pd(&lanes.somma[g + 8 * h]);
        x.linear[h] = _mm512_load_pd(&lanes.linear[g + 8 * h]);
    }
    return x;
}

__attribute__((always_inline)) inline void storeGaussian(ChainLanes &lanes, int g, const GaussianGroup &x)
{
    _mm512_store_si512(&lanes.s0[g], __m512i(x.s0));
    _mm512_store_si512(&lanes.s1[g], __m512i(x.s1));
    _mm512_store_si512(&lanes.s2[g], __m512i(x.s2));
    _mm512_store_si512(&lanes.s3[g], __m512i(x.s3));
    for (int h = 0; h < 2; ++h) {
        _mm512_store_pd(&lanes.somma[g + 8 * h], x.somma[h]);
        _mm512_store_pd(&lanes.linear[g + 8 * h], x.linear[h]);
    }
}

template <bool withLinear>
__attribute__((always_inline)) inline void gaussianSample(GaussianGroup &x, __m512d lengths)
{
    const __m512 zero = _mm512_setzero_ps();
    const __m512d one = _mm512_set1_pd(1.0);
    const auto root = [](G16::F w) { return G16::F(_mm512_sqrt_ps(__m512(w))); };
    const auto half = [](__m512 v, int h) {
        return _mm512_cvtps_pd(h == 0 ? _mm512_castps512_ps256(v) : _mm512_extractf32x8_ps(v, 1));
    };
    const G16::U a = gaussian::nextBits(x.s0, x.s1, x.s2, x.s3);
    const G16::U b = gaussian::nextBits(x.s0, x.s1, x.s2, x.s3);
    G16::F first, second, inputA, inputB;
    gaussian::normalPair<G16::U, G16::I, G16::F>(a, b, first, second, root);
    gaussian::inputs(first, second, x.common, inputA, inputB);
    const __m512 ingressoA = __m512(inputA), ingressoB = __m512(inputB);
    // The ordered "greater than" of input > 0 in both, agreeing or not.
    const __mmask16 agree =
        _kxnor_mask16(_mm512_cmp_ps_mask(ingressoA, zero, _CMP_GT_OQ), _mm512_cmp_ps_mask(ingressoB, zero, _CMP_GT_OQ));
    for (int h = 0; h < 2; ++h) {
        const __m512d c = _mm512_maskz_mov_pd(__mmask8(agree >> (8 * h)), one);
        x.somma[h] = _mm512_sub_pd(_mm512_add_pd(c, x.somma[h]), _mm512_div_pd(x.somma[h], lengths));
        if constexpr (withLinear)
            x.linear[h] = _mm512_sub_pd(_mm512_add_pd(_mm512_mul_pd(half(ingressoA, h), half(ingressoB, h)), x.linear[h]),
                                        _mm512_div_pd(x.linear[h], lengths));
    }
}

template <bool withLinear>
void runGaussian(ChainLanes &lanes, double length, int chains)
{
    const __m512d lengths = _mm512_set1_pd(length);
    GaussianGroup a = loadGaussian(lanes, 0);
    if (chains > 16 && kLanes >= 32) {
        GaussianGroup b = loadGaussian(lanes, 16);
        for (int i = 0; i < kSamplesPerBlock; ++i) {
            gaussianSample<withLinear>(a, lengths);
            gaussianSample<withLinear>(b, lengths);
        }
        storeGaussian(lanes, 16, b);
    } else {
        for (int i = 0; i < kSamplesPerBlock; ++i)
            gaussianSample<withLinear>(a, lengths);
    }
    storeGaussian(lanes, 0, a);
}

} // namespace

void avx512OneBit(ChainLanes &lanes, double length, int chains) { run<false>(lanes, length, chains); }

void avx512Linear(ChainLanes &lanes, double length, int chains) { run<true>(lanes, length, chains); }

void avx512GaussianOneBit(ChainLanes &lanes, double length, int chains) { runGaussian<false>(lanes, length, chains); }

void avx512GaussianLinear(ChainLanes &lanes, double length, int chains) { runGaussian<true>(lanes, length, chains); }

} // namespace terna::campaign::kernel
