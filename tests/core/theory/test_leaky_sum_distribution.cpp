#include "core/theory/coincidence.h"
#include "core/theory/detection_theory.h"
#include "core/theory/exact_prediction.h"
#include "core/theory/leaky_sum_distribution.h"
#include "core/rules/amplitude.h"
#include "core/sim/sample.h"
#include "core/sim/sample_loop.h"
#include "core/sim/uniform_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <complex>
#include <cstdint>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

using namespace terna;
using namespace terna::exact;

namespace {

// Every sequence of n coincidences through the step's own recurrence, from S0: each value of
// twice the output with its probability.
struct Outcome {
    double doubled;
    double probability;
};

std::vector<Outcome> enumerate(double p, int length, int n, double startSum)
{
    std::vector<Outcome> all;
    all.reserve(std::size_t(1) << n);
    for (std::uint32_t mask = 0; mask < (1u << n); ++mask) {
        double sum = startSum;
        double probability = 1;
        for (int i = 0; i < n; ++i) {
            const double c = (mask >> i) & 1;
            sum = updatedSum(c, sum, length);
            probability *= c != 0 ? p : 1 - p;
        }
        all.push_back({2 * (sum / length - 0.5), probability});
    }
    return all;
}

struct SmallCase {
    double p;
    int length;
    int n;
    double startSum;
};

constexpr SmallCase kSmall[] = {
    {0.5 + 0x1p-47, 3, 14, 0}, {0.7, 10, 14, 2.5}, {0.958, 100, 14, 0}, {0.958, 100, 14, 64},
    {0.5419, 3200, 12, 3000}, {0.3, 4, 16, 1},
};

// Where the output is most skewed, at high Si/Ni: few non-coincidences, each lowering twice the
// output by about 2/L (the model's P at +18, +24 and +30 dB).
constexpr SmallCase kSkewed[] = {
    {0.958, 100, 14, 0}, {0.979, 100, 16, 100}, {0.9895, 100, 15, 50}, {0.9895, 200, 16, 0},
};

std::vector<SmallCase> smallAndSkewed()
{
    std::vector<SmallCase> all(std::begin(kSmall), std::end(kSmall));
    all.insert(all.end(), std::begin(kSkewed), std::end(kSkewed));
    return all;
}

TEST(LeakySumDistribution, CumulantSeriesEqualsTheLogarithmWithinItsReach)
{
    // log(1 - P + P e^z) is analytic within |ln((1 - P) / P) + i pi| of 0; the series of its
    // kCumulantOrders cumulants is taken out to half of that, around the whole circle.
    for (const double p : {0.5 + 0x1p-47, 0.3, 0.7, 0.958, 0.9895}) {
        const std::vector<double> h = bernoulliCumulantCoefficients(p);
        ASSERT_EQ(h.size(), std::size_t(kCumulantOrders) + 1);
        const double radius = std::hypot(std::log((1 - p) / p), std::numbers::pi);
        for (int a = 0; a < 64; ++a) {
            const std::complex<double> z = std::polar(radius / 2, 2 * std::numbers::pi * a / 64);
            std::complex<double> series = 0, power = 1;
            for (int r = 1; r <= kCumulantOrders; ++r) {
                power *= z;
                series += h[std::size_t(r)] * power;
            }
            std::complex<double> difference = series - std::log(1 - p + p * std::exp(z));
            difference.imag(std::remainder(difference.imag(), 2 * std::numbers::pi)); // a branch apart
            EXPECT_LT(std::abs(difference), 1e-14) << "P " << p << " z " << z;
        }
    }
}

TEST(LeakySumDistribution, CharacteristicFunctionEqualsTheSumOverAllSequences)
{
    // Frequencies where every term is expanded in cumulants, where some and where all are
    // multiplied out (t = 2u/L up to 600, the last frequency of +18 dB at Beta 100).
    for (const SmallCase &c : smallAndSkewed()) {
        const OutputDistribution d({c.p, c.length, c.n, c.startSum});
        const std::vector<Outcome> all = enumerate(c.p, c.length, c.n, c.startSum);
        for (const double t : {0.05, 0.3, 0.49, 0.51, 1.0, 1.6, 2.3, 2.7, 7.0, 19.0, 40.0, 130.0, 600.0}) {
            const double u = t * c.length / 2;
            std::complex<double> expected = 0;
            for (const Outcome &o : all)
                expected += o.probability * std::exp(std::complex<double>(0, u * o.doubled));
            // Both sides round the phase u X to a relative 1e-16.
            EXPECT_LT(std::abs(d.characteristic(u) - expected), 1e-13 + 1e-15 * u)
                << "p " << c.p << " L " << c.length << " S0 " << c.startSum << " t " << t;
        }
    }
}

TEST(LeakySumDistribution, MomentsEqualThoseOfAllSequences)
{
    for (const SmallCase &c : kSmall) {
        const OutputDistribution d({c.p, c.length, c.n, c.startSum});
        double mean = 0, second = 0, third = 0;
        for (const Outcome &o : enumerate(c.p, c.length, c.n, c.startSum))
            mean += o.probability * o.doubled;
        for (const Outcome &o : enumerate(c.p, c.length, c.n, c.startSum)) {
            second += o.probability * std::pow(o.doubled - mean, 2);
            third += o.probability * std::pow(o.doubled - mean, 3);
        }
        EXPECT_NEAR(d.mean(), mean, 1e-13) << c.p << " " << c.length;
        EXPECT_NEAR(d.deviation(), std::sqrt(second), 1e-13 * (1 + std::sqrt(second))) << c.p << " " << c.length;
        EXPECT_NEAR(d.skewness(), third / std::pow(second, 1.5), 1e-9) << c.p << " " << c.length;
    }
}

// The tail of a whole step against the enumeration of its 14 newest samples, where the large
// weights and so all the roughness of the law are, each sequence joined with the tail of the
// older samples' sum: S = D + w^14 S_old. The older part is its own distribution, on its own
// support and grid, so this checks the series' tail and not an identity of the code.
TEST(LeakySumDistribution, TailEqualsTheEnumerationOfTheNewestSamples)
{
    constexpr int q = 14;
    struct Case {
        double p;
        int length;
        std::int64_t samples;
        double startSum;
    };
    for (const Case c : {Case{signalCoincidence(18), 100, kSettled, 0}, Case{signalCoincidence(12), 100, 20001, 37},
                         Case{0.5 + 0x1p-47, 6400, 20001, 0}, Case{signalCoincidence(-6), 3200, kSettled, 0},
                         Case{signalCoincidence(18), 100, 20001, 100}}) {
        const OutputDistribution whole({c.p, c.length, c.samples, c.startSum});
        const OutputDistribution older({c.p, c.length, c.samples == kSettled ? kSettled : c.samples - q, c.startSum});
        const double L = c.length;
        const double wq = std::exp(q * std::log1p(-1 / L));
        for (const double z : {-2.5, -1.0, 0.0, 0.7, 2.0}) {
            const double x = whole.mean() + z * whole.deviation();
            const double s = (x + 1) * L / 2; // the sum whose doubled output is x
            double expected = 0;
            for (std::uint32_t mask = 0; mask < (1u << q); ++mask) {
                double newest = 0, probability = 1;
                for (int j = 0; j < q; ++j) {
                    const bool c1 = (mask >> j) & 1;
                    newest += c1 ? std::exp(j * std::log1p(-1 / L)) : 0;
                    probability *= c1 ? c.p : 1 - c.p;
                }
                expected += probability * older.tail(2 * ((s - newest) / wq) / L - 1);
            }
            EXPECT_NEAR(whole.tail(x), expected, 1e-9) << "p " << c.p << " L " << c.length << " z " << z;
        }
    }
}

TEST(LeakySumDistribution, DensityAndTailAgreeWithTheMean)
{
    for (const LeakySum s : {LeakySum{signalCoincidence(18), 100}, LeakySum{0.5, 6400, 20001, 0},
                             LeakySum{signalCoincidence(0), 3200}}) {
        const OutputDistribution d(s);
        // E X = lowest + integral of the tail over the support.
        EXPECT_NEAR(d.lowest() + d.integratedTail(d.lowest(), d.highest()), d.mean(), 1e-12);
        // The density integrates to 1 over mean +- 12 deviations (Simpson's rule, 4000 panels).
        const double a = d.mean() - 12 * d.deviation(), b = std::min(d.highest(), d.mean() + 12 * d.deviation());
        const int n = 4000;
        const double h = (b - a) / n;
        double area = d.density(a) + d.density(b);
        for (int i = 1; i < n; ++i)
            area += (i % 2 ? 4 : 2) * d.density(a + i * h);
        EXPECT_NEAR(area * h / 3, 1, 1e-6) << s.p << " " << s.length;
        // And the tail falls by the density's integral between two thresholds.
        const double x1 = d.mean() - d.deviation(), x2 = d.mean() + 0.5 * d.deviation();
        double between = 0;
        const double k = (x2 - x1) / n;
        between = d.density(x1) + d.density(x2);
        for (int i = 1; i < n; ++i)
            between += (i % 2 ? 4 : 2) * d.density(x1 + i * k);
        EXPECT_NEAR(d.tail(x1) - d.tail(x2), between * k / 3, 1e-6);
        EXPECT_LT(d.leftOut(), OutputDistribution::kPhiFloor);
    }
}

// A long seeded simulation of the step's own leaky sums, through the program's draws,
// coincidences and recurrence, against the predicted rates at thresholds from 2.5 deviations
// below each mean to 2.5 above. Samples are taken every `spacing` samples, far enough apart
// that they are independent (w^2000 = 2e-9 at Beta 100; at Beta 3200 the step's own 20001
// samples, w^20001 = 0.0019, a variance larger by 0.4 %, allowed for). Tolerance: 4.5 binomial
// standard errors for each of the 120 comparisons (all pass by chance with probability 0.999).
TEST(LeakySumDistribution, AgreesWithALongSimulationOfTheSteps)
{
    struct Case {
        int length;
        int spacing;
        int samples;
    };
    for (const Case c : {Case{100, 2000, 40000}, Case{3200, 20001, 4000}}) {
        for (const int dB : {18, 12, 0, -6}) {
            SimulationState s;
            s.lunghezza = std::int16_t(c.length);
            s.ampiezza = std::pow(10.0, dB / 20.0);
            UniformSource source(std::uint64_t(1000 + dB + c.length));
            for (int i = 0; i < 10; ++i)
                sampleBlock<Beams::Both>(s, source); // settles: w^200010 < 1e-27
            std::vector<double> x18, x348;
            for (int k = 0; k < c.samples; ++k) {
                for (int i = 0; i < c.spacing; ++i) {
                    campione(s, source);
                    s.somma18 = updatedSum(coincidenza(s.ingresso18a, s.ingresso18b), s.somma18, s.lunghezza);
                    s.somma348 = updatedSum(coincidenza(s.disturbo1, s.disturbo2), s.somma348, s.lunghezza);
                }
                x18.push_back(2 * (s.somma18 / s.lunghezza - 0.5));
                x348.push_back(2 * (s.somma348 / s.lunghezza - 0.5));
            }
            const auto signal = distribution({signalCoincidence(dB), c.length});
            const auto noise = distribution({noiseCoincidence(), c.length});
            const double inflation = c.spacing == 20001 ? 1.004 : 1;
            for (const double z : {-2.5, -1.0, 0.0, 1.0, 2.0, 2.5}) {
                const double t18 = signal->mean() + z * signal->deviation();
                const double t348 = noise->mean() + z * noise->deviation();
                int above18 = 0, above348 = 0;
                for (int k = 0; k < c.samples; ++k) {
                    above18 += x18[std::size_t(k)] > t18;
                    above348 += x348[std::size_t(k)] > t348;
                }
                const double p18 = predictedDetection(t18, dB, c.length);
                const double p348 = predictedFalseAlarm(t348, c.length);
                EXPECT_NEAR(double(above18) / c.samples, p18, 4.5 * std::sqrt(inflation * p18 * (1 - p18) / c.samples))
                    << dB << " dB, Beta " << c.length << ", z " << z;
                EXPECT_NEAR(double(above348) / c.samples, p348, 4.5 * std::sqrt(inflation * p348 * (1 - p348) / c.samples))
                    << "noise, Beta " << c.length << ", z " << z;
            }
        }
    }
}

// Where the Gaussian is most wrong: +18 dB, Beta 100, Soglia 0.916, the output's skewness is
// -0.43 and the rate is about 53 %, not the Gaussian's 50.1 %. 100 000 independent samples of
// the step's sum: a standard error of 0.16 %, so 4 of them leave the Gaussian 17 errors away.
TEST(LeakySumDistribution, PredictsTheSkewedOutputAtHighSignalToNoise)
{
    SimulationState s;
    s.lunghezza = 100;
    s.ampiezza = std::pow(10.0, 18 / 20.0);
    UniformSource source(18916);
    for (int i = 0; i < 2000; ++i) {
        campione(s, source);
        s.somma18 = updatedSum(coincidenza(s.ingresso18a, s.ingresso18b), s.somma18, 100);
    }
    constexpr int kSamples = 100000;
    int above = 0;
    for (int k = 0; k < kSamples; ++k) {
        for (int i = 0; i < 2000; ++i) {
            campione(s, source);
            s.somma18 = updatedSum(coincidenza(s.ingresso18a, s.ingresso18b), s.somma18, 100);
        }
        above += 2 * (s.somma18 / 100 - 0.5) > 0.916;
    }
    const double predicted = predictedDetection(0.916, 18, 100);
    std::printf("P(D) at +18 dB, Soglia 0.916: simulated %.4f, exact %.4f, Gaussian %.4f\n",
                double(above) / kSamples, predicted, theory::predictedDetection(0.916, 18, 100));
    EXPECT_NEAR(double(above) / kSamples, predicted, 4 * std::sqrt(predicted * (1 - predicted) / kSamples));
    // The settled sum's cumulants are those of one coincidence times the power sums of the weights:
    // kappa_j (1 - w^j)^-1, so its skewness is kappa_3 / kappa_2^1.5 of those.
    const double p = signalCoincidence(18);
    const double w = 1 - 1.0 / 100;
    const double k2 = p * (1 - p) / (1 - w * w);
    const double k3 = p * (1 - p) * (1 - 2 * p) / (1 - w * w * w);
    const auto d = distribution({p, 100});
    EXPECT_NEAR(d->skewness(), k3 / std::pow(k2, 1.5), 1e-9);
    EXPECT_LT(d->skewness(), -0.4) << "the skew the Gaussian leaves out";
    // Two deviations up, the skewed output's tail is far thinner than the Gaussian's 2.3 %.
    std::printf("+2 deviations: exact %.4f, Gaussian %.4f\n", d->tail(d->mean() + 2 * d->deviation()),
                theory::normalTail(2));
    EXPECT_LT(d->tail(d->mean() + 2 * d->deviation()), 0.015);
}

// The first steps from zero sums at Beta 6400: the first step's sum holds only 0.956 of its
// settled mean, which puts twice the output 5 deviations low; the second still 0.2 deviations.
// 1500 runs of two steps from zero: 4.5 binomial standard errors.
TEST(LeakySumDistribution, FirstStepsFromZeroSumsAtBeta6400)
{
    constexpr int kRuns = 1500;
    std::vector<double> first, second;
    UniformSource source(6400);
    for (int r = 0; r < kRuns; ++r) {
        SimulationState s;
        s.lunghezza = 6400;
        s.ampiezza = std::pow(10.0, -6 / 20.0);
        sampleBlock<Beams::Both>(s, source);
        first.push_back(2 * (s.somma348 / 6400 - 0.5));
        sampleBlock<Beams::Both>(s, source);
        second.push_back(2 * (s.somma348 / 6400 - 0.5));
    }
    const double p = noiseCoincidence();
    const auto one = distribution(stepSum(p, 6400, 1, 0.0));
    const auto two = distribution(stepSum(p, 6400, 2, 0.0));
    const auto settled = distribution({p, 6400});
    // From zero, the first step's sum has the mean p L (1 - w^20001), short of the settled p L.
    EXPECT_NEAR(one->mean(), 2 * p * (1 - std::pow(1 - 1.0 / 6400, 20001)) - 1, 1e-9);
    for (const double z : {-1.5, 0.0, 1.5}) {
        for (const auto &[values, d] : {std::pair{&first, one}, std::pair{&second, two}}) {
            const double x = d->mean() + z * d->deviation();
            int above = 0;
            for (const double v : *values)
                above += v > x;
            const double predicted = d->tail(x);
            EXPECT_NEAR(double(above) / kRuns, predicted, 4.5 * std::sqrt(predicted * (1 - predicted) / kRuns))
                << "step " << (values == &first ? 1 : 2) << " z " << z;
        }
    }
    // The settled law would be far off for the first step.
    EXPECT_GT(settled->tail(one->mean()) - one->tail(one->mean()), 0.45);
}

// K(lambda) = log E e^{lambda S} over all sequences, its slope the tilted law's mean and its
// curvature the tilted law's variance: where every term is taken one by one, where some are and
// where all are expanded in cumulants, on both sides.
TEST(TailBound, CumulantGeneratingFunctionEqualsThatOfAllSequences)
{
    for (const SmallCase &c : smallAndSkewed()) {
        const TailBound bound({c.p, c.length, c.n, c.startSum});
        const std::vector<Outcome> all = enumerate(c.p, c.length, c.n, c.startSum);
        for (const double lambda : {-40.0, -9.0, -2.4, -0.4, 0.0, 0.3, 1.7, 2.4, 6.0, 30.0}) {
            double largest = -1e300;
            for (const Outcome &o : all)
                largest = std::max(largest, lambda * (o.doubled + 1) * c.length / 2);
            double z = 0, first = 0;
            for (const Outcome &o : all) {
                const double sum = (o.doubled + 1) * c.length / 2;
                const double weight = o.probability * std::exp(lambda * sum - largest);
                z += weight;
                first += weight * sum;
            }
            const double k = largest + std::log(z), mean = first / z;
            double second = 0;
            for (const Outcome &o : all) {
                const double sum = (o.doubled + 1) * c.length / 2;
                second += o.probability * std::exp(lambda * sum - largest) * (sum - mean) * (sum - mean);
            }
            const double variance = second / z;
            const TailBound::Value v = bound.cumulantGenerating(lambda);
            const std::string at = "P " + std::to_string(c.p) + " L " + std::to_string(c.length) + " lambda " +
                                   std::to_string(lambda);
            EXPECT_NEAR(v.k, k, 1e-12 * (1 + std::abs(k))) << at;
            EXPECT_NEAR(v.slope, mean, 1e-11 * (1 + std::abs(mean))) << at;
            EXPECT_NEAR(v.curvature, variance, 1e-9 * (1 + variance)) << at;
        }
    }
}

// The bound is never below the tail it bounds, whatever the threshold, and the ranges it gives
// leave outside at most the mass asked for: against all sequences, on the skewed laws too.
TEST(TailBound, BoundsEveryTailOfAllSequences)
{
    for (const SmallCase &c : smallAndSkewed()) {
        const LeakySum sum{c.p, c.length, c.n, c.startSum};
        const TailBound bound(sum);
        const std::vector<Outcome> all = enumerate(c.p, c.length, c.n, c.startSum);
        const auto above = [&](double x) {
            double total = 0;
            for (const Outcome &o : all)
                total += o.doubled > x ? o.probability : 0;
            return total;
        };
        const auto atOrBelow = [&](double x) {
            double total = 0;
            for (const Outcome &o : all)
                total += o.doubled <= x ? o.probability : 0;
            return total;
        };
        const double low = bound.supportLow(), high = bound.supportHigh();
        int checked = 0;
        for (int i = -2; i <= 300; ++i) {
            // Between the atoms' grid, so that no rounding puts an atom on the other side.
            const double x = low + (high - low) * (i + 0.3183) / 298;
            const double exact = x > bound.mean() ? above(x) : atOrBelow(x);
            EXPECT_GE(bound.beyond(x), exact * (1 - 1e-9)) << "P " << c.p << " L " << c.length << " x " << x;
            checked += exact > 0;
        }
        EXPECT_GT(checked, 100);
        for (const double mass : {1e-2, 1e-4, 1e-8, 1e-13}) {
            EXPECT_LE(atOrBelow(bound.lowest(mass) - 1e-12), mass * (1 + 1e-9)) << c.p << " " << c.length << " " << mass;
            EXPECT_LE(above(bound.highest(mass) + 1e-12), mass * (1 + 1e-9)) << c.p << " " << c.length << " " << mass;
            EXPECT_LE(bound.lowest(mass), bound.mean());
            EXPECT_GE(bound.highest(mass), bound.mean());
        }
    }
}

// The tail from a distribution's own series, whatever the bound decides: the sawtooth identity
// summed over centredSeries().
double seriesTail(const OutputDistribution &d, double x)
{
    const double y = x - d.mean();
    double s = 0;
    for (std::size_t k = 1; k <= d.centredSeries().size(); ++k)
        s += (d.centredSeries()[k - 1] * std::exp(std::complex<double>(0, -double(k) * d.step() * y))).imag() / double(k);
    return 0.5 - d.step() * y / (2 * std::numbers::pi) + s / std::numbers::pi;
}

// Chernoff's bound is tight: within a small factor of the settled tails it bounds, from the
// Gaussian-like law at Beta 6400 to the skewed one at +18 dB, Beta 100 (a factor of about
// 2.5 z at z deviations for a Gaussian, more for a skewed lower tail).
TEST(TailBound, LiesWithinAFewTimesTheTailsItBounds)
{
    struct Case {
        double dB;
        int length;
    };
    double widest = 0;
    for (const Case c : {Case{-6, 100}, Case{8, 100}, Case{12, 100}, Case{18, 100}, Case{24, 400}, Case{0, 6400}}) {
        const LeakySum sum{signalCoincidence(c.dB), c.length};
        const OutputDistribution d(sum);
        const TailBound bound(sum);
        for (const double z : {-9.0, -7.0, -5.0, -3.0, 3.0, 5.0, 7.0}) {
            const double x = d.mean() + z * d.deviation();
            const double exact = z > 0 ? seriesTail(d, x) : 1 - seriesTail(d, x);
            if (exact < 1e-11 || x <= bound.supportLow() || x >= bound.supportHigh())
                continue;
            const double ratio = bound.beyond(x) / exact;
            EXPECT_GT(ratio, 1 - 1e-3) << c.dB << " dB, Beta " << c.length << ", z " << z;
            EXPECT_LT(ratio, 100) << c.dB << " dB, Beta " << c.length << ", z " << z;
            widest = std::max(widest, ratio);
        }
    }
    std::printf("the bound at most %.1f times the tail\n", widest);
}

// The thresholds of a campaign's targets of P(FA) lie far below the signal's output from +12 dB
// up at every Beta: there each tail is 1 to less than kDecidedMass, and neither a series is
// built nor one summed. Inside the support the series is built once, on the first ask.
TEST(LeakySumDistribution, DecidesTailsOutsideTheSupportWithoutASeries)
{
    std::vector<std::pair<int, double>> thresholds;
    for (const int length : {100, 200, 400, 800, 1600, 3200, 6400})
        for (const double pfa : {1e-6, 1e-3, 0.1, 0.5})
            thresholds.emplace_back(length, thresholdForFalseAlarm(pfa, length));
    const std::uint64_t before = OutputDistribution::seriesBuilt();
    double largest = 0;
    for (double dB = 12; dB <= 30; dB += 0.5) {
        for (const auto &[length, threshold] : thresholds) {
            const OutputDistribution d({signalCoincidence(dB), length});
            const OutputDistribution::Tail t = d.tailWithError(threshold);
            EXPECT_EQ(t.value, 1) << dB << " dB, Beta " << length << ", Soglia " << threshold;
            EXPECT_LE(t.leftOut, OutputDistribution::kDecidedMass);
            EXPECT_FALSE(t.approximate);
            largest = std::max(largest, t.leftOut);
        }
    }
    EXPECT_EQ(OutputDistribution::seriesBuilt(), before) << "a series built for a threshold outside the support";
    std::printf("largest bound left out: %.2g\n", largest);

    const OutputDistribution inside({signalCoincidence(18), 100});
    EXPECT_EQ(OutputDistribution::seriesBuilt(), before);
    const double half = inside.tail(0.95);
    EXPECT_EQ(OutputDistribution::seriesBuilt(), before + 1);
    EXPECT_EQ(inside.tail(0.95), half);
    inside.density(0.9);
    EXPECT_EQ(OutputDistribution::seriesBuilt(), before + 1) << "built once";
}

// Where the bound decides, the series, once built, agrees to kDecidedMass: just outside the
// decided range on either side, for settled laws and a step from given sums.
TEST(LeakySumDistribution, DecidedTailsAgreeWithTheSeries)
{
    for (const LeakySum sum : {LeakySum{signalCoincidence(18), 100}, LeakySum{signalCoincidence(12), 100},
                               LeakySum{signalCoincidence(-6), 400}, LeakySum{noiseCoincidence(), 6400},
                               LeakySum{signalCoincidence(18), 6400, 20001, 0}, LeakySum{signalCoincidence(6), 200}}) {
        const OutputDistribution d(sum);
        for (const double step : {1e-9, 1e-3, 0.02}) {
            const double below = d.decidedLow() - step;
            const double above = d.decidedHigh() + step;
            EXPECT_EQ(d.tail(below), 1);
            // Above, below the support's end, the bound itself: small, never 0; from it, 0.
            if (above < TailBound(sum).supportHigh())
                EXPECT_GT(d.tail(above), 0);
            else
                EXPECT_EQ(d.tail(above), 0);
            EXPECT_LE(d.tail(above), OutputDistribution::kDecidedMass * (1 + 1e-9));
            if (below > d.lowest()) {
                EXPECT_NEAR(seriesTail(d, below), 1, OutputDistribution::kDecidedMass + 2e-14) << sum.p << " " << sum.length;
            }
            if (above < d.highest()) {
                EXPECT_NEAR(seriesTail(d, above), 0, OutputDistribution::kDecidedMass + 2e-14) << sum.p << " " << sum.length;
            }
        }
    }
}

// The tail the old way: the sawtooth identity over the characteristic function, on the grid of
// the support narrowed by Bernstein's inequality (wider than Chernoff's), every term taken
// until |phi| stays below 1e-15 for a whole period of the largest weight. Its only error is
// where it stops, a thousandth of the series' own.
struct ReferenceTails {
    double mean, delta;
    std::vector<std::complex<double>> psi;

