#include "window/main/form1.h"
#include "window/main/qt_form_runtime.h"
#include "window/shared/number_text.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The numbers a run writes in its captions, those it writes again and again (the percentages
// that have not moved) among them, in the locale of the moment: the texts the runtime keeps are
// those the number rule writes in that locale.
TEST(QtFormRuntime, WritesEachNumberAsTheNumberRuleDoesInTheLocaleOfTheMoment)
{
    Form1 form;
    const QtFormRuntime runtime(form.controls());
    const QLocale before;
    // More numbers than the runtime keeps, in turns, twice each, then again in another order.
    std::vector<double> numbers{0, 12.5, 0.1, 1000, -0.0, -3.25, 37.2, 99.9, 1e15, 0.30000000000000004};
    std::vector<double> again(numbers.rbegin(), numbers.rend());
    for (const QLocale &locale : {QLocale::c(), QLocale(QLocale::Italian, QLocale::Italy), QLocale::c(),
                                  QLocale(QLocale::Arabic, QLocale::Egypt)}) {
        QLocale::setDefault(locale);
        for (const std::vector<double> *list : {&numbers, &again}) {
            for (const double number : *list) {
                for (int time = 0; time < 2; ++time)
                    EXPECT_EQ(runtime.numberToText(number), numberToText(number, locale).toStdString())
                        << number << " in " << locale.name().toStdString();
            }
        }
    }
    QLocale::setDefault(before);
}

} // namespace
