// The campaign's arithmetic in AVX-512 (F and DQ): groups of sixteen lanes, one or two in a loop.

#include "same_arithmetic.h"

// GCC 12's AVX-512 intrinsics start their unused results from a deliberately undefined value.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <immintrin.h>

namespace same_arithmetic {

namespace {

// Sixteen lanes held in registers: a state word of all sixteen fills one 512-bit vector, and the
// doubles take two, lanes 0 to 7 in half 0 and 8 to 15 in half 1.
struct Group {
    __m512i s0, s1, s2, s3;
    __m512d ampiezza[2], somma[2];
};

__attribute__((always_inline)) inline void draw(Group &x, __m512d *value)
{
    // Read before the update, like t: the output belongs to the state as it stood on entry.
    const __m512i result = _mm512_add_epi32(x.s0, x.s3);
    const __m512i t = _mm512_slli_epi32(x.s1, 9);
    x.s2 = _mm512_xor_si512(x.s2, x.s0);
    x.s3 = _mm512_xor_si512(x.s3, x.s1);
    x.s1 = _mm512_xor_si512(x.s1, x.s2);
    x.s0 = _mm512_xor_si512(x.s0, x.s3);
    x.s2 = _mm512_xor_si512(x.s2, t);
    x.s3 = _mm512_rol_epi32(x.s3, 11);
    // The subtraction can go below zero, so the conversion to double has to be the signed one; the
    // values run from -0.5 up to just under 0.5 in steps of 2^-24.
    const __m512i centred = _mm512_sub_epi32(_mm512_srli_epi32(result, 8), _mm512_set1_epi32(0x800000));
    value[0] = _mm512_mul_pd(_mm512_cvtepi32_pd(_mm512_castsi512_si256(centred)), _mm512_set1_pd(0x1.0p-24));
    value[1] = _mm512_mul_pd(_mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(centred, 1)), _mm512_set1_pd(0x1.0p-24));
}

__attribute__((always_inline)) inline void sample(Group &x, __m512d length)
{
    __m512d d1[2], d2[2], s[2];
    // The order of the three draws decides which number serves which input, so swapping them
    // changes the results. The third is common to both inputs, scaled by the amplitude.
    draw(x, d1);
    draw(x, d2);
    draw(x, s);
    for (int h = 0; h < 2; ++h) {
        const __m512d a = _mm512_add_pd(_mm512_mul_pd(s[h], x.ampiezza[h]), d1[h]);
        const __m512d b = _mm512_add_pd(_mm512_mul_pd(s[h], x.ampiezza[h]), d2[h]);
        // One bit a lane, set where both inputs are above zero or neither is: 1100 against 1010
        // gives 1001. The byte-wide mask operation is what needs DQ.
        const __mmask8 agree = _kxnor_mask8(_mm512_cmp_pd_mask(a, _mm512_setzero_pd(), _CMP_GT_OQ),
                                            _mm512_cmp_pd_mask(b, _mm512_setzero_pd(), _CMP_GT_OQ));
        // Lanes whose bit is clear become 0.0, the others 1.0.
        const __m512d c = _mm512_maskz_mov_pd(agree, _mm512_set1_pd(1.0));
        x.somma[h] = _mm512_sub_pd(_mm512_add_pd(c, x.somma[h]), _mm512_div_pd(x.somma[h], length));
    }
}

template <int groups>
void run(Lanes &lanes, double length, long samples)
{
    Group x[groups];
    for (int g = 0; g < groups; ++g) {
        // These loads fault on an address that is not a multiple of 64, so Lanes must keep its
        // alignment; sixteen words or eight doubles advance by exactly 64 bytes.
        x[g].s0 = _mm512_load_si512(&lanes.s0[16 * g]);
        x[g].s1 = _mm512_load_si512(&lanes.s1[16 * g]);
        x[g].s2 = _mm512_load_si512(&lanes.s2[16 * g]);
        x[g].s3 = _mm512_load_si512(&lanes.s3[16 * g]);
        for (int h = 0; h < 2; ++h) {
            x[g].ampiezza[h] = _mm512_load_pd(&lanes.ampiezza[16 * g + 8 * h]);
            x[g].somma[h] = _mm512_load_pd(&lanes.somma[16 * g + 8 * h]);
        }
    }
    const __m512d l = _mm512_set1_pd(length);
    for (long i = 0; i < samples; ++i) {
        for (int g = 0; g < groups; ++g)
            sample(x[g], l);
    }
    for (int g = 0; g < groups; ++g) {
        _mm512_store_si512(&lanes.s0[16 * g], x[g].s0);
        _mm512_store_si512(&lanes.s1[16 * g], x[g].s1);
        _mm512_store_si512(&lanes.s2[16 * g], x[g].s2);
        _mm512_store_si512(&lanes.s3[16 * g], x[g].s3);
        for (int h = 0; h < 2; ++h)
            _mm512_store_pd(&lanes.somma[16 * g + 8 * h], x[g].somma[h]);
    }
}

} // namespace

void avx512(Lanes &lanes, double length, int count, long samples)
{
    // Two groups reach lane 31, the last that Lanes has room for. With another count the lanes are
    // left as they were.
    if (count == 16)
        run<1>(lanes, length, samples);
    else if (count == 32)
        run<2>(lanes, length, samples);
}

} // namespace same_arithmetic
