#pragma once

#include <cstdint>
#include <string>

namespace terna {

class FormRuntime;
struct SimulationState;

struct ShownCounts;
// The hint of a percentage: the estimate from the steps shown with its 95 % interval, and the
// rate theory predicts, e.g. "su 537 conteggi: 7,6 % (5,7 – 10,2 %, 95 %) · previsto 7,9 %".
std::string hintText(const FormRuntime &runtime, int k, int n, double predicted);

// Sets the hints of P(FA) % and P(D) % for the current settings; nothing else changes.
void updateHints(FormRuntime &runtime, const SimulationState &state, const ShownCounts &shown);

} // namespace terna
