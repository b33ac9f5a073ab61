#pragma once

#include <complex>
#include <cstdint>
#include <vector>

// The exact distribution of twice a correlator's output. After n samples the leaky sum is
//   S = w^n S0 + sum_{j<n} w^j c_j,  w = 1 - 1/L,
// with c_j independent Bernoulli(P) coincidences (j = 0 the newest), and the compared value is
// X = 2 S / L - 1. Its law depends only on P, L, n and S0.
//
// Method: the characteristic function is exact and cheap, and X is bounded, so its tail follows
// from a Fourier series with no aliasing error at all (the sawtooth identity below). The terms
// whose weight is large at a frequency t (t w^j > 1/2) are multiplied out one by one; for all
// the smaller ones log(1 - P + P e^{i t a}) is expanded in the cumulants of the coincidence,
// whose radius of convergence is at least pi, so 28 orders leave less than 1e-17, and their
// power sums sum_j w^{jr} are geometric in closed form. The only error is where the series
// stops: when |phi| stays below kPhiFloor for a whole period of the largest weight.
namespace terna::exact {

// The number of samples of a sum that has run for ever: its stationary law, whatever S0 was.
inline constexpr std::int64_t kSettled = -1;

struct LeakySum {
    double p = 0.5;                 // each coincidence's probability
    int lunghezza = 100;            // L, the averaging length, 2 or more
    std::int64_t samples = kSettled; // n, or kSettled
    double startSum = 0;            // S0, of no weight when settled

    friend bool operator==(const LeakySum &, const LeakySum &) = default;
};

class OutputDistribution {
public:
    // |phi| below which the series stops; the tails are then right to about this, absolutely.
    static constexpr double kPhiFloor = 1e-12;
    // The probability left outside [lowest(), highest()] at most, on each side.
    static constexpr double kOutsideMass = 1e-17;

    // gridWidth, when given, is a range the grid must cover beyond the support's own width, so
    // that two distributions on the same grid can be combined (the difference of two outputs
    // spans both widths).
    explicit OutputDistribution(const LeakySum &sum, double gridWidth = 0);

    const LeakySum &sum() const { return m_sum; }

    // P(X > x): strictly above, as the step compares. At an atom the series gives the midpoint
    // P(X > x) + P(X = x) / 2; the largest atom of a step's 20001 samples weighs less than 1e-300.
    // 0 only from the support's end up, where no sequence of coincidences reaches: below it a
    // tail the series cannot resolve (beyond highest(), or under kPhiFloor) is the least of
    // kPhiFloor and Bernstein's bound on it, and at least the smallest normal double: a bound,
    // positive.
    double tail(double x) const;
    // The density, for plotting (0 outside the support).
    double density(double x) const;
    // The integral of tail() from a to b.
    double integratedTail(double a, double b) const;

    double mean() const { return m_mean; }
    double deviation() const { return m_deviation; }
    double skewness() const { return m_skewness; }
    // The range the series covers: the support, narrowed to where all but kOutsideMass of each
    // tail lies. Below it tail() is 1, above it at most kOutsideMass.
    double lowest() const { return m_low; }
    double highest() const { return m_high; }

    // E exp(i u X), evaluated directly at any u.
    std::complex<double> characteristic(double u) const;

    // The series: step Delta in u and E exp(i k Delta (X - mean)) for k = 1 ... K.
    double step() const { return m_step; }
    const std::vector<std::complex<double>> &centredSeries() const { return m_series; }
    // The largest |phi| seen beyond the last term kept: the size of what the series leaves out.
    double leftOut() const { return m_leftOut; }

private:
    std::complex<double> centredLogCumulantPart(double t, std::int64_t m) const;
    // A tail too small for the series: Bernstein's bound on it, within [DBL_MIN, kPhiFloor].
    double unresolvedTail(double x) const;
    std::int64_t directTerms(double t, double weight) const;
    double powerSum(int r, std::int64_t from) const;
    void buildSeries(double width);
    template <typename Term>
    double seriesSum(double y, Term term) const;

    LeakySum m_sum;
    std::vector<double> m_cumulants;
    std::vector<double> m_geometric; // 1 / (1 - w^r)
    double m_endWeight = 0;          // w^n, 0 when settled
    double m_lnw = 0;
    double m_start = 0; // w^n S0
    double m_mean = 0;
    double m_deviation = 0;
    double m_skewness = 0;
    double m_low = 0;
    double m_high = 0;
    double m_top = 0;       // the support's end: every coincidence 1
    double m_varianceS = 0; // of the sum S
    double m_step = 0;
    double m_leftOut = 0;
    std::vector<std::complex<double>> m_series;
};

// The cumulants of a Bernoulli(p) coincidence over r!, r = 0 ... kCumulantOrders.
inline constexpr int kCumulantOrders = 28;
std::vector<double> bernoulliCumulantCoefficients(double p);

} // namespace terna::exact