    explicit ReferenceTails(const OutputDistribution &d)
        : mean(d.mean())
    {
        const LeakySum &sum = d.sum();
        const double L = sum.length;
        const TailBound bound(sum);
        const double varS = std::pow(d.deviation() * L / 2, 2);
        const double logs = -std::log(OutputDistribution::kOutsideMass);
        const auto reach = [&](double most) {
            const double b = 2 * logs * most / 3;
            return 0.5 * (b + std::sqrt(b * b + 8 * logs * varS));
        };
        const double low = std::max(bound.supportLow(), mean - 2 * reach(sum.p) / L);
        const double high = std::min(bound.supportHigh(), mean + 2 * reach(1 - sum.p) / L);
        delta = 2 * std::numbers::pi / (1.02 * (high - low));
        const int window = std::max(64, int(std::ceil(std::numbers::pi * L / delta)));
        int quiet = 0;
        for (int k = 1; quiet < window; ++k) {
            psi.push_back(d.characteristic(k * delta) * std::exp(std::complex<double>(0, -k * delta * mean)));
            quiet = std::abs(psi.back()) < 1e-15 ? quiet + 1 : 0;
            if (k > 1 << 20) {
                ADD_FAILURE() << "the reference series did not settle";
                break;
            }
        }
    }
    double tail(double x) const
    {
        const double y = x - mean;
        double s = 0;
        for (std::size_t k = 1; k <= psi.size(); ++k)
            s += (psi[k - 1] * std::exp(std::complex<double>(0, -double(k) * delta * y))).imag() / double(k);
        return 0.5 - delta * y / (2 * std::numbers::pi) + s / std::numbers::pi;
    }
};

// The new series (its range narrowed by Chernoff's bound, its tails outside decided by it, its
// product taken four terms at a time) against the old one where the old one holds, up to +18 dB
// at Beta 100 and +24 dB at Beta 200: the same tails to 1e-12, from 8 deviations below the mean
// to 3 above.
TEST(LeakySumDistribution, AgreesWithTheOldSeriesWhereItHolds)
{
    double largest = 0;
    for (const LeakySum sum : {LeakySum{signalCoincidence(18), 100}, LeakySum{signalCoincidence(15), 100},
                               LeakySum{signalCoincidence(12), 100}, LeakySum{signalCoincidence(24), 200},
                               LeakySum{signalCoincidence(18), 100, 20001, 100}, LeakySum{signalCoincidence(-6), 6400},
                               LeakySum{noiseCoincidence(), 6400, 20001, 0}, LeakySum{signalCoincidence(30), 6400}}) {
        const OutputDistribution d(sum);
        const ReferenceTails old(d);
        for (const double z : {-8.0, -6.0, -4.0, -2.0, -1.0, 0.0, 0.5, 1.0, 2.0, 3.0}) {
            const double x = d.mean() + z * d.deviation();
            const double difference = std::abs(d.tail(x) - old.tail(x));
            EXPECT_LT(difference, 1e-12) << "P " << sum.p << " L " << sum.length << " z " << z;
            largest = std::max(largest, difference);
        }
    }
    std::printf("largest difference from the old series: %.2g\n", largest);
}

// The lower tail at high Si/Ni, where the output is most skewed, against a long seeded
// simulation of the step's sums: +18 and +21 dB at Beta 100, from 2 to 5 deviations below the
// mean, samples 1000 apart (w^1000 = 4e-5, independent). 4.5 binomial standard errors; and no
// sample below the decided range, which holds less than 1e-13.
TEST(LeakySumDistribution, AgreesWithALongSimulationOfTheSkewedLowerTail)
{
    constexpr int kSamples = 100000, kSpacing = 1000;
    for (const int dB : {18, 21}) {
        SimulationState s;
        s.lunghezza = 100;
        s.ampiezza = std::pow(10.0, dB / 20.0);
        UniformSource source(std::uint64_t(2100 + dB));
        std::vector<double> x18;
        for (int k = -1; k < kSamples; ++k) {
            for (int i = 0; i < kSpacing; ++i) {
                campione(s, source);
                s.somma18 = updatedSum(coincidenza(s.ingresso18a, s.ingresso18b), s.somma18, s.lunghezza);
            }
            if (k >= 0)
                x18.push_back(2 * (s.somma18 / s.lunghezza - 0.5));
        }
        const auto d = distribution({signalCoincidence(dB), 100});
        for (const double z : {-2.0, -3.0, -4.0, -5.0}) {
            const double x = d->mean() + z * d->deviation();
            const double predicted = 1 - d->tail(x);
            const double below = double(std::count_if(x18.begin(), x18.end(), [x](double v) { return v <= x; })) / kSamples;
            std::printf("%d dB, %.0f deviations: simulated %.5f, exact %.5f\n", dB, z, below, predicted);
            EXPECT_NEAR(below, predicted, 4.5 * std::sqrt(predicted * (1 - predicted) / kSamples)) << dB << " dB, z " << z;
        }
        EXPECT_EQ(std::count_if(x18.begin(), x18.end(), [&](double v) { return v < d->decidedLow(); }), 0);
    }
}

// Where the series cannot reach its floor within its cap of terms (+27 dB at Beta 100, a
// threshold inside the support, which nothing in the program asks for), the distribution says
// its value is approximate; at +18 dB, and where the bound decides, it does not.
TEST(LeakySumDistribution, SaysItsValueIsApproximateWhereTheSeriesStopsAtItsCap)
{
    const OutputDistribution skewed({signalCoincidence(27), 100});
    EXPECT_EQ(skewed.tailWithError(0.3).value, 1);
    EXPECT_FALSE(skewed.tailWithError(0.3).approximate);
    const OutputDistribution::Tail inside = skewed.tailWithError(skewed.mean());
    EXPECT_TRUE(inside.approximate);
    EXPECT_GT(inside.leftOut, OutputDistribution::kPhiFloor);
    EXPECT_TRUE(skewed.approximate());
    const OutputDistribution usual({signalCoincidence(18), 100});
    EXPECT_FALSE(usual.tailWithError(usual.mean()).approximate);
    EXPECT_FALSE(usual.approximate());
    EXPECT_LE(usual.leftOut(), OutputDistribution::kPhiFloor);
}

// Where the series resolves it no more a tail is small but not 0, as long as some sequence of
// coincidences exceeds the threshold: at most Bernstein's bound, written out here from the sum's
// mean and variance (or the smallest normal double, where even the bound underflows), and the
// series' accuracy; 0 from the support's end, 1 when settled, up.
TEST(LeakySumDistribution, ATailIsZeroOnlyFromTheSupportsEnd)
{
    struct Case {
        LeakySum sum;
        double top; // every coincidence 1
    };
    const double w6400 = 1 - 1.0 / 6400;
    const Case cases[] = {{{noiseCoincidence(), 100}, 1},
                          {{noiseCoincidence(), 400}, 1},
                          {{signalCoincidence(-18), 6400}, 1},
                          // The first step from zero sums at Beta 6400 reaches 2 (1 - w^20001) - 1 at most.
                          {{noiseCoincidence(), 6400, 20001, 0}, 1 - 2 * std::pow(w6400, 20001)}};
    for (const Case &c : cases) {
        const OutputDistribution d(c.sum);
        const double L = c.sum.length, w = 1 - 1 / L, p = c.sum.p;
        const double weights2 = c.sum.samples == kSettled ? 1 / (1 - w * w)
                                                          : (1 - std::pow(w * w, double(c.sum.samples))) / (1 - w * w);
        const double varianceS = p * (1 - p) * weights2;
        const auto bernstein = [&](double x) {
            const double r = (x - d.mean()) * L / 2;
            return std::exp(-r * r / (2 * (varianceS + (1 - p) * r / 3)));
        };
        ASSERT_LT(d.highest(), c.top - 0.01) << L;
        // From inside the series' range, through where its value is lost in its accuracy of
        // 10^-12, to the end.
        double previous = 1;
        const double from = d.mean() + 0.6 * (d.highest() - d.mean());
        for (double x = from; x < c.top; x += (c.top - from) / 256) {
            const double tail = d.tail(x);
            EXPECT_GT(tail, 0) << "Beta " << L << " at " << x;
            if (x >= d.highest()) {
                const double bound = std::max(bernstein(x) * (1 + 1e-9), std::numeric_limits<double>::min());
                EXPECT_LE(tail, std::min(OutputDistribution::kPhiFloor, bound)) << L << " at " << x;
                EXPECT_LE(tail, previous) << L << " at " << x;
            }
            previous = tail;
        }
        EXPECT_GT(d.tail(std::nextafter(c.top, 0.0) - 1e-12), 0) << L;
        EXPECT_EQ(d.tail(c.top + 1e-9), 0) << L;
        EXPECT_EQ(d.tail(2), 0) << L;
    }
    EXPECT_EQ(OutputDistribution({noiseCoincidence(), 100}).tail(1), 0) << "the settled sum never reaches L";
}

// The coincidence probability for the draws of a coarse grid, against every triple of signal
// and noises through the step's own arithmetic.
TEST(Coincidence, EqualsTheCountOverEveryDrawOfACoarseGrid)
{
    constexpr int bits = 5;
    constexpr int n = 1 << bits;
    for (const double ampiezza : {0.0, 0.5, 1.0, std::pow(10.0, -6 / 20.0), std::pow(10.0, 18 / 20.0), 3.0, 0.0625}) {
        std::int64_t agree = 0;
        for (int s = -n / 2; s < n / 2; ++s)
            for (int d1 = -n / 2; d1 < n / 2; ++d1)
                for (int d2 = -n / 2; d2 < n / 2; ++d2) {
                    const double segnale = s / double(n);
                    agree += coincidenza(segnale * ampiezza + d1 / double(n), segnale * ampiezza + d2 / double(n)) != 0;
                }
        EXPECT_EQ(coincidenceProbability(ampiezza, bits), double(agree) / (double(n) * n * n)) << ampiezza;
    }
}

TEST(Coincidence, DiffersFromTheModelOnlyByTheGridOfTheDraws)
{
    // Noise alone: each bit is 1 with probability 1/2 - 2^-24 (a draw of exactly 0 is bit 0),
    // so two agree with probability 1/2 + 2^-47, not 1/2.
    EXPECT_EQ(coincidenceProbability(0), 0.5 + 0x1p-47);
    EXPECT_EQ(noiseCoincidence(), coincidenceProbability(0));
    EXPECT_NE(noiseCoincidence(), modelCoincidenceProbability(0));
    // With a signal the grid's effects cancel to the same order: the model holds to 1e-12.
    double largest = 0;
    for (int dB = -18; dB <= 18; dB += 3) {
        const double difference = std::abs(coincidenceProbability(amplitudeAtDb(dB)) - signalCoincidence(dB));
        EXPECT_LT(difference, 1e-12) << dB;
        largest = std::max(largest, difference);
    }
    std::printf("largest difference of the exact coincidence probability from the model: %.2g\n", largest);
}

} // namespace
