#pragma once

#include <complex>
#include <cstdint>
#include <mutex>
#include <vector>

// The exact distribution of twice a correlator's output. After n samples the leaky sum is
//   S = w^n S0 + sum_{j<n} w^j c_j,  w = 1 - 1/L,
// with c_j independent Bernoulli(P) coincidences (j = 0 the newest), and the compared value is
// X = 2 S / L - 1. Its law depends only on P, L, n and S0.
//
// Method: the characteristic function is exact and cheap, and X is bounded, so its tail follows
// from a Fourier series with no aliasing error at all (the sawtooth identity below). The terms
// whose weight is large at a frequency t are multiplied out one by one; for all the smaller ones
// log(1 - P + P e^{i t a}) is expanded in the cumulants of the coincidence out to half its
// radius of convergence, |ln((1 - P) / P) + i pi| >= pi, where 60 orders leave 2^-60 of it, and
// their power sums sum_j w^{jr} are geometric in closed form. The only error is where the
// series stops: when |phi| stays below kPhiFloor for a whole period of the largest weight.
// Beyond where Chernoff's bound (TailBound) leaves less than kDecidedMass, a tail is 1 or 0 and
// no series is built.
namespace terna::exact {

// The number of samples of a sum that has run for ever: its stationary law, whatever S0 was.
inline constexpr std::int64_t kSettled = -1;

struct LeakySum {
    double p = 0.5;                 // each coincidence's probability
    int length = 100;            // L, the averaging length, 2 or more
    std::int64_t samples = kSettled; // n, or kSettled
    double startSum = 0;            // S0, of no weight when settled

    friend bool operator==(const LeakySum &, const LeakySum &) = default;
};

// Chernoff's bound on the tails of twice the output, from the exact cumulant generating function
// of the sum, K(lambda) = log E e^{lambda S} = lambda w^n S0 + sum_{j<n} log(1 - P + P e^{lambda w^j}):
// P(S >= s) <= e^{K(lambda) - lambda s} for every lambda > 0, P(S <= s) the same for lambda < 0,
// and the least over lambda is the tightest bound of the kind. It holds tight where Bernstein's
// inequality is loose, on a skewed output (few rare non-coincidences, at high Si/Ni and short
// L), and it costs a few evaluations of K: the terms with |lambda| w^j beyond the cumulants'
// reach one by one, all the smaller ones in the cumulants, their power sums in closed form.
class TailBound {
public:
    explicit TailBound(const LeakySum &sum);

    // At most the tail beyond x: P(X > x) for x above the mean, P(X <= x) below it (1 at the
    // mean). The least over lambda, or the first bound found below `enough`; near an end of the
    // support the newest coincidences' bound where it is less.
    double beyond(double x, double enough = 0) const;
    // The narrowest range whose tails each hold at most `mass`, within the support: Chernoff's
    // ends, or near an end of the support the newest coincidences' (all of them 1 at the top).
    double lowest(double mass) const;
    double highest(double mass) const;

    // An end of such a range with the lambda that gives it and K there: from it, the bound
    // beyond any threshold further out costs nothing (beyondFrom), valid if not the least.
    struct Edge {
        double x = 0; // twice the output at the end
        double lambda = 0;
        double k = 0;
    };
    Edge edge(double mass, double side) const;
    double beyondFrom(const Edge &from, double x) const;

    double mean() const { return 2 * m_meanSum / m_sum.length - 1; }
    // The support: no coincidence at all, and every one.
    double supportLow() const { return 2 * m_start / m_sum.length - 1; }
    double supportHigh() const { return 2 * (m_start + m_weights) / m_sum.length - 1; }

    // K and its first two derivatives at lambda.
    struct Value {
        double k = 0, slope = 0, curvature = 0;
    };
    Value cumulantGenerating(double lambda) const;

private:
    double chernoff(double s, double distance, double enough) const;
    double newestAlike(double s, double side) const;
    // Chernoff's end of the range, in units of the sum, with its lambda and K.
    struct SumEnd {
        double sum = 0, lambda = 0, k = 0;
    };
    SumEnd narrowest(double mass, double side) const;
    double nearTheEnd(double mass, double side) const;

    LeakySum m_sum;
    std::vector<double> m_cumulants;
    std::vector<double> m_geometric;
    double m_lnw = 0;
    double m_endWeight = 0; // w^n, 0 when settled
    double m_start = 0;     // w^n S0
    double m_weights = 0;   // sum_{j<n} w^j
    double m_meanSum = 0;
    double m_varianceSum = 0;
};

class OutputDistribution {
public:
    // |phi| below which the series stops; the tails are then right to about this, absolutely.
    static constexpr double kPhiFloor = 1e-12;
    // The probability left outside [lowest(), highest()] at most, on each side.
    static constexpr double kOutsideMass = 1e-17;
    // Where the bound leaves less than this beyond a threshold, its tail is 1 (or the bound, below
    // the support's end, 0 from it) and no series is built or summed for it.
    static constexpr double kDecidedMass = 1e-13;

