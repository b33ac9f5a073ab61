#pragma once

#include "window/main/form_controls.h"

class QFont;
class QWidget;

// Creates every control of the layout table on the window, in its stacking and tab order, and
// hands over those the handlers use.
FormControls buildControls(QWidget *form);

// The window's own font, for the controls without one of their own.
QFont defaultDialogFont();
