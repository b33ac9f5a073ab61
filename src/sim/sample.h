#pragma once

#include "simulation_state.h"
#include "uniform_source.h"

// One sample: three uniform draws, in this order, for the two noises and the common signal,
// and the two inputs of beam 18.
inline void campione(SimulationState &s, UniformSource &source)
{
    const float u1 = source.next();
    const float u2 = source.next();
    const float u3 = source.next();
    s.disturbo1 = double(u1) - 0.5;
    s.disturbo2 = double(u2) - 0.5;
    s.segnale = double(u3) - 0.5;
    s.ingresso18a = s.segnale * s.ampiezza + s.disturbo1;
    s.ingresso18b = s.segnale * s.ampiezza + s.disturbo2;
}

// The one-bit correlator: 1 when the clipped inputs agree (an input of exactly 0 is bit 0).
inline double coincidenza(double a, double b)
{
    const bool bitA = a > 0;
    const bool bitB = b > 0;
    return 1.0 - double(bitA != bitB);
}

// The leaky sum after one coincidence: (c + sum) - sum / length, with sum the value before.
inline double sommaAggiornata(double c, double somma, double lunghezza)
{
    return (c + somma) - somma / lunghezza;
}