    // gridWidth, when given, is a range the grid must cover beyond the support's own width, so
    // that two distributions on the same grid can be combined (the difference of two outputs
    // spans both widths). The moments and the range the bound decides are computed at once
    // (microseconds); the series only when a value needs it, once, by whichever thread asks
    // first.
    // phiFloor, when given, replaces kPhiFloor: a series stopped far lower measures what the
    // one stopped at kPhiFloor leaves out.
    explicit OutputDistribution(const LeakySum &sum, double gridWidth = 0, double phiFloor = kPhiFloor);

    const LeakySum &sum() const { return m_sum; }

    // P(X > x): strictly above, as the step compares. At an atom the series gives the midpoint
    // P(X > x) + P(X = x) / 2; the largest atom of a step's 20001 samples weighs less than 1e-300.
    // 0 only from the support's end up, where no sequence of coincidences reaches: below it a
    // tail the series does not resolve (where the bound decides it, beyond highest(), or under
    // kPhiFloor) is the bound on it, at most kPhiFloor and at least the smallest normal double:
    // small, positive, and never below the truth.
    double tail(double x) const;
    // A tail with the size of what its computation leaves out: the bound beyond x where the
    // bound decides it, the series' leftOut() where the series gives it.
    struct Tail {
        double value = 0;
        double leftOut = 0;
        // The series stopped at its cap with more than its floor left out.
        bool approximate = false;
    };
    Tail tailWithError(double x) const;
    // The density, for plotting (0 outside the support).
    double density(double x) const;
    // The integral of tail() from a to b.
    double integratedTail(double a, double b) const;

    double mean() const { return m_mean; }
    double deviation() const { return m_deviation; }
    double skewness() const { return m_skewness; }
    // Below decidedLow() the tail is 1, from decidedHigh() on at most kDecidedMass (the bound),
    // without the series. Each is found the first time a threshold on its side of the mean is asked
    // (microseconds, a tenth of a millisecond for the top at high Si/Ni and Beta 100).
    double decidedLow() const;
    double decidedHigh() const;
    // The range the series covers: the support, narrowed to where all but kOutsideMass of each
    // tail lies. Below it tail() is 1, above it at most kOutsideMass.
    double lowest() const;
    double highest() const;

    // E exp(i u X), evaluated directly at any u.
    std::complex<double> characteristic(double u) const;

    // The series: step Delta in u and E exp(i k Delta (X - mean)) for k = 1 ... K.
    double step() const;
    const std::vector<std::complex<double>> &centredSeries() const;
    // The largest |phi| seen beyond the last term kept: the size of what the series leaves out.
    double leftOut() const;
    // The series stopped at its cap of terms with more than its floor left out: its values are
    // approximate (where the output is most skewed, from about +22 dB at Beta 100 and +27 dB
    // at Beta 200, for thresholds the bound does not decide; nothing in the program asks there).
    bool approximate() const { return leftOut() > m_phiFloor; }

    // The series built so far by every distribution: what a test of the bound's shortcut counts.
    static std::uint64_t seriesBuilt();

private:
    std::complex<double> centredLogCumulantPart(double t, std::int64_t m) const;
    // A tail the series does not resolve: the bound on it, within [DBL_MIN, kPhiFloor].
    double unresolvedTail(double x) const;
    std::int64_t directTerms(double t, double weight) const;
    double powerSum(int r, std::int64_t from) const;
    void buildSeries() const;
    template <typename Term>
    double seriesSum(double y, Term term) const;

    LeakySum m_sum;
    TailBound m_bound;
    double m_gridWidth = 0;
    double m_phiFloor = kPhiFloor;
    std::vector<double> m_cumulants;
    std::vector<double> m_geometric; // 1 / (1 - w^r)
    double m_endWeight = 0;          // w^n, 0 when settled
    double m_lnw = 0;
    double m_reach = 0;  // the largest t w^j expanded in cumulants
    double m_start = 0; // w^n S0
    double m_mean = 0;
    double m_deviation = 0;
    double m_skewness = 0;
    mutable std::once_flag m_lowDecided, m_highDecided;
    mutable TailBound::Edge m_decidedLow;
    mutable TailBound::Edge m_decidedHigh;
    // The series and its range, built once on the first ask.
    mutable std::once_flag m_built;
    mutable double m_low = 0;
    mutable double m_high = 0;
    mutable double m_step = 0;
    mutable double m_leftOut = 0;
    mutable std::vector<std::complex<double>> m_series;
};

// The cumulants of a Bernoulli(p) coincidence over r!, r = 0 ... orders: the Taylor coefficients
// of log(1 - p + p e^z).
inline constexpr int kCumulantOrders = 60;
std::vector<double> bernoulliCumulantCoefficients(double p, int orders = kCumulantOrders);

} // namespace terna::exact
