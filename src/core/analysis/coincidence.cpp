#include "core/analysis/coincidence.h"

#include "core/analysis/detection_theory.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <mutex>

namespace terna::exact {

double coincidenceProbability(double ampiezza, int bits)
{
    const std::int64_t n = std::int64_t(1) << bits;
    const double scale = std::ldexp(1.0, -bits);
    unsigned __int128 agreeing = 0; // sum over s of (N q)^2 + (N - N q)^2, exact
    for (std::int64_t k = -n / 2; k < n / 2; ++k) {
        // Bit 1 when y + d > 0 with y = s * ampiezza rounded as the step rounds it; the sign of
        // the rounded sum is the sign of the exact one. d = j / N > -y for j >= floor(-y N) + 1.
        const double y = double(k) * scale * ampiezza;
        const double first = std::floor(-y / scale) + 1;
        const std::int64_t lowest = first <= double(-n / 2) ? -n / 2 : first >= double(n / 2) ? n / 2 : std::int64_t(first);
        const std::uint64_t ones = std::uint64_t(n / 2 - lowest);
        const std::uint64_t zeros = std::uint64_t(n) - ones;
        agreeing += (unsigned __int128)(ones) * ones + (unsigned __int128)(zeros) * zeros;
    }
    // agreeing / N^3, exact to the last bit of a double.
    const double high = double(std::uint64_t(agreeing >> 64));
    const double low = double(std::uint64_t(agreeing));
    return std::ldexp(std::ldexp(high, 64) + low, -3 * bits);
}

double modelCoincidenceProbability(double ampiezza)
{
    return (1 + theory::meanDoubledOutput(ampiezza)) / 2;
}

double ampiezzaAtDb(int dB)
{
    return std::pow(10.0, dB / 20.0);
}

namespace {

std::mutex g_mutex;
std::map<double, double> g_known;

double remembered(double ampiezza)
{
    {
        const std::lock_guard lock(g_mutex);
        if (const auto it = g_known.find(ampiezza); it != g_known.end())
            return it->second;
    }
    const double p = coincidenceProbability(ampiezza);
    const std::lock_guard lock(g_mutex);
    g_known.emplace(ampiezza, p);
    return p;
}

} // namespace

double signalCoincidence(int dB)
{
    return remembered(ampiezzaAtDb(dB));
}

double noiseCoincidence()
{
    return remembered(0);
}

} // namespace terna::exact
