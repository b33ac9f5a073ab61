#include "core/theory/leaky_sum_distribution.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

// The vector type of the series' inner product is passed only between inlined functions.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace terna::exact {

namespace {

using Complex = std::complex<double>;
constexpr double kPi = std::numbers::pi;
// Where only a bound on |phi| is wanted, the series may start from terms this large: it still
// converges (the radius is at least pi), and |f_j| <= 1 for the terms left out.
constexpr double kBoundWeight = 2;
// The grid's period exceeds the range of X - x by this factor, so that no value wraps round.
constexpr double kPeriodMargin = 1.02;
constexpr std::size_t kMaxTerms = std::size_t(1) << 17;
// Every evaluation of the bound's K takes at most this many terms one by one
// (L ln(|lambda| / reach)); a lambda that would need more is not tried, which leaves the bound
// valid, only less tight.
constexpr double kBoundMostDirect = 1024;

bool settled(const LeakySum &s) { return s.samples == kSettled; }

// Four doubles as one value, for the series' inner product: the compiler lowers it to the
// vector instructions the target has (two SSE2 registers on any x86-64).
typedef double V4d __attribute__((vector_size(32)));
__attribute__((always_inline)) inline V4d load(const double *from)
{
    V4d v;
    std::memcpy(&v, from, sizeof v);
    return v;
}
__attribute__((always_inline)) inline void store(double *to, V4d v) { std::memcpy(to, &v, sizeof v); }

// log(1 - P + P e^z) is analytic for |z| below the distance from 0 to the nearest zero of
// 1 - P + P e^z, |ln((1 - P) / P) + i pi| >= pi. The terms with |z| up to half of it are
// expanded in the cumulants to kCumulantOrders = 60 orders, which leaves 2^-60 of each term
// relatively; the larger ones are taken one by one.
double analyticRadius(double p)
{
    const double logOdds = std::log((1 - p) / p);
    return std::hypot(std::isfinite(logOdds) ? logOdds : 0.0, kPi);
}
double cumulantReach(double p) { return 0.5 * analyticRadius(p); }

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

std::vector<double> bernoulliCumulantCoefficients(double p, int orders)
{
    // log g(z) with g(z) = 1 + p (e^z - 1) = 1 + sum_n p z^n / n!, from h' g = g':
    // h_n = g_n - (1/n) sum_{k<n} k h_k g_{n-k}. Every coefficient stays of the size of pi^-n,
    // so the recursion loses nothing to cancellation.
    std::vector<double> g(std::size_t(orders) + 1), h(std::size_t(orders) + 1, 0.0);
    double factorial = 1;
    g[0] = 1;
    for (int n = 1; n <= orders; ++n) {
        factorial *= n;
        g[std::size_t(n)] = p / factorial;
    }
    for (int n = 1; n <= orders; ++n) {
        double s = 0;
        for (int k = 1; k < n; ++k)
            s += k * h[std::size_t(k)] * g[std::size_t(n - k)];
        h[std::size_t(n)] = g[std::size_t(n)] - s / n;
    }
    return h;
}

OutputDistribution::OutputDistribution(const LeakySum &sum, double gridWidth, double phiFloor)
    : m_sum(sum), m_bound(sum), m_gridWidth(gridWidth), m_phiFloor(phiFloor)
{
    m_lnw = std::log1p(-1.0 / sum.length);
    const double L = sum.length;
    m_start = settled(sum) ? 0 : std::exp(double(sum.samples) * m_lnw) * sum.startSum;
    m_cumulants = bernoulliCumulantCoefficients(sum.p);
    m_reach = cumulantReach(sum.p);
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
}

double OutputDistribution::decidedLow() const
{
    std::call_once(m_lowDecided, [this] { m_decidedLow = m_bound.edge(kDecidedMass, -1); });
    return m_decidedLow.x;
}

double OutputDistribution::decidedHigh() const
{
    std::call_once(m_highDecided, [this] { m_decidedHigh = m_bound.edge(kDecidedMass, 1); });
    return m_decidedHigh.x;
}

namespace {
std::atomic<std::uint64_t> g_seriesBuilt{0};
} // namespace

std::uint64_t OutputDistribution::seriesBuilt() { return g_seriesBuilt.load(); }

double OutputDistribution::lowest() const
{
    std::call_once(m_built, [this] { buildSeries(); });
    return m_low;
}

double OutputDistribution::highest() const
{
    std::call_once(m_built, [this] { buildSeries(); });
    return m_high;
}

double OutputDistribution::step() const
{
    std::call_once(m_built, [this] { buildSeries(); });
    return m_step;
}

const std::vector<std::complex<double>> &OutputDistribution::centredSeries() const
{
    std::call_once(m_built, [this] { buildSeries(); });
    return m_series;
}

double OutputDistribution::leftOut() const
{
    std::call_once(m_built, [this] { buildSeries(); });
    return m_leftOut;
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
    const double L = m_sum.length;
    const double t = 2 * u / L;
    const std::int64_t m = directTerms(t, m_reach);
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

void OutputDistribution::buildSeries() const
{
    // Narrowed to where all but kOutsideMass of each tail lies, by Chernoff's bound: the grid's
    // period then need only exceed this range, and what lies beyond it moves a tail by less
    // than 1e-16.
    m_low = m_bound.lowest(kOutsideMass);
    m_high = m_bound.highest(kOutsideMass);
    if (m_deviation == 0)
        return;
    g_seriesBuilt.fetch_add(1, std::memory_order_relaxed);
    const double width = std::max(m_gridWidth, m_high - m_low);
    const double L = m_sum.length;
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
        const std::size_t m = std::size_t(directTerms(t, m_reach));
        // |phi| is at most the modulus of the part beyond the terms above kBoundWeight; when
        // that is far below the floor, the terms need not be multiplied out.
        if (k > lastLarge && m > 0) {
            const double bound = std::exp(centredLogCumulantPart(t, directTerms(t, kBoundWeight)).real());
            if (bound < 1e-3 * m_phiFloor) {
                series.push_back(0);
                stale = true;
                if (k - lastLarge >= window) {
                    settledDown = true;
                    break;
                }
                continue;
            }
        }
        // The terms kept up from the last grid point are rotated on by one step; those added
        // since, and all of them after a stretch left unkept, start from their angle.
        const std::size_t rotated = stale ? 0 : zr.size();
        for (std::size_t j = 0; j < zr.size() && stale; ++j) {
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
        // The rotation and the product in one pass, eight terms at a time into eight partial
        // products (two vectors of four), so that the multiplications overlap and fill the vector
        // registers; written out, for the library's complex product checks for infinities at
        // every step. The last few terms one by one.
        V4d pr[2] = {{1, 1, 1, 1}, {1, 1, 1, 1}};
        V4d pi[2] = {{0, 0, 0, 0}, {0, 0, 0, 0}};
        const double q = 1 - p;
        std::size_t j = 0;
        for (; j + 8 <= rotated; j += 8) {
            for (std::size_t h = 0; h < 2; ++h) {
                const std::size_t i = j + 4 * h;
                const V4d cr0 = load(&zr[i]), ci0 = load(&zi[i]);
                const V4d sr = load(&rr[i]), si = load(&ri[i]);
                const V4d cr = cr0 * sr - ci0 * si;
                const V4d ci = cr0 * si + ci0 * sr;
                store(&zr[i], cr);
                store(&zi[i], ci);
                const V4d fr = q + p * cr;
                const V4d fi = p * ci;
                const V4d nr = pr[h] * fr - pi[h] * fi;
                pi[h] = pr[h] * fi + pi[h] * fr;
                pr[h] = nr;
            }
        }
        const V4d ar = pr[0] * pr[1] - pi[0] * pi[1];
        const V4d ai = pr[0] * pi[1] + pi[0] * pr[1];
        Complex product = (Complex(ar[0], ai[0]) * Complex(ar[1], ai[1])) * (Complex(ar[2], ai[2]) * Complex(ar[3], ai[3]));
        for (; j < m; ++j) {
            if (j < rotated) {
                const double cr = zr[j] * rr[j] - zi[j] * ri[j];
                zi[j] = zr[j] * ri[j] + zi[j] * rr[j];
                zr[j] = cr;
            }
            product *= Complex(q + p * zr[j], p * zi[j]);
        }
        const Complex value =
            product * std::exp(Complex(0, -t * p * direct) + centredLogCumulantPart(t, std::int64_t(m)));
        series.push_back(value);
        const double size = std::abs(value);
        if (size >= m_phiFloor) {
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
    // The bound from the decided range's edge on that side (Chernoff's at its lambda,
    // Bernstein's, the newest coincidences'), at most kPhiFloor (where the series' value is lost
    // in its accuracy) and at least the smallest normal double, where even the bound underflows:
    // a rate some sequence reaches is never given as impossible. It costs nothing, for the ROC
    // asks it at a hundred thresholds.
    const TailBound::Edge &from = x < m_mean ? (decidedLow(), m_decidedLow) : (decidedHigh(), m_decidedHigh);
    return std::clamp(m_bound.beyondFrom(from, x), std::numeric_limits<double>::min(), kPhiFloor);
}

double OutputDistribution::tail(double x) const
{
    if (m_deviation == 0)
        return x < m_mean ? 1 : 0; // every coincidence the same: one value
    if (x >= m_bound.supportHigh())
        return 0; // no sequence of coincidences reaches so far
    if (x < m_mean ? x < decidedLow() : x >= decidedHigh())
        return x < m_mean ? 1 : unresolvedTail(x);
    std::call_once(m_built, [this] { buildSeries(); });
    if (x < m_low)
        return 1;
    if (x >= m_high)
        return unresolvedTail(x);
    // For |y| < 2 pi / Delta: [y > 0] + [y = 0] / 2 = 1/2 + Delta y / (2 pi) + (1/pi) sum_k sin(k Delta y) / k.
    // With y = X - x and the expectation taken, E sin(k Delta (X - x)) = Im(psi_k e^{-i k Delta (x - mean)}).
    const double y = x - m_mean;
    const double s = seriesSum(y, [](double, double im, std::size_t k) { return im / double(k); });
    const double value = 0.5 - m_step * y / (2 * kPi) + s / kPi;
    return value > 0 ? std::min(value, 1.0) : unresolvedTail(x);
}

OutputDistribution::Tail OutputDistribution::tailWithError(double x) const
{
    const double value = tail(x);
    if (m_deviation == 0 || x >= m_bound.supportHigh())
        return {value, 0};
    // Below, the tail is 1 and what is left out at most the least bound on the rest; above, the
    // tail is a bound and the truth lies between 0 and it.
    if (x < m_mean && x < decidedLow())
        return {value, m_bound.beyond(x)};
    if (x >= m_mean && x >= decidedHigh())
        return {value, value};
    return {value, m_leftOut, m_leftOut > m_phiFloor};
}

double OutputDistribution::density(double x) const
{
    std::call_once(m_built, [this] { buildSeries(); });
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
    std::call_once(m_built, [this] { buildSeries(); });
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

TailBound::TailBound(const LeakySum &sum)
    : m_sum(sum)
{
    const double L = sum.length;
    m_lnw = std::log1p(-1.0 / L);
    m_cumulants = bernoulliCumulantCoefficients(sum.p);
    m_geometric.assign(kCumulantOrders + 1, 0.0);
    for (int r = 1; r <= kCumulantOrders; ++r)
        m_geometric[std::size_t(r)] = 1 / -std::expm1(r * m_lnw);
    m_endWeight = settled(sum) ? 0 : std::exp(double(sum.samples) * m_lnw);
    m_start = m_endWeight * sum.startSum;
    m_weights = settled(sum) ? L : -std::expm1(double(sum.samples) * m_lnw) * L;
    m_meanSum = m_start + sum.p * m_weights;
    const double squares = settled(sum) ? m_geometric[2] : -std::expm1(2 * double(sum.samples) * m_lnw) * m_geometric[2];
    m_varianceSum = sum.p * (1 - sum.p) * squares;
}

TailBound::Value TailBound::cumulantGenerating(double lambda) const
{
    Value v;
    v.k = lambda * m_start;
    v.slope = m_start;
    if (lambda == 0) {
        v.slope = m_meanSum;
        v.curvature = m_varianceSum;
        return v;
    }
    const double p = m_sum.p;
    const double reach = cumulantReach(p);
    // The terms with |lambda| w^j > reach one by one: log(1 - P + P e^z), its slope the tilted
    // probability pi = P e^z / (1 - P + P e^z) and its curvature pi (1 - pi), written so that
    // neither overflows.
    std::int64_t m = 0;
    if (std::abs(lambda) > reach)
        m = std::int64_t(std::ceil(std::log(reach / std::abs(lambda)) / m_lnw));
    if (!settled(m_sum))
        m = std::min(m, m_sum.samples);
    for (std::int64_t j = 0; j < m; ++j) {
        const double a = std::exp(double(j) * m_lnw);
        const double z = lambda * a;
        double g, pi;
        if (z <= 0) {
            const double e = std::expm1(z);
            g = std::log1p(p * e);
            pi = p * (1 + e) / (1 + p * e);
        } else {
            const double e = std::expm1(-z);
            g = z + std::log1p((1 - p) * e);
            pi = p / (1 + (1 - p) * e);
        }
        v.k += g;
        v.slope += a * pi;
        v.curvature += a * a * pi * (1 - pi);
    }
    if (!settled(m_sum) && m >= m_sum.samples)
        return v;
    // The rest: sum_r h_r lambda^r sum_{j=m}^{n-1} w^{jr}, the power sum
    // (w^{mr} - w^{nr}) / (1 - w^r); with x = lambda w^m and y = lambda w^n,
    // lambda^r times it is (x^r - y^r) G_r, lambda^(r-1) times it (x^(r-1) w^m - y^(r-1) w^n) G_r.
    const double wm = std::exp(double(m) * m_lnw);
    const double wn = m_endWeight;
    const double x = lambda * wm, y = lambda * wn;
    double x0 = 1, y0 = 1;          // x^(r-1), y^(r-1)
    double xm = 0, ym = 0;          // x^(r-2), y^(r-2)
    for (int r = 1; r <= kCumulantOrders; ++r) {
        const double h = m_cumulants[std::size_t(r)] * m_geometric[std::size_t(r)];
        v.k += h * (x0 * x - y0 * y);
        v.slope += r * h * (x0 * wm - y0 * wn);
        if (r >= 2)
            v.curvature += r * (r - 1) * h * (xm * wm * wm - ym * wn * wn);
        xm = x0;
        ym = y0;
        x0 *= x;
        y0 *= y;
    }
    return v;
}

double TailBound::beyond(double x, double enough) const
{
    const double L = m_sum.length;
    const double s = (x + 1) * L / 2;
    if (x >= supportHigh() || x < supportLow())
        return 0;
    const double distance = s - m_meanSum;
    if (distance == 0)
        return 1;
    if (m_varianceSum <= 0)
        return distance > 0 ? 0 : 1;
    return std::min(chernoff(s, distance, enough), newestAlike(s, distance > 0 ? 1 : -1));
}

double TailBound::newestAlike(double s, double side) const
{
    // Within d of the top every coincidence whose weight w^j is d or more is 1 (or, within d of
    // the bottom, every one weighing more than d is 0): at most P^m (or (1 - P)^m) for the m
    // newest such, counted one short so that no rounding of ln d / ln w adds one.
    const double d = side > 0 ? m_start + m_weights - s : s - m_start;
    const double q = side > 0 ? m_sum.p : 1 - m_sum.p;
    if (d >= 1 || q >= 1)
        return 1;
    double m = std::max(0.0, std::floor(std::log(d) / m_lnw) - (side > 0 ? 0 : 1));
    if (!settled(m_sum))
        m = std::min(m, double(m_sum.samples));
    return std::pow(q, m);
}

double TailBound::chernoff(double s, double distance, double enough) const
{
    // phi(u) = K(side u) - side u s, convex in u >= 0, falling at 0: Newton's method kept
    // inside the bracket of the minimum, lambda at most four times larger from one try to the
    // next so that the terms taken one by one grow gradually, and every lambda tried bounds the
    // tail, so the least phi seen is the answer.
    const double side = distance > 0 ? 1 : -1;
    const double logEnough = enough > 0 ? std::log(enough) : -std::numeric_limits<double>::infinity();
    const double reach = cumulantReach(m_sum.p);
    const double most = reach * std::exp(-kBoundMostDirect * m_lnw);
    double best = 0;
    double u = 0, slope = -std::abs(distance), curvature = m_varianceSum;
    double low = 0, high = std::numeric_limits<double>::infinity();
    for (int iteration = 0; iteration < 60; ++iteration) {
        double next = curvature > 0 ? u - slope / curvature : 4 * u;
        if (std::isfinite(high) && (next <= low || next >= high))
            next = 0.5 * (low + high);
        next = std::min({next, std::max(4 * u, reach), most});
        if (next <= u && slope < 0)
            break; // held at the largest lambda allowed
        const Value v = cumulantGenerating(side * next);
        const double phi = v.k - side * next * s;
        best = std::min(best, phi);
        if (best < logEnough)
            break;
        const double nextSlope = side * (v.slope - s);
        (nextSlope < 0 ? low : high) = next;
        // Converged when Newton's step would lower phi by less than a millionth.
        const bool converged = v.curvature > 0 && nextSlope * nextSlope < 2e-6 * v.curvature;
        u = next;
        slope = nextSlope;
        curvature = v.curvature;
        if (converged || (std::isfinite(high) && high - low <= 1e-12 * high))
            break;
    }
    return std::exp(best);
}

TailBound::SumEnd TailBound::narrowest(double mass, double side) const
{
    // The end e with the bound at it equal to mass: for lambda = side u, u > 0, the tail beyond
    // (K(lambda) + c) / lambda is at most e^-c = mass, so the end is side times the least of
    // rho(u) = (K(side u) + c) / u. rho'(u) = 0 where H(u) = side u K'(side u) - K(side u) = c,
    // H increasing from H(0) = 0 with H'(u) = u K''(side u): Newton's method on H, bracketed,
    // from the Gaussian's u = sqrt(2 c / variance).
    const double c = -std::log(mass);
    const double reach = cumulantReach(m_sum.p);
    const double most = reach * std::exp(-kBoundMostDirect * m_lnw);
    double u = std::min(std::sqrt(2 * c / m_varianceSum), most);
    SumEnd best{side * std::numeric_limits<double>::infinity(), 0, 0};
    double low = 0, high = std::numeric_limits<double>::infinity();
    for (int iteration = 0; iteration < 60; ++iteration) {
        const Value v = cumulantGenerating(side * u);
        const double end = side * (v.k + c) / u;
        if (side * end < side * best.sum)
            best = {end, side * u, v.k};
        const double excess = side * u * v.slope - v.k - c;
        (excess < 0 ? low : high) = u;
        // A range a little wide is still a range: a thousandth of c is close enough.
        if (std::abs(excess) < 1e-3 * c || (std::isfinite(high) && high - low <= 1e-12 * high))
            break;
        double next = v.curvature > 0 ? u - excess / (u * v.curvature) : 4 * u;
        if (next <= low || next >= high)
            next = std::isfinite(high) ? 0.5 * (low + high) : 4 * u;
        next = std::min({next, 4 * u, most});
        if (next == u)
            break; // held at the largest lambda allowed
        u = next;
    }
    return best;
}

double TailBound::nearTheEnd(double mass, double side) const
{
    // Within w^(m-1) of an end of the support the m newest coincidences must all be 1 (at the
    // top) or all 0 (at the bottom): any other puts the sum at least one of their weights
    // away. So at most P^m (or (1 - P)^m) lies there, which passes below mass at
    // m = ln(mass) / ln P. Near the end Chernoff's lambda grows without bound, while this
    // costs nothing: at +30 dB, Beta 100, the top of the support is reached either way. The
    // end is taken two weights further in, where newestAlike() counts m however it rounds.
    const double q = side > 0 ? m_sum.p : 1 - m_sum.p;
    const double end = side > 0 ? m_start + m_weights : m_start;
    if (q <= 0)
        return end - side * (m_weights + 1);
    if (q >= 1)
        return end;
    const double m = std::ceil(std::log(mass) / std::log(q));
    if (!settled(m_sum) && m > double(m_sum.samples))
        return end; // every coincidence alike weighs more than mass
    return end - side * std::exp((m + 1) * m_lnw);
}

TailBound::Edge TailBound::edge(double mass, double side) const
{
    const double end = side > 0 ? m_start + m_weights : m_start;
    if (m_varianceSum <= 0)
        return {mean(), 0, 0};
    const SumEnd chernoffEnd = narrowest(mass, side);
    const double alike = nearTheEnd(mass, side);
    const double sum = side > 0 ? std::min({end, chernoffEnd.sum, alike}) : std::max({end, chernoffEnd.sum, alike});
    return {2 * sum / m_sum.length - 1, chernoffEnd.lambda, chernoffEnd.k};
}

double TailBound::lowest(double mass) const { return edge(mass, -1).x; }

double TailBound::highest(double mass) const { return edge(mass, 1).x; }

double TailBound::beyondFrom(const Edge &from, double x) const
{
    // Three bounds that cost nothing once an edge is known: Chernoff's at the edge's lambda
    // (valid at any lambda of the side), Bernstein's (the terms lie at most 1 - P above their
    // mean, P below it), and the newest coincidences' near the support's end; the least.
    const double L = m_sum.length;
    const double s = (x + 1) * L / 2;
    if (x >= supportHigh() || x < supportLow())
        return 0;
    const double r = s - m_meanSum;
    if (r == 0 || m_varianceSum <= 0)
        return r > 0 || m_varianceSum > 0 ? 1 : 0;
    const double side = r > 0 ? 1 : -1;
    const double most = side > 0 ? 1 - m_sum.p : m_sum.p;
    double bound = std::exp(-r * r / (2 * (m_varianceSum + most * std::abs(r) / 3)));
    if (from.lambda * side > 0)
        bound = std::min(bound, std::exp(from.k - from.lambda * s));
    return std::min(bound, newestAlike(s, side));
}

} // namespace terna::exact
