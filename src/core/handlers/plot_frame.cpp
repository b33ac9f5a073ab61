#include "core/handlers/plot_frame.h"

#include "core/runtime/form_runtime.h"

#include <optional>

namespace {

constexpr int kSinistra = 2760;
constexpr int kDestra = 6440;
constexpr int kAlto = 500;
constexpr int kBasso = 3700;

// Nine dotted columns, then eleven dotted rows, then the two axes: the order decides what lies
// on top where they meet.
void disegnaCornice(FormRuntime &runtime, int fineAsseVerticale)
{
    for (int x = kSinistra; x <= kDestra; x += 460) {
        for (int y = kAlto; y <= kBasso; y += 40)
            runtime.setPoint(float(x), float(y), std::nullopt);
    }
    for (int y = kAlto; y <= kBasso; y += 320) {
        for (int x = kSinistra; x <= kDestra; x += 60)
            runtime.setPoint(float(x), float(y), std::nullopt);
    }
    runtime.drawLine(kSinistra, kBasso, 6600, kBasso, std::nullopt);
    runtime.drawLine(4600, kAlto, 4600, float(fineAsseVerticale), std::nullopt);
}

} // namespace

void Form_Paint(FormRuntime &runtime)
{
    disegnaCornice(runtime, kBasso);
}

void reticolo(FormRuntime &runtime)
{
    disegnaCornice(runtime, 3500);
}
