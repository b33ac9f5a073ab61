#pragma once

class QFont;
class QWidget;

// Creates every control of the layout table on the window, in its stacking and tab order.
void buildControls(QWidget *form);

// The window's own font, for the controls without one of their own.
QFont defaultDialogFont();
