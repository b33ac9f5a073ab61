#pragma once

#include "window/widgets/probability_axis.h"

#include <QComboBox>

#include <vector>

// The choice of an axis's scale among those offered, each by its caption ("lineare", "di
// probabilità", "logaritmica"); named for assistive technology by what it scales.
class ProbabilityScaleBox : public QComboBox {
    Q_OBJECT

public:
    ProbabilityScaleBox(const QString &name, const std::vector<ProbabilityScale> &scales, QWidget *parent = nullptr);

    ProbabilityScale scale() const;
    // Chooses a scale the box offers; one it does not offer changes nothing.
    void setScale(ProbabilityScale scale);

signals:
    // From the user and from setScale alike.
    void scaleChanged(ProbabilityScale scale);
};
