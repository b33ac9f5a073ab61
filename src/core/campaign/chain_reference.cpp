// The scalar reference: one chain, one sample at a time, through the live step's own operations.

#include "core/campaign/chain.h"

#include "core/campaign/gaussian_draw.h"
#include "core/sim/sample.h"
#include "core/sim/sample_loop.h"
#include "core/sim/simulation_state.h"

#include <cmath>

namespace terna::campaign {

namespace {

using Scalar = gaussian::Lanes<1>;

// One Gaussian sample of beam 18 as every kernel's lanes compute it: a pair of normals from the
// chain's next two draws, the inputs from them in single precision (gaussian_draw.h), their
// coincidence and leaky sum as the live step's; the product of two floats is exact in double.
struct GaussianBeam {
    Scalar::F common;
    double length = 100;
    bool withLinear = false;
    double somma = 0, linear = 0;

    void sample(UniformSource &source)
    {
        const Scalar::U a = {source.nextBits()};
        const Scalar::U b = {source.nextBits()};
        Scalar::F first, second, ingressoA, ingressoB;
        gaussian::normalPair<Scalar::U, Scalar::I, Scalar::F>(a, b, first, second,
                                                              [](Scalar::F w) { return Scalar::F{std::sqrt(w[0])}; });
        gaussian::inputs(first, second, common, ingressoA, ingressoB);
        somma = updatedSum(coincidenza(ingressoA[0], ingressoB[0]), somma, length);
        if (withLinear)
            linear = updatedSum(double(ingressoA[0]) * double(ingressoB[0]), linear, length);
    }
};

} // namespace

int runLoneChain(ChainState &chain, double ampiezza, ChainCounts &counts, const ChainRule &rule, int steps)
{
    SimulationState s;
    s.lunghezza = rule.length;
    s.ampiezza = ampiezza;
    s.somma18 = chain.somma;
    double linear = chain.linear;
    const double length = s.lunghezza;
    GaussianBeam gaussian{Scalar::F{gaussian::commonScale(ampiezza)}, length, rule.linear, chain.somma, chain.linear};
    for (int done = 0; done < steps; ++done) {
        chain.source.reseed(float((chain.stepsDone + done) % kClockPeriod));
        if (rule.law == InputLaw::gaussian) {
            for (int i = 0; i < kSamplesPerBlock; ++i)
                gaussian.sample(chain.source);
            s.somma18 = gaussian.somma;
            linear = gaussian.linear;
        } else {
            for (int i = 0; i < kSamplesPerBlock; ++i) {
                campione(s, chain.source);
                s.somma18 = updatedSum(coincidenza(s.ingresso18a, s.ingresso18b), s.somma18, length);
                if (rule.linear)
                    linear = updatedSum(s.ingresso18a * s.ingresso18b, linear, length);
            }
        }
        if (chain.stepsDone + done >= rule.warmUp)
            countStep(counts, s.somma18, linear, rule);
    }
    chain.somma = s.somma18;
    chain.linear = linear;
    chain.stepsDone += steps;
    return steps;
}

} // namespace terna::campaign
