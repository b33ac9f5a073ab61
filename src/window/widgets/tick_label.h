#pragma once

#include "window/widgets/scale_marks.h"

#include <QLabel>

#include <span>

// A scale caption whose numbers stand at the grid lines they name, whatever the font's metrics.
// Its text stays the whole caption, blanks included, for whoever reads it out.
class TickLabel : public QLabel {
    Q_OBJECT

public:
    TickLabel(std::span<const TickAnchor> ticks, QWidget *parent = nullptr);

    // The box that holds every number at its grid line.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRect tickRect(const TickAnchor &tick) const;

    std::span<const TickAnchor> m_ticks;
};
