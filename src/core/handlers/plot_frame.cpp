#include "core/handlers/plot_frame.h"

#include "core/rules/plot_geometry.h"
#include "core/runtime/form_runtime.h"

#include <optional>

namespace terna {

namespace {

using namespace plot;

constexpr int kResetAxisEnd = 3500; // the plot's own redraw stops the vertical axis short

// Nine dotted columns, then eleven dotted rows, then the two axes: the order decides what lies
// on top where they meet.
void drawFrame(FormRuntime &runtime, int verticalAxisEnd)
{
    for (int x = kLeft; x <= kRight; x += 460) {
        for (int y = kTop; y <= kBottom; y += 40)
            runtime.setPoint(float(x), float(y), std::nullopt);
    }
    for (int y = kTop; y <= kBottom; y += 320) {
        for (int x = kLeft; x <= kRight; x += 60)
            runtime.setPoint(float(x), float(y), std::nullopt);
    }
    runtime.drawLine(kLeft, kBottom, kAxisEnd, kBottom, std::nullopt);
    runtime.drawLine(kZeroDbX, kTop, kZeroDbX, float(verticalAxisEnd), std::nullopt);
}

} // namespace

void Form_Paint(FormRuntime &runtime)
{
    drawFrame(runtime, kBottom);
}

void reticolo(FormRuntime &runtime)
{
    drawFrame(runtime, kResetAxisEnd);
}

} // namespace terna
