#pragma once

#include "core/campaign/campaign.h"

#include <qcustomplot.h>

// "Coefficiente di correlazione": the mean of twice the one-bit output, the correlation
// coefficient the main window's "Crsp" measures, against Si/Ni for each Beta of the campaign, as
// points with their 95 % intervals, under two lines: the arcsine formula, (2/π) arcsin ρ, which
// holds for Gaussian inputs (the main window's "Crt"), and the uniform inputs' own formula,
// A²/3 up to A = 1 and 1 − 2/(3A) above. The points follow the line of the campaign's law. The
// legend lies in a column of its own right of the axes, so that it covers no point at any size.
class CoefficientPlot : public QCustomPlot {
    Q_OBJECT

public:
    explicit CoefficientPlot(QWidget *parent = nullptr);

    void setResult(const terna::campaign::CampaignResult &result);
    void clear();
    // In words, for assistive technology and the SVG: what the plot shows and its points.
    QString summary() const { return m_summary; }

    // The Si/Ni of the formulas' lines: this many over the campaign's range.
    static constexpr int kLinePoints = 241;

private:
    void describe(const terna::campaign::CampaignResult &result);

    QString m_summary;
    std::vector<double> m_key; // the lengths and range the graphs were made for
};
