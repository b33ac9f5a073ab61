#pragma once

#include <QScrollBar>

// A scroll bar whose arrow keys move the thumb the way the arrow points. Qt's horizontal scroll
// bar inverts its controls, so that Left would raise its value and Right lower it.
class ScrollBar : public QScrollBar {
    Q_OBJECT

public:
    using QScrollBar::QScrollBar;

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
