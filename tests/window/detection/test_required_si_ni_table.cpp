/*
 * Checks the table, the summary sentence and the CSV text that present the Si/Ni a campaign
 * requires at each detection level. All three are made from one result built by hand, whose
 * numbers differ enough that a value in the wrong column shows up. The tests then switch off or
 * leave out parts of that result to see how missing values are written. Tests that compare decimal
 * text first set the Italian locale as the default, for as long as they run.
 */
#include "window/detection/required_si_ni_table.h"

#include "window/export/spreadsheet_csv.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <limits>

using namespace terna::campaign;

namespace {

// Two Betas at one target with the linear correlator: each level's numbers set by hand, one
// measured crossing left out (the curve already above the level at the range's start), one
// interval open at its top.
CampaignResult handMade()
{
    CampaignResult result;
    result.settings.lengths = {100, 200};
    result.settings.falseAlarms = {0.01};
    result.settings.linear = true;
    result.lossReference = 4.7712;
    // First index the Beta (100, then 200), second the detection level (0.5, then 0.9). All other
    // Si/Ni values are offsets from these, so the expected cells can be worked out by hand.
    const double dB[2][2] = {{-3.081, 1.234}, {-4.583, -0.271}};
    for (int l = 0; l < 2; ++l) {
        LengthResult length;
        length.length = std::int16_t(l == 0 ? 100 : 200);
        TargetResult target;
        target.falseAlarm = 0.01;
        for (std::size_t level = 0; level < 2; ++level) {
            RequiredSiNi &required = target.required[level];
            required.detection = kRequiredDetections[level];
            required.predictionDone = true;
            // The prediction lies 0.01 dB above the measured value, just enough to differ at two
            // decimals: -3.081 gives -3,07 predicted and -3,08 measured.
            required.predicted = dB[l][level] + 0.01;
            // The predicted loss is the difference of the two predictions: 0.01 + 4.77 = 4.78 dB,
            // whatever the Beta and level.
            required.predictedLinear = dB[l][level] - 4.77;
            // The infinite upper end at the second level stands for an interval that does not
            // close within the range. The table puts it in words, while the file leaves the field
            // empty.
            required.measured = terna::theory::MeasuredCrossing{dB[l][level], dB[l][level] - 0.1,
                                                         level == 1 ? std::numeric_limits<double>::infinity() : dB[l][level] + 0.1};
            // The measured loss is 4.7 dB. Its interval pairs opposite ends: (dB - 0.1) - (dB -
            // 4.6) = 4.5 and (dB + 0.1) - (dB - 4.8) = 4.9. Where the upper end above is infinite,
            // the loss is open at the top too.
            required.measuredLinear = terna::theory::MeasuredCrossing{dB[l][level] - 4.7, dB[l][level] - 4.8, dB[l][level] - 4.6};
        }
        if (l == 1)
            target.required[0].measuredLinear.reset(); // the linear curve past 0.5 at the start
        // push_back copies, so the target must be complete, with the reset above done, before it
        // is added.
        length.targets.push_back(target);
        result.lengths.push_back(length);
    }
    // Gains belong to a target and a level, not to a Beta, so both Betas repeat them in their
    // rows. The second has no measured gain, which gives a dash in the table and an empty field in
    // the file.
    result.gains = {IntegrationGain{0.01, 0.5, 1.49, 1.502}, IntegrationGain{0.01, 0.9, 1.51, std::nullopt}};
    return result;
}

// Sets the default locale for a scope. The member is initialised before the constructor's body
// runs, so it holds the earlier default, which the destructor puts back even when an ASSERT leaves
// the test early.
struct ItalianLocale {
    QLocale before;
    ItalianLocale() { QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy)); }
    ~ItalianLocale() { QLocale::setDefault(before); }
};

