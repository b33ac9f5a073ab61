// The campaign's arithmetic in AVX2: groups of eight lanes, one or two in a loop.

#include "same_arithmetic.h"

#include <immintrin.h>

namespace same_arithmetic {

namespace {

// Eight lanes held in registers. One 256-bit vector takes a state word of all eight, but doubles
// are twice as wide, so half 0 holds lanes 0 to 3 and half 1 lanes 4 to 7.
struct Group {
    __m256i s0, s1, s2, s3;
    __m256d ampiezza[2], somma[2];
};

__attribute__((always_inline)) inline void draw(Group &x, __m256d *value)
{
    // The output and t must be taken before the state moves on, and the exclusive-ors below keep
    // their order because later ones read words just changed.
    const __m256i result = _mm256_add_epi32(x.s0, x.s3);
    const __m256i t = _mm256_slli_epi32(x.s1, 9);
    x.s2 = _mm256_xor_si256(x.s2, x.s0);
    x.s3 = _mm256_xor_si256(x.s3, x.s1);
    x.s1 = _mm256_xor_si256(x.s1, x.s2);
    x.s0 = _mm256_xor_si256(x.s0, x.s3);
    x.s2 = _mm256_xor_si256(x.s2, t);
    // AVX2 has no 32-bit rotate, so 11 left and 21 right make one.
    x.s3 = _mm256_or_si256(_mm256_slli_epi32(x.s3, 11), _mm256_srli_epi32(x.s3, 21));
    // The top 24 bits, shifted to straddle zero: a result of 0 gives -8388608 and so -0.5, and
    // 0xFFFFFFFF gives 8388607, just under 0.5. Conversion and scaling are exact in a double.
    const __m256i centred = _mm256_sub_epi32(_mm256_srli_epi32(result, 8), _mm256_set1_epi32(0x800000));
    value[0] = _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(centred)), _mm256_set1_pd(0x1.0p-24));
    value[1] = _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(centred, 1)), _mm256_set1_pd(0x1.0p-24));
}

__attribute__((always_inline)) inline void sample(Group &x, __m256d length)
{
    __m256d d1[2], d2[2], s[2];
    draw(x, d1);
    draw(x, d2);
    draw(x, s);
    for (int h = 0; h < 2; ++h) {
        const __m256d a = _mm256_add_pd(_mm256_mul_pd(s[h], x.ampiezza[h]), d1[h]);
        const __m256d b = _mm256_add_pd(_mm256_mul_pd(s[h], x.ampiezza[h]), d2[h]);
        // The masks differ where just one input is above zero; an input of exactly zero counts as
        // not above.
        const __m256d differ = _mm256_xor_pd(_mm256_cmp_pd(a, _mm256_setzero_pd(), _CMP_GT_OQ),
                                             _mm256_cmp_pd(b, _mm256_setzero_pd(), _CMP_GT_OQ));
        const __m256d c = _mm256_andnot_pd(differ, _mm256_set1_pd(1.0));
        // Both terms read the old sum: with length 100, sum 50 and c 1, the new sum is 51 - 0.5 =
        // 50.5.
        x.somma[h] = _mm256_sub_pd(_mm256_add_pd(c, x.somma[h]), _mm256_div_pd(x.somma[h], length));
    }
}

template <int groups>
void run(Lanes &lanes, double length, long samples)
{
    Group x[groups];
    for (int g = 0; g < groups; ++g) {
        // Aligned loads need 32-byte addresses, which steps of eight words from a 64-byte aligned
        // array give.
        x[g].s0 = _mm256_load_si256(reinterpret_cast<const __m256i *>(&lanes.s0[8 * g]));
        x[g].s1 = _mm256_load_si256(reinterpret_cast<const __m256i *>(&lanes.s1[8 * g]));
        x[g].s2 = _mm256_load_si256(reinterpret_cast<const __m256i *>(&lanes.s2[8 * g]));
        x[g].s3 = _mm256_load_si256(reinterpret_cast<const __m256i *>(&lanes.s3[8 * g]));
        for (int h = 0; h < 2; ++h) {
            x[g].ampiezza[h] = _mm256_load_pd(&lanes.ampiezza[8 * g + 4 * h]);
            x[g].somma[h] = _mm256_load_pd(&lanes.somma[8 * g + 4 * h]);
        }
    }
    const __m256d l = _mm256_set1_pd(length);
    for (long i = 0; i < samples; ++i) {
        for (int g = 0; g < groups; ++g)
            sample(x[g], l);
    }
    for (int g = 0; g < groups; ++g) {
        _mm256_store_si256(reinterpret_cast<__m256i *>(&lanes.s0[8 * g]), x[g].s0);
        _mm256_store_si256(reinterpret_cast<__m256i *>(&lanes.s1[8 * g]), x[g].s1);
        _mm256_store_si256(reinterpret_cast<__m256i *>(&lanes.s2[8 * g]), x[g].s2);
        _mm256_store_si256(reinterpret_cast<__m256i *>(&lanes.s3[8 * g]), x[g].s3);
        // The amplitudes are only read, so they are not stored back.
        for (int h = 0; h < 2; ++h)
            _mm256_store_pd(&lanes.somma[8 * g + 4 * h], x[g].somma[h]);
    }
}

} // namespace

void avx2(Lanes &lanes, double length, int count, long samples)
{
    if (count == 8)
        run<1>(lanes, length, samples);
    else if (count == 16)
        run<2>(lanes, length, samples);
}

} // namespace same_arithmetic
