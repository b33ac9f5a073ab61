#include "core/analysis/leaky_sum_distribution.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace terna::exact {

namespace {

using Complex = std::complex<double>;
constexpr double kPi = std::numbers::pi;
// The terms with t w^j above this are multiplied out; below it the cumulant series converges
// at least as fast as (1/2 / pi)^r.
constexpr double kDirectWeight = 0.5;
// Where only a bound on |phi| is wanted, the series may start from terms this large: it still
// converges (the radius is at least pi), and |f_j| <= 1 for the terms left out.
constexpr double kBoundWeight = 2;
// The grid's period exceeds the range of X - x by this factor, so that no value wraps round.
constexpr double kPeriodMargin = 1.02;
constexpr std::size_t kMaxTerms = std::size_t(1) << 17;

bool settled(const LeakySum &s) { return s.samples == kSettled; }

// i^r for r = 0 ... 3.
Complex iPower(int r)
{
    switch (r & 3) {
    case 0: return {1, 0};
    case 1: return {0, 1};
    case 2: return {-1, 0};
    default: return {0, -1};
    }
}

} // namespace

std::vector<double> bernoulliCumulantCoefficients(double p)
{
    // log g(z) with g(z) = 1 + p (e^z - 1) = 1 + sum_n p z^n / n!, from h' g = g':
    // h_n = g_n - (1/n) sum_{k<n} k h_k g_{n-k}. Every coefficient stays of the size of pi^-n,
    // so the recursion loses nothing to cancellation.
    std::vector<double> g(kCumulantOrders + 1), h(kCumulantOrders + 1, 0.0);
    double factorial = 1;
    g[0] = 1;
    for (int n = 1; n <= kCumulantOrders; ++n) {
        factorial *= n;
        g[std::size_t(n)] = p / factorial;
    }
    for (int n = 1; n <= kCumulantOrders; ++n) {
        double s = 0;
        for (int k = 1; k < n; ++k)
            s += k * h[std::size_t(k)] * g[std::size_t(n - k)];
        h[std::size_t(n)] = g[std::size_t(n)] - s / n;
    }
    return h;
}

OutputDistribution::OutputDistribution(const LeakySum &sum, double gridWidth)
    : m_sum(sum)
{
    m_lnw = std::log1p(-1.0 / sum.lunghezza);
    const double L = sum.lunghezza;
    m_start = settled(sum) ? 0 : std::exp(double(sum.samples) * m_lnw) * sum.startSum;
    m_cumulants = bernoulliCumulantCoefficients(sum.p);
    m_endWeight = settled(sum) ? 0 : std::exp(double(sum.samples) * m_lnw);
    m_geometric.assign(kCumulantOrders + 1, 0.0);
    for (int r = 1; r <= kCumulantOrders; ++r)
        m_geometric[std::size_t(r)] = 1 / -std::expm1(r * m_lnw);
    const std::vector<double> &c = m_cumulants;
    const double meanS = m_start + c[1] * powerSum(1, 0);
    const double varS = 2 * c[2] * powerSum(2, 0);
    const double k3S = 6 * c[3] * powerSum(3, 0);
    m_mean = 2 * meanS / L - 1;
    m_deviation = 2 * std::sqrt(std::max(0.0, varS)) / L;
    m_skewness = varS > 0 ? k3S / std::pow(varS, 1.5) : 0;
    m_low = 2 * m_start / L - 1;
    m_high = 2 * (m_start + powerSum(1, 0)) / L - 1;
    // Every coincidence 1: the sum settled at L, or w^n S0 + (1 - w^n) L after n samples.
    m_top = settled(sum) ? 1.0 : m_high;
    m_varianceS = varS;
    // Narrowed to where all but kOutsideMass lies, by Bernstein's inequality: the terms
    // a_j (c_j - P), a_j <= 1, are at most 1 - P above and P below their mean, and their variance
    // is varS, so P(S - ES > r) <= exp(-r^2 / (2 (varS + M r / 3))). The grid's period then need
    // only exceed this range, and what lies beyond it moves a tail by less than 1e-16.
    if (varS > 0) {
        const double logs = -std::log(kOutsideMass);
        const auto reach = [&](double most) {
            const double b = 2 * logs * most / 3;
            return 0.5 * (b + std::sqrt(b * b + 8 * logs * varS));
        };
        m_low = std::max(m_low, m_mean - 2 * reach(sum.p) / L);
        m_high = std::min(m_high, m_mean + 2 * reach(1 - sum.p) / L);
    }
    if (m_deviation > 0)
        buildSeries(std::max(gridWidth, m_high - m_low));
}