// Each row is a Beta, target and level in the campaign's order, each cell its own number.
TEST(RequiredSiNiTable, EachCellShowsItsOwnNumber)
{
    ItalianLocale italian;
    const RequiredSiNiTexts texts = requiredSiNiTexts(handMade());
    ASSERT_EQ(texts.headers,
              (QStringList{"Beta", "P(FA)", "P(D)", "Si/Ni prevista dB", "Si/Ni misurata dB", "Si/Ni 95 %",
                           "Guadagno previsto dB a raddoppio", "Guadagno misurato dB a raddoppio", "Perdita misurata dB",
                           "Perdita 95 %", "Perdita prevista dB", "Riferimento dB"}));
    // Two Betas by one target by two levels. It stops the test before the loop below could index a
    // missing row.
    ASSERT_EQ(texts.rows.size(), 4u);
    // The first row traced: -3.081 + 0.01 gives -3,07, -3.081 ± 0.1 gives -3,18 to -2,98, the gain
    // 1.502 gives 1,50 and the reference 4.7712 gives 4,77. In the third row the linear crossing
    // was removed, so the measured loss and its interval are dashes while the predicted loss
    // stays.
    const std::vector<QStringList> expected{
        {"100", "0,01", "0,5", "-3,07", "-3,08", "-3,18 \u2013 -2,98", "1,49", "1,50", "4,70", "4,50 \u2013 4,90", "4,78", "4,77"},
        {"100", "0,01", "0,9", "1,24", "1,23", "1,13 \u2013 oltre la fine", "1,51", "\u2014", "4,70", "4,50 \u2013 oltre la fine", "4,78", "4,77"},
        {"200", "0,01", "0,5", "-4,57", "-4,58", "-4,68 \u2013 -4,48", "1,49", "1,50", "\u2014", "\u2014", "4,78", "4,77"},
        {"200", "0,01", "0,9", "-0,26", "-0,27", "-0,37 \u2013 oltre la fine", "1,51", "\u2014", "4,70", "4,50 \u2013 oltre la fine", "4,78", "4,77"},
    };
    for (std::size_t r = 0; r < expected.size(); ++r) {
        for (qsizetype c = 0; c < expected[r].size(); ++c)
            EXPECT_EQ(texts.rows[r][c], expected[r][c]) << "row " << r << ", " << texts.headers[c].toStdString();
    }
}

// Without the linear correlator no loss is claimed; before the predictions are computed the
// prediction reads "—", not a number.
TEST(RequiredSiNiTable, SaysNothingItCannotKnow)
{
    CampaignResult result = handMade();
    // Drops the four loss columns at the end, from twelve to eight, although the linear numbers
    // are still in the result: the setting decides, not the data.
    result.settings.linear = false;
    // The predicted number is left in place, so the flag alone must turn the cell into a dash.
    result.lengths[0].targets[0].required[0].predictionDone = false;
    const RequiredSiNiTexts texts = requiredSiNiTexts(result);
    EXPECT_EQ(texts.headers.size(), 8);
    EXPECT_EQ(texts.rows[0][3], QStringLiteral("\u2014"));
    EXPECT_EQ(texts.rows[0].size(), 8);
    EXPECT_FALSE(requiredSiNiSummary(result).contains(QStringLiteral("perdita")));
}

// The description says each level's numbers with the predicted loss where the measured one is
// missing; the file has them in full, the infinite end empty.
TEST(RequiredSiNiTable, TheDescriptionAndTheFileHaveTheSameNumbers)
{
    ItalianLocale italian;
    const CampaignResult result = handMade();
    const QString summary = requiredSiNiSummary(result);
    // For Beta 200 at 50 % the measured loss is missing, so the sentence gives the predicted one
    // and says so: -4.573 - (-9.353) = 4.78 dB.
    EXPECT_TRUE(summary.contains(QStringLiteral(
        "Si/Ni richiesto a P(FA) 0,01, P(D) 50 %: Beta 100 -3,08 dB (prevista -3,07), perdita 4,70 dB; "
        "Beta 200 -4,58 dB (prevista -4,57), perdita prevista 4,78 dB; guadagno 1,50 dB a raddoppio")))
        << summary.toStdString();
    EXPECT_TRUE(summary.contains(QStringLiteral("riferimento del correlatore a 1 bit per questi ingressi: 4,77 dB")));

    // The argument is the decimal separator; fields are split by semicolons, so a decimal comma
    // needs no quoting. Skipping empty parts drops the piece after a final line break, leaving the
    // header and four rows.
    const QStringList lines = requiredSiNiCsv(result, QStringLiteral(",")).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 5) << requiredSiNiCsv(result, QStringLiteral(",")).toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("beta;pfa_obiettivo;pd_obiettivo;sini_prevista_db;sini_db;sini_ic_inf;sini_ic_sup;"
                                       "guadagno_previsto_db;guadagno_db;perdita_db;perdita_ic_inf;perdita_ic_sup;"
                                       "perdita_prevista_db;perdita_riferimento_db"));
    const QStringList second = lines[2].split(QLatin1Char(';'));
    EXPECT_EQ(second[0], QStringLiteral("100"));
    EXPECT_EQ(second[2], QStringLiteral("0,9"));
    EXPECT_EQ(second[4], QStringLiteral("1,234"));
    // Uses the same subtraction as handMade(), because its result in binary need not print as
    // 1.134. The file is expected to carry the shortest digits that give back the same double.
    EXPECT_EQ(second[5], QString::number(1.234 - 0.1, 'g', QLocale::FloatingPointShortest).replace('.', ','));
    EXPECT_EQ(second[6], QString()) << "an open end is empty";
    EXPECT_EQ(second[8], QString());
    // Beta 200 at 0.5, the row whose linear crossing was removed.
    const QStringList third = lines[3].split(QLatin1Char(';'));
    EXPECT_EQ(third[9], QString()) << "no measured loss";
    EXPECT_NEAR(QString(third[12]).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(), 4.78, 1e-12);
}

} // namespace
