#include "core/analysis/detection_theory.h"

#include <algorithm>
#include <cmath>

namespace teoria {

namespace {

constexpr double kZ95 = 1.959963984540054;

} // namespace

double codaNormale(double x)
{
    return 0.5 * std::erfc(x / std::sqrt(2.0));
}

double mediaDoppiaUscita(double r)
{
    return r <= 1 ? r * r / 3 : 1 - 2 / (3 * r);
}

double deviazioneDoppiaUscita(double media, int lunghezza)
{
    return std::sqrt((1 - media * media) / (2.0 * lunghezza - 1));
}

double falsoAllarmePrevisto(double soglia, int lunghezza)
{
    return codaNormale(soglia * std::sqrt(2.0 * lunghezza - 1));
}

double rivelazionePrevista(double soglia, double dB, int lunghezza)
{
    const double media = mediaDoppiaUscita(std::pow(10.0, dB / 20));
    return codaNormale((soglia - media) / deviazioneDoppiaUscita(media, lunghezza));
}

Intervallo intervalloWilson(int k, int n)
{
    const double p = double(k) / n;
    const double z2 = kZ95 * kZ95;
    const double scale = 1 + z2 / n;
    const double centre = (p + z2 / (2.0 * n)) / scale;
    const double half = kZ95 * std::sqrt(p * (1 - p) / n + z2 / (4.0 * n * n)) / scale;
    return {std::max(0.0, centre - half), std::min(1.0, centre + half)};
}

Intervallo intervalloAtteso(double p, int n)
{
    // The counts are binomial, so the range is the Wilson-style band around p, which keeps a
    // width at rates near 0 or 1 where the plain binomial band shrinks to nothing.
    const double z2 = kZ95 * kZ95;
    const double half = kZ95 * std::sqrt(p * (1 - p) / n + z2 / (4.0 * n * n));
    return {std::max(0.0, p - half), std::min(1.0, p + half)};
}

} // namespace teoria
