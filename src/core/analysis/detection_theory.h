#pragma once

#include <cstdint>

// What theory predicts for the step's counts, for uniform signal and noise, and how far the
// counts of a run can be trusted.
namespace teoria {

// The standard normal tail Q(x) = P(Z > x).
double codaNormale(double x);

// The mean of twice the beam-18 output at amplitude ratio r: r^2 / 3 up to r = 1, then 1 - 2 / (3r).
double mediaDoppiaUscita(double r);

// Its steady standard deviation for an average of memory L: sqrt((1 - mu^2) / (2L - 1)).
double deviazioneDoppiaUscita(double media, int lunghezza);

// Gaussian predictions of the rates at threshold T, Si/Ni in dB and length L.
double falsoAllarmePrevisto(double soglia, int lunghezza);
double rivelazionePrevista(double soglia, double dB, int lunghezza);

struct Intervallo {
    double basso;
    double alto;
    bool contiene(double p) const { return p >= basso && p <= alto; }
};

// The 95 % Wilson interval of a rate estimated as k / n.
Intervallo intervalloWilson(int k, int n);

// The 95 % range of k / n over n steps when the true rate is p.
Intervallo intervalloAtteso(double p, int n);

} // namespace teoria
