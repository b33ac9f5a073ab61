#include "core/handlers/computed_curve.h"

#include "core/rules/amplitude.h"
#include "core/rules/plot_geometry.h"
#include "core/runtime/checked.h"
#include "core/runtime/form_runtime.h"

#include <cmath>

namespace terna {

// Crt = (2 / 3.14) * arcsin(rho), rho = 1 / (1 + 1 / q), q = r^2, r = 10^(x / 20),
// the arcsine taken as atan(rho / sqrt(1 - rho * rho)).
double crt(double x)
{
    const double r = amplitudeAtDb(x);
    const double q = std::pow(r, 2.0);
    const double rho = 1 / (1 + 1 / q);
    const double w = std::sqrt(1 - rho * rho);
    const double alfa = std::atan(rho / w);
    return checkedResult((2 / 3.14) * alfa, "crt");
}

void Command1_Click(FormRuntime &runtime)
{
    runtime.setShapeVisible(Control::Shape5, false);
    // The step is accumulated, so the sweep ends just short of +24 dB after 480 points.
    for (double x = -24; x <= 24; x += 0.1)
        runtime.setPoint(float(plot::xFromDb(x)), checkedFloat(plot::yFromValue(crt(x)), "computed curve"), plot::kCurveColour);
}

} // namespace terna
