#pragma once

#include "window/widgets/scale_marks.h"

#include <QScrollBar>

// A scroll bar whose Left and Right keys lower and raise its value, on either orientation. Qt's
// scroll bar inverts its controls, so that Left would raise its value and Right lower it.
// Assistive technology reads its value in the units the window shows it in, and a keyboard user
// sees a mark round the bar that has the focus.
class ScrollBar : public QScrollBar {
    Q_OBJECT

public:
    explicit ScrollBar(Qt::Orientation orientation, QWidget *parent = nullptr);

    void setReading(const BarReading &reading);
    // A value of the bar in the units shown, and back.
    double shown(int value) const;
    int valueShowing(double shown) const;
    // The value as the window writes it, with its unit: "18 dB", "0.25".
    QString valueText() const;

    static constexpr int kFocusMarkWidth = 2;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void sliderChange(SliderChange change) override;

private:
    BarReading m_reading;
};
