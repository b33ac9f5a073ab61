#pragma once

#include "core/campaign/campaign.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// The campaign's numbers as the window's two tables show them, a cell at a time from the result
// shown, so that a table of thousands of points formats only the rows on the screen: every
// point (length, target, Si/Ni) with its threshold, the measured P(FA) and P(D) with their 95 %
// intervals, the predictions and the linear correlator's when it ran; and, a row a length and
// target, the P(FA) measured and the losses in dB; with importance sampling, its P(FA) and 95 %
// interval beside the count's in both. Rates are percentages as the other tables
// write them (two significant digits below 1 %), with more decimals where an interval needs them.

// A measured rate and its 95 % interval's ends as percentages, with the digits that tell them
// apart: the rule's texts (rateText), given the decimals of the most precise of them, and more decimals
// where these still read alike for numbers that differ: the fewest that tell them apart (at
// 4·10^6 steps "86,3 (86,3 – 86,3)" is "86,29 (86,25 – 86,32)"); and at least as many as the rate's prediction needs, so that the two stand side by side
// with the same decimals ("1,00" beside "0,98", not "1"). An exact 0 reads "0", an exact 1 "100".
struct RateTexts {
    QString value, low, high;
    int decimals = -1; // shared by the three; -1 when the rule's texts are kept as they are
    QString interval() const; // "0,93 – 1,10"
};
RateTexts measuredTexts(const terna::campaign::Rate &rate);

// A prediction beside its measured rate: with the same decimals, or the rule's text where that
// needs more to read other than 0; by the rule alone before anything is measured, and "—" while
// it is not computed yet.
QString predictedText(double predicted, const RateTexts &measured);

class CurvesTable {
public:
    enum class Kind { Points, Losses };
    explicit CurvesTable(Kind kind);

    // The result the cells read; its settings give the columns and the rows.
    void setResult(std::shared_ptr<const terna::campaign::CampaignResult> result);
    const std::shared_ptr<const terna::campaign::CampaignResult> &result() const { return m_result; }

    int rowCount() const;
    int columnCount() const { return int(m_columns.size()); }
    QString header(int column) const { return m_columns[std::size_t(column)].header; }
    // Whether a column is read as text rather than figures (left aligned).
    bool isText(int column) const { return m_columns[std::size_t(column)].what == What::Outside; }
    QString cell(int row, int column) const;

    // Whether a row reads the same in this result as in another of the same campaign.
    bool sameRow(int row, const terna::campaign::CampaignResult &other) const;

    // For each column, texts at least as wide as any it can show over the whole campaign: what the
    // columns' widths are measured from, once.
    std::vector<QStringList> widestTexts() const;

private:
    // What a column shows.
    enum class What {
        Db, Length, Target, Soglia, FalseAlarm, FalseAlarmInterval, FalseAlarmPredicted, Detection,
        DetectionInterval, DetectionPredicted, Gaussian, Linear, LinearInterval, LinearPredicted, Outside,
        SogliaLin, FalseAlarmLin, FalseAlarmLinInterval, Loss50, Loss90, Importance, ImportanceInterval
    };
    struct Column {
        QString header;
        What what;
    };
    struct Place {
        const terna::campaign::LengthResult *length;
        const terna::campaign::TargetResult *target;
        const terna::campaign::PointResult *point; // null in the losses table
    };
    Place place(const terna::campaign::CampaignResult &result, int row) const;
    static QString text(What what, const Place &at);

    Kind m_kind;
    std::shared_ptr<const terna::campaign::CampaignResult> m_result;
    std::vector<Column> m_columns;
};

// The whole campaign as a spreadsheet reads it: ';' between fields, the user's decimal separator,
// a first section saying whether it is complete or partial, with its seed and steps; then the
// points measured with the columns and the full precision of the command line's CSV (--curve),
// and the targets: each P(FA) with its count and steps, its interval, its prediction and the losses.
QString curvesCsv(const terna::campaign::CampaignResult &result);
