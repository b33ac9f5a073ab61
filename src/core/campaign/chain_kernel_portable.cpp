// The kernel for every processor: the compiler's vector types, four lanes to a vector.

#include "core/campaign/chain_kernels.h"

#include "core/campaign/gaussian_draw.h"
#include "core/sim/sample_loop.h"

#include <cstring>
#include <utility>

#ifdef __SSE__
#include <xmmintrin.h>
#endif

// The vector helpers below are inlined into their callers and never cross a call boundary, so
// the note that passing them would change the calling convention does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace terna::campaign::kernel {

namespace {

// Four lanes of a value: each operation applied lane by lane with the same rounding as on one
// value, so a lane is one chain's arithmetic, no more.
typedef std::uint32_t V4u __attribute__((vector_size(16)));
typedef std::int32_t V4i __attribute__((vector_size(16)));
typedef double V4d __attribute__((vector_size(32)));
typedef std::int64_t V4l __attribute__((vector_size(32)));
using G4 = gaussian::Lanes<4>;

constexpr int kGroups = kLanes / 4;
static_assert(kLanes % 4 == 0);

struct Lanes {
    V4u s0[kGroups], s1[kGroups], s2[kGroups], s3[kGroups];
    V4d ampiezza[kGroups], somma[kGroups], linear[kGroups];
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

// The coincidence is 1.0 where the inputs' signs (input > 0) agree and +0.0 where they differ,
// as coincidenza gives it, built from the comparison masks so that no lane leaves the vector
// registers.
template <bool linear, int groups>
__attribute__((always_inline)) inline void block(Lanes &x, double length)
{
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
            x.somma[g] = (c + x.somma[g]) - x.somma[g] / length;
            if constexpr (linear)
                x.linear[g] = (ingressoA * ingressoB + x.linear[g]) - x.linear[g] / length;
        }
    }
}

// The square root of each lane, IEEE's: the instruction where the compiler's baseline has one.
__attribute__((always_inline)) inline G4::F squareRoot(G4::F w)
{
#ifdef __SSE__
    return G4::F(_mm_sqrt_ps(__m128(w)));
#else
    G4::F r;
    for (int i = 0; i < 4; ++i)
        r[i] = __builtin_sqrtf(w[i]);
    return r;
#endif
}

// The Gaussian block, as runLoneChain computes each sample: a pair of normals from two draws,
// the inputs from them in single precision, the coincidence 1.0 or +0.0, the product of the two
// floats exact in double.
template <bool linear, int groups>
__attribute__((always_inline)) inline void gaussianBlock(Lanes &x, double length)
{
    G4::F common[groups];
    for (int g = 0; g < groups; ++g) {
        for (int j = 0; j < 4; ++j)
            common[g][j] = gaussian::commonScale(x.ampiezza[g][j]);
    }
    for (int i = 0; i < kSamplesPerBlock; ++i) {
        for (int g = 0; g < groups; ++g) {
            const G4::U a = gaussian::nextBits(x.s0[g], x.s1[g], x.s2[g], x.s3[g]);
            const G4::U b = gaussian::nextBits(x.s0[g], x.s1[g], x.s2[g], x.s3[g]);
            G4::F first, second, ingressoA, ingressoB;
            gaussian::normalPair<G4::U, G4::I, G4::F>(a, b, first, second, squareRoot);
            gaussian::inputs(first, second, common[g], ingressoA, ingressoB);
            const G4::I agree = ~((ingressoA > 0) ^ (ingressoB > 0));
            const V4d c = __builtin_convertvector(agree & 1, V4d);
            x.somma[g] = (c + x.somma[g]) - x.somma[g] / length;
            if constexpr (linear)
                x.linear[g] = (__builtin_convertvector(ingressoA, V4d) * __builtin_convertvector(ingressoB, V4d) +
                               x.linear[g]) - x.linear[g] / length;
        }
    }
}

// The lanes in vectors for the block and back, only the groups of four that hold a chain.
template <bool linear, bool gaussianInputs = false>
void run(ChainLanes &lanes, double length, int chains)
{
    static_assert(sizeof(Lanes::s0) == sizeof(ChainLanes::s0) && sizeof(Lanes::somma) == sizeof(ChainLanes::somma));
    Lanes x;
    std::memcpy(x.s0, lanes.s0, sizeof x.s0);
    std::memcpy(x.s1, lanes.s1, sizeof x.s1);
    std::memcpy(x.s2, lanes.s2, sizeof x.s2);
    std::memcpy(x.s3, lanes.s3, sizeof x.s3);
    std::memcpy(x.ampiezza, lanes.ampiezza, sizeof x.ampiezza);
    std::memcpy(x.somma, lanes.somma, sizeof x.somma);
    std::memcpy(x.linear, lanes.linear, sizeof x.linear);
    const auto blockOf = [&]<int groups>() {
        if constexpr (gaussianInputs)
            gaussianBlock<linear, groups>(x, length);
        else
            block<linear, groups>(x, length);
    };
    [&]<int... g>(std::integer_sequence<int, g...>) {
        const int groups = (chains + 3) / 4;
        // The one instance of the block whose count of groups is the chains' own.
        ((groups == g + 1 || (g + 1 == kGroups && groups > kGroups) ? blockOf.template operator()<g + 1>() : void()), ...);
    }(std::make_integer_sequence<int, kGroups>());
    std::memcpy(lanes.s0, x.s0, sizeof x.s0);
    std::memcpy(lanes.s1, x.s1, sizeof x.s1);
    std::memcpy(lanes.s2, x.s2, sizeof x.s2);
    std::memcpy(lanes.s3, x.s3, sizeof x.s3);
    std::memcpy(lanes.somma, x.somma, sizeof x.somma);
    std::memcpy(lanes.linear, x.linear, sizeof x.linear);
}

} // namespace

void portableOneBit(ChainLanes &lanes, double length, int chains) { run<false>(lanes, length, chains); }

void portableLinear(ChainLanes &lanes, double length, int chains) { run<true>(lanes, length, chains); }

void portableGaussianOneBit(ChainLanes &lanes, double length, int chains) { run<false, true>(lanes, length, chains); }

void portableGaussianLinear(ChainLanes &lanes, double length, int chains) { run<true, true>(lanes, length, chains); }

} // namespace terna::campaign::kernel
