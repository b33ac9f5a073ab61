#pragma once

#include "core/theory/input_law.h"

namespace terna::exact {

// The probability that the two clipped inputs of a beam agree, exactly for the program's draws:
// each of signal and noises is k / 2^bits for k uniform in [-2^(bits-1), 2^(bits-1)), an input is
// segnale * ampiezza + disturbo in double, and its bit is input > 0 (an input of exactly 0 is
// bit 0). Given the signal s both bits are independent, each 1 with probability q(s), so
// P = mean over s of q^2 + (1 - q)^2, summed exactly over the 2^bits signals.
//
// For continuous uniform inputs this is exactly (1 + mu) / 2 with mu the model's
// meanDoubledOutput. The program's grid is not continuous, but its effects (a draw of exactly 0
// is bit 0, the grid is one step longer below 0) cancel to second order: for noise alone
// P = 1/2 + 2^-47, and with a signal the model holds to 2e-13 at every Si/Ni of the bar.
double coincidenceProbability(double ampiezza, int bits = 24);

// The model's value, (1 + meanDoubledOutput(ampiezza, law)) / 2: for Gaussian inputs
// 1/2 + arcsin(rho) / pi, rho = inputCorrelation(ampiezza), Sheppard's exact value for two
// jointly normal inputs of correlation rho.
double modelCoincidenceProbability(double ampiezza, InputLaw law = InputLaw::uniform);

// The probabilities the predictions use. Uniform inputs: for beam 348 the exact 1/2 + 2^-47, for
// beam 18 the model's value: the exact sum agrees with it to 2e-13 at every Si/Ni of the bar
// (tested), below the accuracy of the series it feeds, and costs 60 ms for each Si/Ni. Gaussian
// inputs: the continuous law's values, 1/2 with noise alone.
double signalCoincidence(double dB, InputLaw law = InputLaw::uniform);
double noiseCoincidence(InputLaw law = InputLaw::uniform);

} // namespace terna::exact
