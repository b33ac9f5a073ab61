#pragma once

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

// The model's value, (1 + meanDoubledOutput(ampiezza)) / 2.
double modelCoincidenceProbability(double ampiezza);


// The probabilities the predictions use. For beam 348 the exact 1/2 + 2^-47. For beam 18 the
// model's value: the exact sum agrees with it to 2e-13 at every Si/Ni of the bar (tested), below
// the accuracy of the series it feeds, and costs 60 ms for each Si/Ni.
double signalCoincidence(double dB);
double noiseCoincidence();

} // namespace terna::exact