double OutputDistribution::powerSum(int r, std::int64_t from) const
{
    // sum_{j = from}^{n-1} w^{j r} = (w^{from r} - w^{n r}) / (1 - w^r).
    if (!settled(m_sum) && from >= m_sum.samples)
        return 0;
    const double lnwr = r * m_lnw;
    const double first = std::exp(double(from) * lnwr);
    const double last = settled(m_sum) ? 0 : std::exp(double(m_sum.samples) * lnwr);
    return (first - last) / -std::expm1(lnwr);
}

std::int64_t OutputDistribution::directTerms(double t, double weight) const
{
    // The fewest first terms for which t w^m <= weight.
    std::int64_t m = 0;
    if (t > weight)
        m = std::int64_t(std::ceil(std::log(weight / t) / m_lnw));
    if (!settled(m_sum))
        m = std::min(m, m_sum.samples);
    return m;
}

Complex OutputDistribution::centredLogCumulantPart(double t, std::int64_t m) const
{
    // sum_{r >= 2} kappa_r / r! (i t)^r sum_{j = m}^{n-1} w^{j r}, the sum being
    // ((t w^m)^r - (t w^n)^r) / (t^r (1 - w^r)); order 1 is the mean, taken out.
    const double x = t * std::exp(double(m) * m_lnw);
    const double y = t * m_endWeight;
    double xr = x;
    double yr = y;
    Complex total = 0;
    for (int r = 2; r <= kCumulantOrders; ++r) {
        xr *= x;
        yr *= y;
        total += iPower(r) * (m_cumulants[std::size_t(r)] * (xr - yr) * m_geometric[std::size_t(r)]);
    }
    return total;
}

Complex OutputDistribution::characteristic(double u) const
{
    if (m_deviation == 0)
        return std::exp(Complex(0, u * m_mean));
    const double L = m_sum.lunghezza;
    const double t = 2 * u / L;
    const std::int64_t m = directTerms(t, kDirectWeight);
    const double p = m_sum.p;
    Complex product = 1;
    // The weights w^j as exp(j ln w), as the grid takes them.
    double direct = 0;
    for (std::int64_t j = 0; j < m; ++j) {
        const double a = std::exp(double(j) * m_lnw);
        direct += a;
        product *= Complex(1 - p, 0) + p * std::exp(Complex(0, t * a));
    }
    // E exp(i t (S - ES)) times exp(i t ES), then X = 2 S / L - 1.
    const Complex centred = product * std::exp(Complex(0, -t * p * direct)) * std::exp(centredLogCumulantPart(t, m));
    return centred * std::exp(Complex(0, u * m_mean));
}

