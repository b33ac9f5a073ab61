#include "core/rules/typed_number.h"
#include "support/locale_numbers.h"
#include "window/widgets/typed_number_box.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A box of Si/Ni as the curves window has them: -30 to +30 dB in hundredths, at 0 dB, typed
// into with the keys a user presses, then Enter.
struct TypedBox {
    std::unique_ptr<TypedNumberBox> box = std::make_unique<TypedNumberBox>();

    TypedBox()
    {
        box->setRange(-30, 30);
        box->setDecimals(2);
        box->setSuffix(QStringLiteral(" dB"));
        box->setValue(0);
        box->show();
    }

    double typed(const char *keys) const
    {
        QLineEdit *edit = box->findChild<QLineEdit *>();
        edit->selectAll();
        for (const QChar key : QString::fromUtf8(keys)) {
            if (key.unicode() < 128)
                QTest::keyClick(edit, key.toLatin1());
            else
                QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(key), Qt::NoModifier);
        }
        QTest::keyClick(edit, Qt::Key_Return);
        return box->value();
    }
};

TEST(TypedNumberBox, ReadsACommaOrAPointInEveryLocale)
{
    const struct {
        const char *keys;
        double value;
    } cases[] = {
        {"1,5", 1.5}, {"1.5", 1.5}, {"-2,25", -2.25}, {"+3", 3}, {",5", 0.5}, {"5e-1", 0.5}, {"-1,5E1", -15},
        {"9e-3", 0.01}, {"30", 30}, {"-30", -30}, {"0,1", 0.1},
    };
    for (const QLocale &locale : {QLocale(QLocale::C), italianLocale(), arabicLocale()}) {
        const DefaultLocale user(locale);
        const TypedBox box;
        for (const auto &c : cases) {
            box.box->setValue(0);
            EXPECT_EQ(box.typed(c.keys), c.value) << locale.name().toStdString() << ": " << c.keys;
            if (terna::typedNumber(c.keys) == c.value) {
                continue; // what the rule reads, the box keeps: no decimal beyond its two
            }
            EXPECT_EQ(c.value, QString::number(*terna::typedNumber(c.keys), 'f', 2).toDouble()) << c.keys;
        }
    }
}

// A key that makes no number is refused as it is typed; a text that is not yet a number, or a
// number beyond the box, when Enter comes leaves the value the last number within the range gave,
// or the one it had.
TEST(TypedNumberBox, RefusesWhatMakesNoNumberWithinItsRange)
{
    const struct {
        const char *keys;
        double value;
    } cases[] = {
        {"40", 4},       // beyond the range: the last value within it
        {"-40", -4},     //
        {"45e-1", 4.5},  // within it again
        {"1,556", 1.55}, // no third decimal
        {"1.5.2", 1.52}, // no second separator
        {"1,5,2", 1.52}, //
        {"1x5", 15},     // no letter
        {"1 5", 1},      // a blank at the end, as around any number, but nothing after it
        {"-", 7},        // not yet a number: the value it had
        {"2e", 2},       // the last number typed
        {"\xd9\xa1", 7}, // an Arabic digit: ١
    };
    for (const QLocale &locale : {QLocale(QLocale::C), italianLocale(), arabicLocale()}) {
        const DefaultLocale user(locale);
        const TypedBox box;
        for (const auto &c : cases) {
            box.box->setValue(7);
            EXPECT_EQ(box.typed(c.keys), c.value) << locale.name().toStdString() << ": " << c.keys;
        }
    }
    // Where no value is below zero, neither is a minus sign.
    const TypedBox box;
    box.box->setRange(0, 1);
    box.box->setValue(1);
    EXPECT_EQ(box.typed("-0,5"), 0.5);
    // Nor is a separator dropped to bring a number within the range, as Qt's box drops the
    // locale's group separator: 0,1e-2 below the least step is not 01e-2, the least step.
    box.box->setRange(0.01, 30);
    for (const QLocale &locale : {QLocale(QLocale::C), italianLocale()}) {
        box.box->setLocale(locale);
        box.box->setValue(7);
        EXPECT_EQ(box.typed("0,1e-2"), 0.1) << locale.name().toStdString() << ": the last value within the range";
        box.box->setValue(7);
        EXPECT_EQ(box.typed("0.1e-2"), 0.1) << locale.name().toStdString();
    }
}

// The box writes ASCII digits with the locale's separator, and its own text reads back.
TEST(TypedNumberBox, WritesItsValueInTheLocalesSeparatorAndReadsItBack)
{
    const struct {
        QLocale locale;
        const char *text;
    } cases[] = {
        {QLocale(QLocale::C), "-18.25 dB"},
        {italianLocale(), "-18,25 dB"},
        {arabicLocale(), "-18\xd9\xab" "25 dB"},
    };
    for (const auto &c : cases) {
        const DefaultLocale user(c.locale);
        const TypedBox box;
        box.box->setValue(-18.25);
        EXPECT_EQ(box.box->text().toStdString(), c.text) << c.locale.name().toStdString();
        box.box->interpretText();
        EXPECT_EQ(box.box->value(), -18.25) << c.locale.name().toStdString();
        QString text = box.box->text();
        int position = 0;
        EXPECT_EQ(box.box->validate(text, position), QValidator::Acceptable) << c.locale.name().toStdString();
        EXPECT_EQ(box.box->valueFromText(text), -18.25) << c.locale.name().toStdString();
    }
}

} // namespace
