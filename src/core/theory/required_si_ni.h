#pragma once

#include "core/theory/input_law.h"

#include <optional>
#include <span>

// The Si/Ni a detection asks for: at a length Beta, with the threshold of a target P(FA), the
// Si/Ni in dB at which the settled P(D) reaches a goal (0.5, 0.9), for the one-bit correlator by
// its exact law and for the linear correlator by its Gaussian model, under either input law; from
// them the integration gain per doubling of Beta and the one-bit correlator's loss. Each may be
// called from several threads at once (the distributions it remembers are guarded).
namespace terna::exact {

enum class Correlator { oneBit, linear };

struct DetectionGoal {
    int length = 100;
    double falseAlarm = 0.01; // the target P(FA), which sets the threshold
    double detection = 0.5;   // the P(D) to reach
};

// The settled P(D) at Si/Ni dB with the goal's threshold: for the one-bit correlator
// predictedDetection at thresholdForFalseAlarm, each under the input law; for the linear one
// linearDetection at linearThreshold.
double goalDetection(const DetectionGoal &goal, double dB, Correlator correlator = Correlator::oneBit,
                     InputLaw law = InputLaw::uniform);

// The lowest and highest Si/Ni the search goes to.
inline constexpr double kLowestRequiredDb = -60;
inline constexpr double kHighestRequiredDb = 40;

// The Si/Ni in dB at which goalDetection reaches goal.detection, to 1e-10 dB: P(D) rises with
// Si/Ni, so the root is bracketed from a first guess (the small-signal deflection) by steps that
// double, then found by Brent's method. None where the goal is not above the target P(FA) (a
// P(D) any signal reaches), or lies below kLowestRequiredDb or beyond kHighestRequiredDb.
std::optional<double> requiredSiNi(const DetectionGoal &goal, Correlator correlator = Correlator::oneBit,
                                   InputLaw law = InputLaw::uniform);

// The one-bit correlator's loss: its required Si/Ni minus the linear correlator's, in dB.
std::optional<double> oneBitLoss(const DetectionGoal &goal, InputLaw law = InputLaw::uniform);

} // namespace terna::exact

namespace terna::theory {

// The one-bit correlator's loss in the small-signal limit, 10 log10 of its efficiency's inverse:
// uniform inputs 10 log10 3 = 4.77 dB (its mean r^2 / 3 against the linear r^2 / 12 over a
// deviation 1/12 of it), Gaussian inputs 10 log10 (pi / 2) = 1.96 dB (mean 2 rho / pi).
double oneBitLossReference(InputLaw law);

// The integration gain: how far the required Si/Ni falls for each doubling of Beta, in dB, the
// least-squares slope of the required Si/Ni against log2 Beta with its sign turned. 1.505 dB
// (10 log10 sqrt 2) where the output is Gaussian and its mean proportional to the signal's power.
// None with fewer than two distinct lengths.
struct RequiredAtLength {
    int length = 0;
    double dB = 0;
};
std::optional<double> integrationGain(std::span<const RequiredAtLength> required);

} // namespace terna::theory
