#include "core/theory/exact_prediction.h"
#include "core/reports/rate_text.h"
#include "core/reports/statistics_hints.h"
#include "support/recording_form.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

using namespace terna;

namespace {

// The separators a locale can give: a full stop, a comma, and the Arabic decimal separator
// U+066B, two bytes in UTF-8.
const char *const kSeparators[] = {".", ",", "\u066B"};

// A text with "|" where the separator goes.
std::string with(std::string text, const std::string &separator)
{
    for (std::size_t at = text.find('|'); at != std::string::npos; at = text.find('|', at + separator.size()))
        text.replace(at, 1, separator);
    return text;
}

struct RateText {
    double rate;
    const char *text;
    int decimals;
};

TEST(RateText, WritesSmallRatesWithTwoSignificantDigitsAndAnySeparator)
{
    const RateText cases[] = {{0, "0", 0},
                              {1.2e-5, "0|0012", 4},
                              {0.00054876, "0|055", 3},
                              {0.0071778, "0|72", 2},
                              {0.001, "0|10", 2},
                              {0.0099, "0|99", 2},
                              {0.000996, "0|10", 2}, // 0,0996 rounds up to the next power of ten
                              {0.00996, "1", 0},      // and 0,996 to 1 %, which has one decimal at most
                              {0.0125, "1|3", 1},     // as roundedPercent rounds it
                              {0.07917, "7|9", 1},
                              {0.5, "50", 0},
                              {0.99951, "100", 0},
                              {1, "100", 0},
                              {1e-9, "0|00000010", 8},
                              {3.3e-9, "0|00000033", 8},
                              {9.9e-10, "< 0|0000001", 0},
                              {5.6e-30, "< 0|0000001", 0},
                              {9e-160, "< 0|0000001", 0}};
    for (const std::string separator : kSeparators) {
        for (const RateText &c : cases) {
            EXPECT_EQ(percentNumber(c.rate, separator), with(c.text, separator)) << c.rate << " " << separator;
            EXPECT_EQ(percentDecimals(c.rate), c.decimals) << c.rate;
        }
    }
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Alike {
    double measured, predicted;
    const char *measuredText, *predictedText;
};

// A measured rate and its prediction side by side take the decimals of the finer of the two.
TEST(RateText, AMeasuredRateAndItsPredictionShareTheirDecimals)
{
    const Alike cases[] = {{0.0098, 0.01, "0|98", "1|00"},       {0.001, 0.01, "0|10", "1|00"},
                           {0.076, 0.07917, "7|6", "7|9"},        {0.08, 0.07917, "8|0", "7|9"},
                           {0.5, 0.5, "50", "50"},                {0, 0.00054876, "0|000", "0|055"},
                           {0.001, 5.6e-30, "0|10", "< 0|0000001"}, {0, 0, "0", "0"},
                           // A prediction a stopped campaign never computed.
                           {0.98, kNaN, "98", "\u2014"}};
    for (const std::string separator : kSeparators) {
        for (const Alike &c : cases) {
            const auto [measured, predicted] = percentNumbersAlike(c.measured, c.predicted, separator);
            EXPECT_EQ(measured, with(c.measuredText, separator)) << c.measured << " beside " << c.predicted;
            EXPECT_EQ(predicted, with(c.predictedText, separator)) << c.predicted << " beside " << c.measured;
        }
    }
}

TEST(RateText, TheHintsWriteSmallRatesAndIntervalsSoTheyNeverReadZero)
{
    for (const std::string separator : kSeparators) {
        RecordingForm form;
        form.separator = separator;
        // 2 counts in 1000: the Wilson interval 0.0549 - 0.7263 %; a predicted 1.2e-5.
        const std::string text = hintText(form, 2, 1000, 1.2e-5);
        EXPECT_EQ(text.rfind(with("su 1000 passi: 0|20 % (0|055 \u2013 0|73 %, 95 %) \u00B7 previsto 0|0012 %", separator), 0),
                  0u)
            << text;
        EXPECT_EQ(hintText(form, 41, 537, 0.07917),
                  with("su 537 passi: 7|6 % (5|7 \u2013 10|2 %, 95 %) \u00B7 previsto 7|9 %", separator));
        EXPECT_EQ(hintText(form, 0, 0, 1.2e-5), with("previsto 0|0012 %", separator));
        // The model's P(FA) at Soglia 0.3, Beta 100, about 1e-5, does not read 0.
        EXPECT_NE(hintText(form, 0, 0, exact::predictedFalseAlarm(0.3, 100)), "previsto 0 %");
    }
}

// A threshold that some sequence of coincidences exceeds has a false-alarm rate above 0, however
// far beyond what the law's series resolves (at Beta 400, Soglia 0.6 about 10^-74, a saddle-point
// estimate); only from the output's highest value, 1, is it 0.
TEST(RateText, AHintReadsZeroOnlyWhereNoStepCanExceedTheThreshold)
{
    struct Case {
        int length;
        double threshold;
        const char *hint;
    };
    const Case cases[] = {{100, 0.8, "previsto < 0,0000001 %"},  {400, 0.6, "previsto < 0,0000001 %"},
                          {6400, 0.5, "previsto < 0,0000001 %"}, {100, 0.999, "previsto < 0,0000001 %"},
                          {100, 1, "previsto 0 %"},              {6400, 1, "previsto 0 %"}};
    RecordingForm form;
    form.separator = ",";
    for (const Case &c : cases) {
        const double rate = exact::predictedFalseAlarm(c.threshold, c.length);
        EXPECT_EQ(hintText(form, 0, 0, rate), c.hint) << "Beta " << c.length << ", Soglia " << c.threshold << ": " << rate;
    }
}

} // namespace
