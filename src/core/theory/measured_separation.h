#pragma once

#include "core/theory/detection_theory.h"

#include <span>

namespace terna {

// How well a run's outputs tell the beams apart, from its pairs of twice the outputs.
struct MeasuredSeparation {
    double dPrime = 0;         // (mean of beam 18 - mean of beam 348) / deviation of beam 348
    double auc = 0;            // the Mann-Whitney statistic, a tie counting one half
    theory::Interval aucInterval{0, 0}; // its 95 % interval
};

// The Mann-Whitney area: the fraction of all pairs (beam-18 value, beam-348 value) in which the
// beam-18 value is the greater, a tie counting 1/2; sorted, so n log n.
//
// The interval is DeLong's: the area's variance from its structural components, the fraction
// of the other sample each value beats. Both outputs of a step share the noises, so the value
// pairs of a step are not independent and the covariance of the two components of a step is
// added (the variance of the mean of V10_i + V01_i over the steps); for unpaired samples of
// different sizes it is left out. The interval is clipped to [0, 1]; when the samples do not
// overlap at all the components do not vary and it closes on the area.
MeasuredSeparation measuredSeparation(std::span<const double> doubled18, std::span<const double> doubled348);

} // namespace terna
