#pragma once

#include "sample.h"
#include "simulation_state.h"
#include "uniform_source.h"

// The block of one step or of one sweep point: samples 0 to 20000 inclusive.
inline constexpr int kUltimoCampione = 20000;
inline constexpr int kCampioniPerBlocco = kUltimoCampione + 1;

enum class Beams { Beam18, Both };

// Runs one block of samples through beam 18, and through beam 348 when asked. Works on local
// copies so that the state and the generator stay in registers, and writes them back at the end.
template <Beams beams>
void cicloCampioni(SimulationState &state, UniformSource &source)
{
    SimulationState s = state;
    UniformSource u = source;
    const double lunghezza = s.lunghezza;
    for (int i = 0; i <= kUltimoCampione; ++i) {
        campione(s, u);
        s.somma18 = sommaAggiornata(coincidenza(s.ingresso18a, s.ingresso18b), s.somma18, lunghezza);
        if constexpr (beams == Beams::Both) {
            s.ingresso348a = s.disturbo1;
            s.ingresso348b = s.disturbo2;
            s.somma348 = sommaAggiornata(coincidenza(s.ingresso348a, s.ingresso348b), s.somma348, lunghezza);
        }
    }
    state = s;
    source = u;
}
