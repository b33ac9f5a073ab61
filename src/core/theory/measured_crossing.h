#pragma once

#include <optional>
#include <span>

// Where a measured detection curve crosses a level of P(D): the required Si/Ni read off a
// campaign's points, with an interval from the points' own intervals.
namespace terna::theory {

// One measured point of a curve: its Si/Ni, its P(D) and that rate's interval (low <= value <= high).
struct MeasuredPoint {
    double dB = 0;
    double value = 0;
    double low = 0;
    double high = 1;
};

// The crossing and its interval: low may be -infinity (the curve's upper bounds are at the level
// from the range's start) and high +infinity (its lower bounds never settle at it in the range).
struct MeasuredCrossing {
    double dB = 0;
    double low = 0;
    double high = 0;
};

// The points in increasing Si/Ni, each measured (a point with no steps yet left out). Between two neighbours a curve is interpolated in the normal
// deviate of P(D) (normalQuantile, the variable on which a detection curve is nearly a straight
// line), or in P(D) itself where either end is 0 or 1. The crossing is where the measured values
// first rise through level, between the last point below it and the first at or above; none when
// they never do, or when the first point is already at or above it (the crossing then lies at or
// before the range's start, where the prediction has to say it). Its interval runs from where the
// upper bounds first rise through level (no Si/Ni below it can reach the level within the
// points' intervals) to where the lower bounds last do, after which they stay at or above it;
// held to contain the crossing.
std::optional<MeasuredCrossing> measuredCrossing(std::span<const MeasuredPoint> points, double level);

} // namespace terna::theory
