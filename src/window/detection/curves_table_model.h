#pragma once

#include "window/detection/curves_table.h"

#include <QAbstractTableModel>

#include <memory>

// One of the window's tables as a model: its cells formatted when a view asks for them (the rows
// on the screen), so that a new result costs what changed, not the whole table. A result of the
// same campaign changes the rows in place, a run of rows at a time (a selection stays, and a
// screen reader hears only what is new); one of another campaign, or none, makes the table anew.
class CurvesTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit CurvesTableModel(CurvesTable::Kind kind, QObject *parent = nullptr);

    void setResult(std::shared_ptr<const terna::campaign::CampaignResult> result);
    const CurvesTable &table() const { return m_table; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    // The table was made anew, for another campaign or none: its columns' widths are to be measured.
    void campaignChanged();

private:
    CurvesTable m_table;
};
