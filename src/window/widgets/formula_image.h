#pragma once

#include <QImage>

// The picture of the arcsine formula that the computed curve draws:
// Crt = (2 / pi) ArcSen [ 1 / (1 + (Ni/Si)^2) ], black on white, 342 by 83 pixels, drawn at the
// given device pixel ratio so that it stays sharp, and pure black on white, on a high-density screen.
QImage formulaImage(qreal devicePixelRatio = 1);
