#pragma once

#include <cmath>

namespace terna {

// The signal's amplitude relative to the noise at Si/Ni dB, 10^(dB / 20). The live step, the
// sweep, the computed curve, the predictions and the campaign's chains all take it from here, so
// that a chain of the campaign repeats a live run to the last bit.
inline double amplitudeAtDb(double dB)
{
    return std::pow(10.0, dB / 20);
}

// The signal's power relative to the noise at Si/Ni dB, 10^(dB / 10): the square of the
// amplitude, to within two units in the last place, computed by its own power so that the linear
// correlator's predictions keep their digits.
inline double powerAtDb(double dB)
{
    return std::pow(10.0, dB / 10);
}

} // namespace terna
