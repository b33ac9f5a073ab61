#pragma once

#include <array>

namespace terna {

// The law of the signal and of the two noises at a beam's inputs. Uniform is the main window's
// law: each of them k / 2^24 on [-1/2, 1/2). Gaussian: each normal with the uniform draws' own
// variance, 1/12. Either way an input is segnale * ampiezza + disturbo with
// ampiezza = amplitudeAtDb(dB), so a Si/Ni in dB is the same ratio of the signal's power to each
// noise's, 10^(dB / 10), and the same powers, under both laws.
enum class InputLaw { uniform, gaussian };

inline constexpr std::array<InputLaw, 2> kInputLaws{InputLaw::uniform, InputLaw::gaussian};

// The variance of the noise and of the signal before its amplitude, under both laws.
inline constexpr double kInputVariance = 1.0 / 12;

} // namespace terna
