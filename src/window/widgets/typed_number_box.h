#pragma once

#include <QDoubleSpinBox>

#include <optional>

// A box of a real number that reads what is typed by the program's one rule (fieldNumber): a
// comma or a point whatever the locale. Qt's own box reads the locale's separator only, and takes
// the other for a group separator or drops it: "1.5" typed in Italian became 15. The box writes
// its value with ASCII digits and the locale's separator, as the program writes every number, so
// that its own text reads back in every locale; an exponent may be typed ("5e-1"), and no more
// decimals than the box shows.
class TypedNumberBox : public QDoubleSpinBox {
    Q_OBJECT

public:
    explicit TypedNumberBox(QWidget *parent = nullptr);

    QValidator::State validate(QString &input, int &pos) const override;
    double valueFromText(const QString &text) const override;
    QString textFromValue(double value) const override;
    // Nothing to fix: Qt's box takes out the locale's group separator, which here may be the
    // decimal point just typed.
    void fixup(QString &input) const override;

private:
    // The number in a text of the box: its prefix, suffix and blanks left out, the locale's own
    // separator read as a point.
    QString numberText(const QString &text) const;
};
