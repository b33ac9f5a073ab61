#pragma once

#include "core/sim/simulation_state.h"
#include "core/sim/uniform_source.h"

namespace terna {

// One sample: three uniform draws less one half, in this order, for the two noises and the
// common signal, and the two inputs of beam 18.
inline void campione(SimulationState &s, UniformSource &source)
{
    s.disturbo1 = source.nextCentred();
    s.disturbo2 = source.nextCentred();
    s.segnale = source.nextCentred();
    s.ingresso18a = s.segnale * s.ampiezza + s.disturbo1;
    s.ingresso18b = s.segnale * s.ampiezza + s.disturbo2;
}

// The one-bit correlator: 1 when the clipped inputs agree (an input of exactly 0 is bit 0).
// Written in integers, since a compiler turns the boolean form into an unpredictable branch.
inline double coincidenza(double a, double b)
{
    const int bitA = a > 0;
    const int bitB = b > 0;
    return double(1 ^ bitA ^ bitB);
}

// The leaky sum after one coincidence: (c + sum) - sum / length, with sum the value before.
inline double updatedSum(double c, double somma, double length)
{
    return (c + somma) - somma / length;
}

} // namespace terna