void OutputDistribution::buildSeries(double width)
{
    const double L = m_sum.lunghezza;
    const double p = m_sum.p;
    m_step = 2 * kPi / (kPeriodMargin * width);
    const double dt = 2 * m_step / L; // the grid's step in t, the frequency of S

    // The direct terms, each rotated from one grid point to the next.
    std::vector<double> zr, zi, rr, ri;
    double direct = 0; // sum of the direct weights
    // A whole period of the largest weight, so that a passing dip of |phi| does not stop it.
    const std::size_t window = std::size_t(std::clamp(std::ceil(2 * kPi / dt), 32.0, 65536.0));
    std::size_t lastLarge = 0;
    double leftOut = 0;
    std::vector<Complex> series;
    bool settledDown = false; // stopped because |phi| stayed small, not at the cap
    bool stale = false; // the rotations were not kept up while |phi| was bounded away
    for (std::size_t k = 1; k <= kMaxTerms; ++k) {
        const double t = double(k) * dt;
        const std::size_t m = std::size_t(directTerms(t, kDirectWeight));
        // |phi| is at most the modulus of the part beyond the terms above kBoundWeight; when
        // that is far below the floor, the terms need not be multiplied out.
        if (k > lastLarge && m > 0) {
            const double bound = std::exp(centredLogCumulantPart(t, directTerms(t, kBoundWeight)).real());
            if (bound < 1e-3 * kPhiFloor) {
                series.push_back(0);
                stale = true;
                if (k - lastLarge >= window) {
                    settledDown = true;
                    break;
                }
                continue;
            }
        }
        const std::size_t had = stale ? 0 : zr.size();
        for (std::size_t j = 0; j < had; ++j) {
            const double nr = zr[j] * rr[j] - zi[j] * ri[j];
            const double ni = zr[j] * ri[j] + zi[j] * rr[j];
            zr[j] = nr;
            zi[j] = ni;
        }
        for (std::size_t j = had; j < zr.size(); ++j) {
            const double a = std::exp(double(j) * m_lnw);
            zr[j] = std::cos(t * a);
            zi[j] = std::sin(t * a);
        }
        stale = false;
        for (std::size_t j = zr.size(); j < m; ++j) {
            const double a = std::exp(double(j) * m_lnw);
            direct += a;
            zr.push_back(std::cos(t * a));
            zi.push_back(std::sin(t * a));
            rr.push_back(std::cos(dt * a));
            ri.push_back(std::sin(dt * a));
        }
        // Four partial products, so that the multiplications overlap, written out: the library's
        // complex product checks for infinities at every step.
        double pr[4] = {1, 1, 1, 1};
        double pi[4] = {0, 0, 0, 0};
        std::size_t j = 0;
        for (; j + 4 <= m; j += 4) {
            for (std::size_t q = 0; q < 4; ++q) {
                const double fr = 1 - p + p * zr[j + q];
                const double fi = p * zi[j + q];
                const double nr = pr[q] * fr - pi[q] * fi;
                pi[q] = pr[q] * fi + pi[q] * fr;
                pr[q] = nr;
            }
        }
        for (; j < m; ++j) {
            const double fr = 1 - p + p * zr[j];
            const double fi = p * zi[j];
            const double nr = pr[0] * fr - pi[0] * fi;
            pi[0] = pr[0] * fi + pi[0] * fr;
            pr[0] = nr;
        }
        const Complex product = (Complex(pr[0], pi[0]) * Complex(pr[1], pi[1])) * (Complex(pr[2], pi[2]) * Complex(pr[3], pi[3]));
        const Complex value =
            product * std::exp(Complex(0, -t * p * direct) + centredLogCumulantPart(t, std::int64_t(m)));
        series.push_back(value);
        const double size = std::abs(value);
        if (size >= kPhiFloor) {
            lastLarge = k;
            leftOut = 0;
        } else {
            leftOut = std::max(leftOut, size);
        }
        if (k - lastLarge >= window) {
            settledDown = true;
            break;
        }
    }
    // At the cap what is left out is of the size of the last terms.
    m_leftOut = settledDown || series.empty() ? leftOut : std::abs(series.back());
    series.resize(lastLarge);
    m_series = std::move(series);
}

