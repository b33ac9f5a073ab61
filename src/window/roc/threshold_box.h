#pragma once

#include "window/widgets/typed_number_box.h"

class QScrollBar;

// The second window's "Soglia": a box from 0 to 1 in steps of 0.001, typed with a comma or a
// point, bound both ways to the main window's threshold bar. A value typed (once, when complete)
// or stepped sets the bar, whose change handler then runs once as for any change; the bar sets
// the box with the box's signals blocked, so nothing echoes.
class ThresholdBox : public TypedNumberBox {
    Q_OBJECT

public:
    explicit ThresholdBox(QScrollBar *bar, QWidget *parent = nullptr);

private:
    QScrollBar *m_bar;
};
