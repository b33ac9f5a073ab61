#pragma once

#include <QMargins>
#include <QRect>

class QWidget;

// A window's place and size (without its frame) so that with its frame it lies within a screen's
// available area: no taller or wider than it, moved up or left when it would run past its bottom
// or right edge.
QRect fittedGeometry(const QRect &geometry, const QMargins &frame, const QRect &available);

// Fits a shown window to its screen with its frame, or, before the window manager has framed
// it, with a title bar and borders allowed for.
void fitToScreen(QWidget *window);

// What a window does at its first show: fitted at once, and once more with its real frame when
// the window manager has framed it, unless it has been resized meanwhile (the size is then the
// user's).
void fitToScreenAtFirstShow(QWidget *window);