template <typename Term>
double OutputDistribution::seriesSum(double y, Term term) const
{
    // sum_k term(psi_k e^{-i k Delta y}), the rotation advanced by multiplication and set afresh
    // every 256 terms, so that its error stays near 1e-14; the products written out.
    const double cr = std::cos(m_step * y), ci = -std::sin(m_step * y);
    double er = cr, ei = ci;
    double s = 0;
    for (std::size_t k = 1; k <= m_series.size(); ++k) {
        const double ar = m_series[k - 1].real(), ai = m_series[k - 1].imag();
        s += term(ar * er - ai * ei, ar * ei + ai * er, k);
        if ((k & 255) == 0) {
            er = std::cos(m_step * y * double(k + 1));
            ei = -std::sin(m_step * y * double(k + 1));
        } else {
            const double nr = er * cr - ei * ci;
            ei = er * ci + ei * cr;
            er = nr;
        }
    }
    return s;
}

double OutputDistribution::unresolvedTail(double x) const
{
    // Bernstein's inequality, as the range was narrowed with: the terms lie at most 1 - P above
    // their mean. The smallest normal double where even the bound underflows, so that a rate
    // some sequence reaches is never given as impossible.
    const double r = (x - m_mean) * m_sum.lunghezza / 2;
    const double bound = r > 0 ? std::exp(-r * r / (2 * (m_varianceS + (1 - m_sum.p) * r / 3))) : 1;
    return std::clamp(bound, std::numeric_limits<double>::min(), kPhiFloor);
}

double OutputDistribution::tail(double x) const
{
    if (x < m_low)
        return 1;
    if (m_deviation == 0)
        return x < m_mean ? 1 : 0; // every coincidence the same: one value
    if (x >= m_top)
        return 0;
    // Below the support's end the tail is positive, however small: where the series cannot
    // resolve it, beyond its range or under its accuracy, it is given as a bound that holds it.
    if (x >= m_high)
        return unresolvedTail(x);
    // For |y| < 2 pi / Delta: [y > 0] + [y = 0] / 2 = 1/2 + Delta y / (2 pi) + (1/pi) sum_k sin(k Delta y) / k.
    // With y = X - x and the expectation taken, E sin(k Delta (X - x)) = Im(psi_k e^{-i k Delta (x - mean)}).
    const double y = x - m_mean;
    const double s = seriesSum(y, [](double, double im, std::size_t k) { return im / double(k); });
    const double value = 0.5 - m_step * y / (2 * kPi) + s / kPi;
    return value > 0 ? std::min(value, 1.0) : unresolvedTail(x);
}

double OutputDistribution::density(double x) const
{
    if (x < m_low || x > m_high || m_deviation == 0)
        return 0;
    // The density of the periodic repetition of X, which on the support is X's own.
    const double y = x - m_mean;
    const double s = seriesSum(y, [](double re, double, std::size_t) { return re; });
    return std::max(0.0, m_step / (2 * kPi) * (1 + 2 * s));
}

double OutputDistribution::integratedTail(double a, double b) const
{
    if (b <= a)
        return 0;
    double total = 0;
    // Below the support the tail is 1, above it 0.
    if (a < m_low) {
        total += std::min(b, m_low) - a;
        a = m_low;
    }
    b = std::min(b, m_high);
    if (b <= a || m_deviation == 0)
        return total;
    // Term by term: the integral of Im(psi e^{-i k Delta y}) over y is Re(psi e^{-i k Delta y}) / (k Delta).
    const double ya = a - m_mean;
    const double yb = b - m_mean;
    double s = 0;
    for (std::size_t k = 1; k <= m_series.size(); ++k) {
        const double kd = double(k) * m_step;
        const Complex difference = std::exp(Complex(0, -kd * yb)) - std::exp(Complex(0, -kd * ya));
        s += (m_series[k - 1] * difference).real() / (double(k) * kd);
    }
    const double linear = 0.5 * (b - a) - m_step * (yb * yb - ya * ya) / (4 * kPi);
    return total + linear + s / kPi;
}

} // namespace terna::exact
