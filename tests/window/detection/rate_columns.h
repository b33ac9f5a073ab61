#pragma once

#include "core/campaign/campaign.h"
#include "support/locale_numbers.h"

#include <QLocale>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

// What the detection window's tests read its tables' rates against: each column's number, and
// each cell read back by the locale as the percentage of it.

// Each rate of a table by its column: the value its percentage stands for. An interval's two
// ends are columns of their own ("P(D) 95 % da", "… a"), as the CSV has them.
inline std::map<QString, double> pointRates(const terna::campaign::TargetResult &target,
                                           const terna::campaign::PointResult &point)
{
    return {{QStringLiteral("P(FA) %"), target.measured.value},
            {QStringLiteral("P(FA) 95 % da"), target.measured.interval.low},
            {QStringLiteral("P(FA) 95 % a"), target.measured.interval.high},
            {QStringLiteral("P(D) %"), point.detection.value},
            {QStringLiteral("P(D) 95 % da"), point.detection.interval.low},
            {QStringLiteral("P(D) 95 % a"), point.detection.interval.high},
            {QStringLiteral("P(D) prevista %"), point.detection.predicted},
            {QStringLiteral("P(D) gaussiana %"), point.gaussianDetection},
            {QStringLiteral("P(D) lineare %"), point.detectionLin.value},
            {QStringLiteral("P(D) lineare 95 % da"), point.detectionLin.interval.low},
            {QStringLiteral("P(D) lineare 95 % a"), point.detectionLin.interval.high},
            {QStringLiteral("P(D) lineare prevista %"), point.detectionLin.predicted}};
}

// Every rate of a table's row read back by the locale as its percentage; the number of them.
inline int checkRates(const QLocale &locale, const QStringList &headers, const QStringList &fields,
                      const std::map<QString, double> &rates, const std::string &where)
{
    EXPECT_EQ(headers.size(), fields.size()) << where;
    int checked = 0;
    for (qsizetype i = 0; i < std::min(headers.size(), fields.size()); ++i) {
        const auto rate = rates.find(headers[i]);
        if (rate == rates.end())
            continue;
        EXPECT_TRUE(readsAsPercentage(locale, fields[i], rate->second)) << where << ", " << headers[i].toStdString();
        ++checked;
    }
    return checked;
}
