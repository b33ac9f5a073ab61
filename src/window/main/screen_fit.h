#pragma once

#include <QSize>

// The largest factor, no more than the one asked for and no less than 1, at which a window that
// needs `needed` logical pixels fits a screen area of `available` logical pixels measured at the
// factor asked for; to two decimals, rounded down.
double fittingScale(double requested, QSize needed, QSize available);

// What the main window needs on the screen in logical pixels: its layout, its frame and title.
// Needs the application.
QSize mainWindowNeeds();

// The factor at which the main window fits the primary screen's available area, from `requested`,
// the factor the application was started with. Needs the application.
double scaleThatFitsScreen(double requested);
