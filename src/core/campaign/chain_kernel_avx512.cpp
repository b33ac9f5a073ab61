// The kernel for processors with AVX-512 (F, DQ and VL): sixteen lanes to one integer register,
// two such groups interleaved. This file alone is built with those flags, and only its blocks run
// their instructions, after the table has asked the processor. So it defines nothing that another
// file also defines (no inline function of a header used here), which would let the linker keep
// this file's copy for every caller.

#include "core/campaign/chain_kernels.h"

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

} // namespace

void avx512OneBit(ChainLanes &lanes, double length, int chains) { run<false>(lanes, length, chains); }

void avx512Linear(ChainLanes &lanes, double length, int chains) { run<true>(lanes, length, chains); }

} // namespace terna::campaign::kernel
