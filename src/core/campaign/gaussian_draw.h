#pragma once

// Gaussian inputs from the uniform source's draws, by Box and Muller's transform, written once for
// a lane of any width: the scalar reference and every kernel instantiate the same text, so that
// each lane computes, operation for operation, what the reference computes.
//
// Beam 18's inputs are a = s A + n1 and b = s A + n2 with the signal s and the noises n1, n2
// independent normals of variance 1/12. They are drawn through their common part and their
// half-difference, c = s A + (n1 + n2) / 2 and d = (n1 - n2) / 2, independent normals of variances
// (A^2 + 1/2) / 12 and 1/24, with a = c + d and b = c - d: the same joint law of the two inputs,
// and so of everything a correlator computes from them, from one pair of normals (two draws) a
// sample instead of one and a half pairs: what keeps a Gaussian chain within twice the cost of a
// uniform one (bench_campaign's CampaignGaussianAgainstUniform).
//
// Everything is single-precision arithmetic that rounds the same in a scalar and a vector
// instruction: adds, multiplies, integer bit operations, exact conversions and the square root
// (IEEE's, correctly rounded, which each caller passes in as its instruction set spells it). No
// library call, whose digits could differ between a scalar and a vector path, and no fused
// multiply-add (the core is built with -ffp-contract=off). The functions live in an unnamed
// namespace: each file that includes this header keeps its own copy, built with its own
// instruction set, and links with no other file's.
//
// The normals are those of the continuous law to within 3e-7 of their size, on a grid fine
// enough that no probability the program measures can tell them apart: the radius takes 2^23
// values, out to 5.8 deviations (beyond which lies 1e-8 of the law), the angle 2^24.

#include <cstdint>

namespace terna::campaign::gaussian {

// Lanes of N floats, int32 and uint32 in the compiler's vector types; N = 1 is the scalar lane.
template <int N>
struct Lanes {
    typedef float F __attribute__((vector_size(4 * N)));
    typedef std::int32_t I __attribute__((vector_size(4 * N)));
    typedef std::uint32_t U __attribute__((vector_size(4 * N)));
};

namespace {

// xoshiro128+ of each lane: UniformSource::nextBits, lane by lane.
template <typename U>
__attribute__((always_inline)) inline U nextBits(U &s0, U &s1, U &s2, U &s3)
{
    const U result = s0 + s3;
    const U t = s1 << 9;
    s2 ^= s0;
    s3 ^= s1;
    s1 ^= s2;
    s0 ^= s3;
    s2 ^= t;
    s3 = (s3 << 11) | (s3 >> 21);
    return result;
}

// -ln(u) / 12 for u = n / 2^24, n = (a >> 8) | 1 an odd number from 1 to 2^24 - 1 (the draw's top
// 23 bits, never 0 and never 1). With n = m 2^k, m in [sqrt(1/2), sqrt(2)) (read off the float's
// bits: its exponent, one more where the mantissa passes sqrt(2)), -ln u = (24 - k) ln 2 - ln m,
// and ln m = t Q(t) with t = m - 1, Q a polynomial of degree 7 within 2e-7 of ln(1 + t) / t
// (Chebyshev's fit), its coefficients divided by 12 beforehand. The 1/12 is each input's
// variance: the uniform draws' own.
template <typename U, typename I, typename F>
__attribute__((always_inline)) inline F radiusSquared(U a)
{
    const I n = I((a >> 8) | 1);
    const I bits = I(__builtin_convertvector(n, F)); // exact: n < 2^24
    const I k = (bits - 0x3F3504F3) >> 23;         // the float sqrt(1/2)'s bits
    const F m = F(bits - (k << 23));
    const F t = m - 1.0f;
    F q = -8.246125653e-03f * t + 1.343853958e-02f;
    q = q * t - 1.439850498e-02f;
    q = q * t + 1.659445651e-02f;
    q = q * t - 2.080742270e-02f;
    q = q * t + 2.777883783e-02f;
    q = q * t - 4.166698083e-02f;
    q = q * t + 8.333332837e-02f;
    return __builtin_convertvector(24 - k, F) * 5.776226521e-02f - t * q; // ln(2) / 12
}

// Two independent normals of variance 1/12 from two draws a (the radius) and b (the angle):
// sqrt(-2 ln u / 12) (cos, sin) of an angle uniform on the circle, with root the square root.
// The angle's top two bits choose the signs of the two normals (the quadrant), the other 22 an
// angle pi/4 + x in the quadrant, x = pi (2 j + 1 - 2^22) / 2^24, |x| < pi/4, on the midpoints of
// 2^22 equal parts. Then cos(pi/4 + x) = (cos x - sin x) / sqrt(2) and sin(pi/4 + x) =
// (cos x + sin x) / sqrt(2), and the sqrt(2) cancels that of sqrt(-2 ln u): each normal is
// sqrt(-ln(u) / 12) (cos x -+ sin x). Cos x and sin x / x are polynomials of degree 3 in x^2
// within 4e-8 (Chebyshev's fit). Neither normal is ever 0, and each is positive or negative with
// probability 1/2 exactly.
template <typename U, typename I, typename F, typename Root>
__attribute__((always_inline)) inline void normalPair(U a, U b, F &first, F &second, Root root)
{
    const F radius = root(radiusSquared<U, I, F>(a));
    const I j = I((b >> 8) & 0x3FFFFF);
    const F x = __builtin_convertvector((j << 1) + (1 - 0x400000), F) * 1.8725351414619643e-7f; // pi / 2^24
    const F z = x * x;
    const F sine = (((-1.950390433e-04f * z + 8.332035504e-03f) * z - 1.666665077e-01f) * z + 1.0f) * x;
    const F cosine = ((-1.358577982e-03f * z + 4.165501520e-02f) * z - 4.999985695e-01f) * z + 1.0f;
    const U signFirst = b & 0x80000000u;
    const U signSecond = (b << 1) & 0x80000000u;
    first = F(U(radius * (cosine - sine)) ^ signFirst);
    second = F(U(radius * (cosine + sine)) ^ signSecond);
}

// The scale of the common part at amplitude A, sqrt(A^2 + 1/2) (IEEE's square root in double,
// then rounded to a float: the same in every file).
inline float commonScale(double ampiezza) { return float(__builtin_sqrt(ampiezza * ampiezza + 0.5)); }

// The inputs of one sample from a pair of normals of variance 1/12: a = c + d and b = c - d with
// c = first commonScale(A) and d = second sqrt(1/2).
template <typename F>
__attribute__((always_inline)) inline void inputs(F first, F second, F common, F &a, F &b)
{
    const F c = first * common;
    const F d = second * 0.70710677f; // sqrt(1/2)
    a = c + d;
    b = c - d;
}

} // namespace

} // namespace terna::campaign::gaussian
