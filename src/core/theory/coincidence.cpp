#include "core/theory/coincidence.h"

#include "core/theory/detection_theory.h"
#include "core/rules/amplitude.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace terna::exact {

double coincidenceProbability(double ampiezza, int bits)
{
    const std::int64_t n = std::int64_t(1) << bits;
    const double scale = std::ldexp(1.0, -bits);
    const double half = double(n / 2);
    const double size = double(n);
    // The sum over s of (N q)^2 + (N - N q)^2, exact: in 64 bits over chunks of 2^14 signals
    // (each term below 2^49), then in 128.
    unsigned __int128 agreeing = 0;
    constexpr std::int64_t kChunk = std::int64_t(1) << 14;
    for (std::int64_t from = -n / 2; from < n / 2; from += kChunk) {
        std::uint64_t chunk = 0;
        const std::int64_t to = std::min(from + kChunk, n / 2);
        for (std::int64_t k = from; k < to; ++k) {
            // Bit 1 when y + d > 0 with y = s * ampiezza rounded as the step rounds it; the
            // sign of the rounded sum is the sign of the exact one. d = j / N > -y for
            // j >= floor(-y N) + 1, j in [-N/2, N/2).
            const double y = double(k) * scale * ampiezza;
            const double lowest = std::clamp(std::floor(-y * size) + 1, -half, half); // y N exact
            const std::int64_t ones = std::int64_t(half - lowest);
            const std::int64_t zeros = n - ones;
            chunk += std::uint64_t(ones * ones + zeros * zeros);
        }
        agreeing += chunk;
    }
    // agreeing / N^3, exact to the last bit of a double.
    const double high = double(std::uint64_t(agreeing >> 64));
    const double low = double(std::uint64_t(agreeing));
    return std::ldexp(std::ldexp(high, 64) + low, -3 * bits);
}

double modelCoincidenceProbability(double ampiezza, InputLaw law)
{
    return (1 + theory::meanDoubledOutput(ampiezza, law)) / 2;
}

double signalCoincidence(double dB, InputLaw law)
{
    // The exact sum costs 60 ms for each Si/Ni and differs from the model by less than 2e-13,
    // below the accuracy of the series it feeds (1e-12).
    return modelCoincidenceProbability(amplitudeAtDb(dB), law);
}

double noiseCoincidence(InputLaw law)
{
    if (law == InputLaw::gaussian)
        return 0.5;
    // Each bit is 1 with probability 1/2 - 2^-24: (1/2 - e)^2 + (1/2 + e)^2 = 1/2 + 2 e^2.
    return 0.5 + 0x1p-47;
}

} // namespace terna::exact
