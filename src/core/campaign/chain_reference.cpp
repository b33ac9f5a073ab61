// The scalar reference: one chain, one sample at a time, through the live step's own operations.

#include "core/campaign/chain.h"

#include "core/sim/sample.h"
#include "core/sim/sample_loop.h"
#include "core/sim/simulation_state.h"

namespace terna::campaign {

int runLoneChain(ChainState &chain, double ampiezza, ChainCounts &counts, const ChainRule &rule, int steps)
{
    SimulationState s;
    s.lunghezza = rule.length;
    s.ampiezza = ampiezza;
    s.somma18 = chain.somma;
    double linear = chain.linear;
    const double length = s.lunghezza;
    for (int done = 0; done < steps; ++done) {
        chain.source.reseed(float((chain.stepsDone + done) % kClockPeriod));
        for (int i = 0; i < kSamplesPerBlock; ++i) {
            campione(s, chain.source);
            s.somma18 = updatedSum(coincidenza(s.ingresso18a, s.ingresso18b), s.somma18, length);
            if (rule.linear)
                linear = updatedSum(s.ingresso18a * s.ingresso18b, linear, length);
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
