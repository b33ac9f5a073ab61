#pragma once

#include "core/campaign/campaign.h"

#include <QString>
#include <QStringList>

#include <vector>

class QTableWidget;

// "Si/Ni richiesto": the Si/Ni at which P(D) reaches 0,5 and 0,9 for each Beta and target of
// P(FA), predicted (the exact law's inverse) and measured (the crossing of the measured curve,
// with its interval), the integration gain in dB a doubling of Beta over the campaign's Betas and,
// with the linear correlator, the one-bit loss beside its reference for the campaign's input law.
// The texts of the table, of the plot's description and of the spreadsheet file come from here.
struct RequiredSiNiTexts {
    QStringList headers;
    std::vector<QStringList> rows; // a row a length, target and level, in the campaign's order
};

// The table as the window shows it: dB with two decimals, "—" where nothing can be said (no
// crossing in the range, a prediction not computed yet); with the linear correlator, the loss
// measured where both curves cross the level in the range and the predicted one always.
RequiredSiNiTexts requiredSiNiTexts(const terna::campaign::CampaignResult &result);

// One line a target and level for the plot's description: "P(FA) 0,01, P(D) 50 %: Beta 100
// -3,08 dB (prevista -3,07), …; guadagno 1,50 dB a raddoppio".
QString requiredSiNiSummary(const terna::campaign::CampaignResult &result);

// The same numbers for a spreadsheet, in full precision with the separator given: a header line
// and a line a row, ';' between fields (spreadsheetCsvLine).
QString requiredSiNiCsv(const terna::campaign::CampaignResult &result, const QString &point);

// Fills a table of the window (makeDataTable) with requiredSiNiTexts.
void showRequiredSiNi(QTableWidget *table, const terna::campaign::CampaignResult &result);
