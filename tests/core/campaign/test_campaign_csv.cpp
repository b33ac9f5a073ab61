/*
 * Checks the text of three CSV writers: the campaign's points, the required Si/Ni and the family
 * of ROC curves. The first two are compared with rows written out in full, from a result filled by
 * hand, so a moved column or a changed number format shows at once. The third starts from a small
 * simulated campaign, and its rows are matched with what measuredRoc gives for the same length and
 * Si/Ni. The last test also switches the process's locale, and has to put it back before it ends.
 */
#include "core/campaign/campaign.h"
#include "core/campaign/campaign_csv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

using namespace terna;
using namespace terna::campaign;

namespace {

// Keeps empty fields, the last one included: "a,,b," gives "a", "", "b" and "". An empty text
// gives no parts.
std::vector<std::string> split(const std::string &text, char separator)
{
    std::vector<std::string> parts;
    std::stringstream stream(text);
    std::string part;
    while (std::getline(stream, part, separator))
        parts.push_back(part);
    // getline reports no field after a final separator, so "1.5," would come out as one part; the
    // empty one is added here.
    if (!text.empty() && text.back() == separator)
        parts.emplace_back();
    return parts;
}

// A result made by hand: one length, one target, one Si/Ni.
CampaignResult handMadeResult(InputLaw law)
{
    // Nearly every number differs from the others, so two columns swapped by the writer would
    // change the row. The exception is 0.01, both the target and the lower end of the measured
    // interval.
    CampaignResult result;
    result.settings.linear = false;
    result.settings.law = law;
    LengthResult length;
    length.length = 400;
    TargetResult target;
    target.falseAlarm = 0.01;
    target.threshold = 0.25;
    target.measured.value = 0.0125;
    target.measured.interval = {0.01, 0.015};
    length.targets.push_back(target);
    PointResult point;
    point.dB = -6.5;
    point.detection.steps = 2000;
    point.detection.value = 0.5;
    point.detection.interval = {0.45, 0.55};
    point.detection.predicted = 0.5125;
    length.points.push_back({point});
    result.lengths.push_back(length);
    return result;
}

// The main window's inputs keep the file's columns byte for byte; Gaussian ones add the column
// that says so, at the end of every row.
TEST(CampaignCsv, UniformFileKeepsItsColumnsAndAGaussianOneEndsInTheLaw)
{
    // In order: Si/Ni, length, steps of the detection, target, threshold, measured false alarm
    // with its interval, then detection with its interval and its prediction.
    const std::string row = "-6.5,400,2000,0.01,0.25,0.0125,0.01,0.015,0.5,0.45,0.55,0.5125";
    const std::string header = "sini_db,beta,passi,pfa_obiettivo,soglia,pfa,pfa_ic_inf,pfa_ic_sup,pd,pd_ic_inf,pd_ic_sup,pd_prevista";
    EXPECT_EQ(campaignCsv(handMadeResult(InputLaw::uniform)), header + "\n" + row + "\n");
    EXPECT_EQ(campaignCsv(handMadeResult(InputLaw::gaussian)), header + ",ingressi\n" + row + ",gaussiani\n");
    // With these flags the four pd_lineare columns come in before ingressi, so the law stays the
    // last column.
    EXPECT_EQ(campaignCsvHeader(true, false, InputLaw::gaussian),
              "sini_db,beta,passi,pfa_obiettivo,soglia,pfa,pfa_ic_inf,pfa_ic_sup,pd,pd_ic_inf,pd_ic_sup,pd_prevista,"
              "pd_lineare,pd_lineare_ic_inf,pd_lineare_ic_sup,pd_lineare_prevista,ingressi");
}

// The table of required Si/Ni: a row for each length, target and level, an empty field where a
// value is missing, an interval's open end as -inf or inf, the gain of its target and level.
TEST(CampaignCsv, RequiredSiNiTableHasARowForEachLevelWithEmptyFieldsWhereAValueIsMissing)
{
    CampaignResult result = handMadeResult(InputLaw::gaussian);
    result.lossReference = 1.9611994049033;
    // Level 0 gets every value and level 1 a prediction alone, so one table shows both a full row
    // and a nearly empty one.
    RequiredSiNi &half = result.lengths[0].targets[0].required[0];
    half.detection = 0.5;
    half.predicted = -6.125;
    // The members are the crossing, then the lower and upper ends of its interval.
    half.measured = theory::MeasuredCrossing{-6.25, -std::numeric_limits<double>::infinity(), -6};
    half.predictedLinear = -8.5;
    half.measuredLinear = theory::MeasuredCrossing{-8.75, -9, -8.5};
    RequiredSiNi &most = result.lengths[0].targets[0].required[1];
    most.detection = 0.9;
    most.predicted = -4.5;
    // The missing last gain at level 0.5 makes its row end in a comma.
    result.gains = {{0.01, 0.5, 1.5, std::nullopt}, {0.01, 0.9, 1.625, 1.75}};
    // The four fields after the linear ones are differences from the linear correlator: -6.125 +
    // 8.5 = 2.375 predicted and -6.25 + 8.75 = 2.5 measured. The interval takes opposite ends:
    // -inf + 8.5 stays -inf, and -6 + 9 = 3. In the second row the 11 fields from the measured
    // crossing to these differences are empty.
    const std::string expected =
        requiredSiNiCsvHeader() + "\n"
        "gaussiani,400,0.01,0.5,-6.125,-6.25,-inf,-6,-8.5,-8.75,-9,-8.5,2.375,2.5,-inf,3,1.9611994049033,1.5,\n"
        "gaussiani,400,0.01,0.9,-4.5,,,,,,,,,,,,1.9611994049033,1.625,1.75\n";
    EXPECT_EQ(requiredSiNiCsv(result), expected);
    // Row 1 ends in an empty field, so the counts agree at 19 because split keeps it.
    EXPECT_EQ(split(requiredSiNiCsvHeader(), ',').size(), split(split(expected, '\n')[1], ',').size());
}

// The ROC family: for the Si/Ni asked for, a row for each point of measuredRoc, in the C locale
// whatever the process's.
TEST(CampaignCsv, RocFamilyHasARowForEachThresholdOfEachSiNiAskedFor)
{
    CampaignSettings settings;
    settings.lengths = {100, 200};
    settings.falseAlarms = {0.1};
    // The grid is -6, -4 and -2 dB, so the two values asked for below that exist are points 0 and
    // 2.
    settings.dbFrom = -6;
    settings.dbTo = -2;
    settings.dbStep = 2;
    settings.steps = 1000;
    settings.seed = 12;
    settings.law = InputLaw::gaussian;
    const DetectionModel model = exactModel(InputLaw::gaussian);
    Campaign campaign(settings, model);
    const CampaignResult r = campaign.run();
    ASSERT_FALSE(r.partial);
    const std::vector<double> asked{-6, -2, 5}; // +5 dB is not among the points
    const std::string csv = rocFamilyCsv(r, model, asked);
    const std::vector<std::string> lines = split(csv, '\n');
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], rocFamilyCsvHeader());
    std::size_t expectedRows = 0;
    std::size_t line = 1;
    for (std::size_t l = 0; l < r.lengths.size(); ++l) {
        for (const std::size_t i : {std::size_t(0), std::size_t(2)}) {
            const MeasuredRoc roc = measuredRoc(r, l, i, model);
            expectedRows += roc.points.size();
            // The first row of each curve, field by field.
            ASSERT_LT(line, lines.size());
            const std::vector<std::string> fields = split(lines[line], ',');
            ASSERT_EQ(fields.size(), split(rocFamilyCsvHeader(), ',').size());
            EXPECT_EQ(fields[0], "gaussiani");
            EXPECT_EQ(std::stoi(fields[1]), r.lengths[l].length);
            // Equality after stod needs the writer to print enough digits to give back the same
            // double.
            EXPECT_EQ(std::stod(fields[2]), roc.dB);
            EXPECT_EQ(std::stod(fields[3]), roc.points[0].threshold);
            EXPECT_EQ(std::stoll(fields[4]), roc.points[0].falseAlarm.steps);
            EXPECT_EQ(std::stod(fields[8]), roc.points[0].falseAlarm.predicted);
            EXPECT_EQ(std::stoll(fields[9]), roc.points[0].detection.steps);
            EXPECT_EQ(std::stod(fields[13]), roc.points[0].detection.predicted);
            // Skips to the next curve. This holds because rows are grouped by length, then by
            // Si/Ni, then by threshold.
            line += roc.points.size();
        }
    }
    // One newline for the header and one a row; +5 dB adds none.
    EXPECT_EQ(std::size_t(std::count(csv.begin(), csv.end(), '\n')), 1 + expectedRows);
    EXPECT_GT(rocFamilyCsv(r, model).size(), csv.size()) << "every Si/Ni when none is asked for";

    const std::string required = requiredSiNiCsv(r);
    // A null locale only asks for the current one. The answer is copied because a later setlocale
    // may overwrite it.
    const char *previous = std::setlocale(LC_ALL, nullptr);
    const std::string saved = previous ? previous : "C";
    if (std::setlocale(LC_ALL, "it_IT.UTF-8") || std::setlocale(LC_ALL, "de_DE.UTF-8")) {
        EXPECT_EQ(rocFamilyCsv(r, model, asked), csv);
        EXPECT_EQ(requiredSiNiCsv(r), required);
        // Without this, later tests in the same process would format and parse numbers with a
        // decimal comma.
        std::setlocale(LC_ALL, saved.c_str());
    } else {
        std::printf("no locale with a decimal comma is installed: the files were not written in one\n");
    }
}

} // namespace
