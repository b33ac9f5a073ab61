#pragma once

#include "window/roc/roc_view.h"

#include <QTabWidget>

#include <map>
#include <vector>

class QTableWidget;

// The second window's two tables, each a tab: "Corse", one row a completed run, and "Ultima
// curva sperimentale", the last sweep's points. Their rows are written once, as they come; Ctrl+C
// copies the selected cells tab-separated, and csvText writes both as the spreadsheet export
// does, the same texts as the cells.
class RocTables : public QTabWidget {
    Q_OBJECT

public:
    explicit RocTables(QWidget *parent = nullptr);

    // The seed the program runs with, as the rows write it.
    void setSeedText(const QString &seed) { m_seedText = seed; }
    // Adds the runs completed since the last update and rewrites the sweep when it changed.
    void update(const RocSource &source);
    // Measures d' and the AUC of a run that has just ended, while the record still holds its
    // outputs; the window calls it at every change, shown or not.
    void noteRunEnd(const RocSource &source);
    // Both tables, fields separated by ';', numbers as the window writes them.
    QString csvText(const RocSource &source) const;

    QTableWidget *runsTable() const { return m_runs; }
    QTableWidget *sweepTable() const { return m_sweep; }

private:
    QTableWidget *m_runs;
    QTableWidget *m_sweep;
    const terna::MeasuredSeparation *measured(int run) const;

    std::vector<terna::SweepPoint> m_shownSweep;
    // By run number: what was measured on the outputs of each run the window saw end.
    std::map<int, terna::MeasuredSeparation> m_measured;
    QString m_seedText;
};
