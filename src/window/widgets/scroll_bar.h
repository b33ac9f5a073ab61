#pragma once

#include <QScrollBar>

// A scroll bar whose Left and Right keys lower and raise its value, on either orientation. Qt's
// scroll bar inverts its controls, so that Left would raise its value and Right lower it.
class ScrollBar : public QScrollBar {
    Q_OBJECT

public:
    using QScrollBar::QScrollBar;

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
