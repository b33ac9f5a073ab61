#pragma once

#include <cstdint>

namespace terna {

// The window's one simulation record. Everything starts at zero when the window opens.
struct SimulationState {
    double disturbo1 = 0;    // noise of input a of the last sample, [-0.5, 0.5)
    double disturbo2 = 0;    // noise of input b of the last sample, [-0.5, 0.5)
    double segnale = 0;      // common signal of the last sample before scaling, [-0.5, 0.5)
    double ingresso18a = 0;  // segnale * ampiezza + disturbo1
    double ingresso18b = 0;  // segnale * ampiezza + disturbo2
    double somma18 = 0;      // leaky coincidence sum of beam 18, 0 ... lunghezza
    double media18 = 0;      // somma18 / lunghezza
    double uscita18 = 0;     // media18 - 0.5
    double ingresso348a = 0; // copy of disturbo1
    double ingresso348b = 0; // copy of disturbo2
    double somma348 = 0;     // leaky coincidence sum of beam 348, 0 ... lunghezza
    double media348 = 0;     // somma348 / lunghezza
    double uscita348 = 0;    // media348 - 0.5
    std::int16_t lunghezza = 0; // averaging length of both correlators, in samples
    double soglia = 0;       // threshold compared with twice an output, 0 ... 1
    double ampiezza = 0;     // signal amplitude relative to the noise, 10^(dB / 20)
};

} // namespace terna
