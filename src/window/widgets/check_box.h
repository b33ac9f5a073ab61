#pragma once

#include <QCheckBox>

// A check box whose whole box takes the click: the box is the control, not only its indicator
// and its caption.
class CheckBox : public QCheckBox {
    Q_OBJECT

public:
    using QCheckBox::QCheckBox;

protected:
    bool hitButton(const QPoint &pos) const override;
};
