#pragma once

#include "core/theory/input_law.h"

// The linear correlator beside the one-bit one: the product a * b of beam 18's two inputs,
// a = segnale * A + disturbo1, b = segnale * A + disturbo2, averaged by the same leaky sum, whose
// output is taken as Gaussian. Each sample's product is independent of the others', so in the
// steady state the output has the product's mean and its variance over 2L - 1.
namespace terna::theory {

// The mean and variance of one sample's product at Si/Ni dB, S = A^2 = 10^(dB / 10), in the
// units of the draws (each noise's variance 1/12, the signal's S / 12):
//   uniform:  mean S / 12, variance S^2 / 180 + S / 72 + 1 / 144 (the uniform's fourth moment 1/80);
//   Gaussian: mean S / 12, variance S^2 / 72 + S / 72 + 1 / 144 (Isserlis: E a^2 E b^2 + (E ab)^2).
// With noise alone both are 0 and 1/144: the same threshold for both laws.
struct ProductMoments {
    double mean = 0;
    double variance = 0;
};
ProductMoments inputProduct(double dB, InputLaw law = InputLaw::uniform);

// The threshold of the linear output for a target P(FA), Q^-1(pfa) / (12 sqrt(2L - 1)), and the
// rates predicted at a threshold.
double linearThreshold(double falseAlarm, int length);
double linearFalseAlarm(double threshold, int length);
double linearDetection(double threshold, double dB, int length, InputLaw law = InputLaw::uniform);

} // namespace terna::theory
