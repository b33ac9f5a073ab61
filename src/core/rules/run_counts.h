#pragma once

#include <cmath>
#include <cstdint>

// A run and what its counts become: a run is 1000 steps; a step counts a false alarm or a
// detection when twice a beam's output lies strictly above the threshold; a count is shown as a
// percentage of the whole run, and a rate as a percentage to one decimal.
namespace terna {

inline constexpr std::int16_t kStepsPerRun = 1000;

// The step's comparison: twice an output (the value plotted) strictly above the threshold.
inline bool exceedsThreshold(double doubledOutput, double threshold)
{
    return doubledOutput > threshold;
}

// A count over a whole run as a rate, 0 ... 1: the captions divide by the run's length, not by
// the steps done so far.
inline double rateOverRun(int count)
{
    return count / double(kStepsPerRun);
}

// A count as the percentage a caption shows: over a run of 1000 steps, the count divided by 10.
inline constexpr double kCountsPerPercent = kStepsPerRun / 100.0;
inline double percentOverRun(int count)
{
    return count / kCountsPerPercent;
}

// A rate (0 ... 1) as a percentage rounded to one decimal, as the hints and the second window
// write it.
inline double roundedPercent(double rate)
{
    return std::round(rate * 1000) / 10;
}

} // namespace terna
