// The campaign's arithmetic in the compiler's vector types: groups of four lanes, two or four in
// a loop.

#include "same_arithmetic.h"

#include <cstring>

// The vector helpers below are inlined and never cross a call boundary.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace same_arithmetic {

namespace {

// The integer types hold four 32-bit lanes in 16 bytes and the floating ones four 64-bit lanes in
// 32, so a group is four lanes in either and V4l can mask V4d lane by lane.
typedef std::uint32_t V4u __attribute__((vector_size(16)));
typedef std::int32_t V4i __attribute__((vector_size(16)));
typedef double V4d __attribute__((vector_size(32)));
typedef std::int64_t V4l __attribute__((vector_size(32)));

struct Group {
    V4u s0, s1, s2, s3;
    V4d ampiezza, somma;
};

__attribute__((always_inline)) inline V4d draw(Group &x)
{
    const V4u result = x.s0 + x.s3;
    const V4u t = x.s1 << 9;
    x.s2 ^= x.s0;
    x.s3 ^= x.s1;
    x.s1 ^= x.s2;
    x.s0 ^= x.s3;
    x.s2 ^= t;
    x.s3 = (x.s3 << 11) | (x.s3 >> 21);
    // The cast to signed comes before the subtraction, since an unsigned lane below 0x800000 would
    // wrap to a huge value instead of going negative.
    return __builtin_convertvector(V4i(result >> 8) - 0x800000, V4d) * 0x1.0p-24;
}

template <int groups>
void run(Lanes &lanes, double length, long samples)
{
    Group x[groups];
    for (int g = 0; g < groups; ++g) {
        // Copying by memcpy asks no alignment of the arrays beyond that of their elements, and
        // lets the vectors be filled without pointer casts.
        std::memcpy(&x[g].s0, &lanes.s0[4 * g], sizeof x[g].s0);
        std::memcpy(&x[g].s1, &lanes.s1[4 * g], sizeof x[g].s1);
        std::memcpy(&x[g].s2, &lanes.s2[4 * g], sizeof x[g].s2);
        std::memcpy(&x[g].s3, &lanes.s3[4 * g], sizeof x[g].s3);
        std::memcpy(&x[g].ampiezza, &lanes.ampiezza[4 * g], sizeof x[g].ampiezza);
        std::memcpy(&x[g].somma, &lanes.somma[4 * g], sizeof x[g].somma);
    }
    // The bit pattern of the double 1.0 in each lane, so that a mask of all ones yields 1.0 and a
    // mask of zeros 0.0.
    const V4l one = {0x3FF0000000000000ll, 0x3FF0000000000000ll, 0x3FF0000000000000ll, 0x3FF0000000000000ll};
    for (long i = 0; i < samples; ++i) {
        for (int g = 0; g < groups; ++g) {
            const V4d d1 = draw(x[g]);
            const V4d d2 = draw(x[g]);
            const V4d s = draw(x[g]);
            const V4d a = s * x[g].ampiezza + d1;
            const V4d b = s * x[g].ampiezza + d2;
            // A vector comparison gives -1 or 0 in each lane; inverting the exclusive-or leaves
            // all ones where the two agree. The cast to V4d keeps the bits and does not convert
            // the number.
            const V4d c = V4d(~((a > 0) ^ (b > 0)) & one);
            x[g].somma = (c + x[g].somma) - x[g].somma / length;
        }
    }
    for (int g = 0; g < groups; ++g) {
        std::memcpy(&lanes.s0[4 * g], &x[g].s0, sizeof x[g].s0);
        std::memcpy(&lanes.s1[4 * g], &x[g].s1, sizeof x[g].s1);
        std::memcpy(&lanes.s2[4 * g], &x[g].s2, sizeof x[g].s2);
        std::memcpy(&lanes.s3[4 * g], &x[g].s3, sizeof x[g].s3);
        std::memcpy(&lanes.somma[4 * g], &x[g].somma, sizeof x[g].somma);
    }
}

} // namespace

void portable(Lanes &lanes, double length, int count, long samples)
{
    // Four groups cover lanes 0 to 15; a count other than these three runs nothing.
    if (count == 4)
        run<1>(lanes, length, samples);
    else if (count == 8)
        run<2>(lanes, length, samples);
    else if (count == 16)
        run<4>(lanes, length, samples);
}

} // namespace same_arithmetic
