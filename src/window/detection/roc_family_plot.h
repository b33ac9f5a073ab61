#pragma once

#include "core/campaign/campaign.h"
#include "window/widgets/probability_axis.h"

#include <qcustomplot.h>

#include <QWidget>

#include <memory>
#include <vector>

class ProbabilityScaleBox;
class QComboBox;
class QListWidget;

// A family of ROC curves from one campaign: for one Beta, one curve for each Si/Ni chosen, P(D)
// against P(FA) at every threshold of the histograms the campaign kept (measuredRoc). The
// prediction of the campaign's input law is a line; the measurement markers, at a dozen
// thresholds spread along the P(FA) axis, with their 95 % intervals in both rates. P(FA) on a
// linear or logarithmic axis, P(D) on a linear or probability one. The legend lies beside the axes.
class RocFamilyPlot : public QCustomPlot {
    Q_OBJECT

public:
    explicit RocFamilyPlot(QWidget *parent = nullptr);

    // One curve for each point index given, of the length given (an index of result.lengths).
    void setCurves(std::shared_ptr<const terna::campaign::CampaignResult> result, std::size_t length,
                   const std::vector<std::size_t> &points);
    void clear();
    void setScales(ProbabilityScale falseAlarm, ProbabilityScale detection);
    const ProbabilityAxis &falseAlarmAxis() const { return m_falseAlarmAxis; }
    const ProbabilityAxis &detectionAxis() const { return m_detectionAxis; }
    // The ROCs drawn, for the tests and the description.
    const std::vector<terna::campaign::MeasuredRoc> &rocs() const { return m_rocs; }
    QString summary() const { return m_summary; }

    // The measured markers a curve shows.
    static constexpr int kMarkers = 12;

private:
    void draw();

    std::vector<terna::campaign::MeasuredRoc> m_rocs;
    ProbabilityAxis m_falseAlarmAxis{ProbabilityScale::Linear};
    ProbabilityAxis m_detectionAxis{ProbabilityScale::Linear};
    QString m_summary;
};

// "Famiglia ROC": the plot with its choices right of it: the Beta, the Si/Ni of the curves (a
// list of check boxes, four evenly spaced points by default) and the two axes' scales.
class RocFamilyPage : public QWidget {
    Q_OBJECT

public:
    explicit RocFamilyPage(QWidget *parent = nullptr);

    // A campaign's end: the choices offered anew when the campaign's Betas or Si/Ni changed.
    void setResult(std::shared_ptr<const terna::campaign::CampaignResult> result);
    void clear();

    RocFamilyPlot *plot() const { return m_plot; }
    QComboBox *lengthBox() const { return m_length; }
    QListWidget *pointsList() const { return m_points; }
    ProbabilityScaleBox *falseAlarmScaleBox() const { return m_falseAlarmScale; }
    ProbabilityScaleBox *detectionScaleBox() const { return m_detectionScale; }

    // The default choice of n points: four evenly spaced, the first and the last among them.
    static std::vector<std::size_t> defaultPoints(std::size_t n);

private:
    void redraw();

    RocFamilyPlot *m_plot;
    QComboBox *m_length;
    QListWidget *m_points;
    ProbabilityScaleBox *m_falseAlarmScale;
    ProbabilityScaleBox *m_detectionScale;
    std::shared_ptr<const terna::campaign::CampaignResult> m_result;
    std::vector<double> m_offered; // the Si/Ni offered
};
