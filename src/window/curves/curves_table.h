#pragma once

#include "core/campaign/campaign.h"

#include <QString>
#include <QStringList>

#include <vector>

// The campaign's numbers as the window's tables show them and its CSV writes them: every point
// (length, target, Si/Ni) with its threshold, the measured P(FA) and P(D) with their 95 %
// intervals, the predictions and the linear correlator's when it ran; and the losses in dB.
// Rates are percentages as the other tables write them (two significant digits below 1 %).

// A 95 % interval as one cell, its ends as rateText writes them: "0,93 – 1,1".
QString intervalText(const terna::theory::Interval &interval);

struct CurvesTable {
    // The columns: one cell each, an interval one cell in the table and two in the CSV.
    struct Column {
        QString header;
        bool interval = false;
    };
    std::vector<Column> columns;
    // Each row's cells, an interval's two ends apart: cells[i] has one string a column, or two
    // for an interval (from, to).
    std::vector<QStringList> rows;

    QStringList headers() const;
    QStringList csvHeaders() const;
    QStringList cells(std::size_t row) const;    // as the table shows them
    QStringList csvFields(std::size_t row) const; // as the CSV writes them
};

// Every point, measured or not yet (an unmeasured point's measured cells are empty), in the
// campaign's order: length, target, Si/Ni.
CurvesTable pointsTable(const terna::campaign::CampaignResult &result);
// One row for each length and target: its measured P(FA) (and the linear correlator's), and the
// one-bit correlator's loss in dB at P(D) = 0.5 and 0.9 when the linear one ran.
CurvesTable lossesTable(const terna::campaign::CampaignResult &result);

// The Si/Ni points, over every length, that have had all their steps; and how many there are.
int pointsDone(const terna::campaign::CampaignResult &result);
int pointsTotal(const terna::campaign::CampaignResult &result);

// The whole campaign as a spreadsheet reads it: ';' between fields, the user's decimal
// separator, a first section saying whether it is complete or partial, with its seed and steps,
// then the points and the losses.
QString curvesCsv(const terna::campaign::CampaignResult &result);
