/*
 * Feeds a Qt view from a CurvesTable and decides how much of the view a new result disturbs. A
 * result with the same settings as the one held only sends dataChanged for the runs of rows that
 * differ, while any other goes through a full reset followed by campaignChanged. The cell, header
 * and alignment queries all read the same m_table, so they follow the result set last.
 */
#include "window/detection/curves_table_model.h"

using namespace terna::campaign;

namespace {

// Two results of the same campaign: the same settings, so the same columns and rows.
bool sameCampaign(const CampaignResult *a, const CampaignResult *b)
{
    // A null on either side counts as another campaign, so going to or from no result, or from
    // none to none, resets the model.
    if (!a || !b)
        return false;
    const CampaignSettings &x = a->settings, &y = b->settings;
    return x.lengths == y.lengths && x.falseAlarms == y.falseAlarms && x.dbFrom == y.dbFrom && x.dbTo == y.dbTo
           && x.dbStep == y.dbStep && x.steps == y.steps && x.seed == y.seed && x.linear == y.linear
           && x.noiseCap == y.noiseCap && a->lengths.size() == b->lengths.size();
}

} // namespace

CurvesTableModel::CurvesTableModel(CurvesTable::Kind kind, QObject *parent) : QAbstractTableModel(parent), m_table(kind) {}

void CurvesTableModel::setResult(std::shared_ptr<const CampaignResult> result)
{
    // Keeps the old result alive after m_table takes the new one, since the row comparison below
    // still reads it.
    const std::shared_ptr<const CampaignResult> before = m_table.result();
    if (!sameCampaign(before.get(), result.get())) {
        beginResetModel();
        m_table.setResult(std::move(result));
        endResetModel();
        emit campaignChanged();
        return;
    }
    m_table.setResult(std::move(result));
    // Each run of consecutive rows that changed, as one change.
    const int rows = m_table.rowCount(), last = m_table.columnCount() - 1;
    for (int first = 0; first < rows;) {
        // With rows 3, 4 and 7 changed, two signals go out, for 3 to 4 and for 7 alone; end is one
        // past the run.
        if (m_table.sameRow(first, *before)) {
            ++first;
            continue;
        }
        int end = first + 1;
        while (end < rows && !m_table.sameRow(end, *before))
            ++end;
        emit dataChanged(index(first, 0), index(end - 1, last), {Qt::DisplayRole});
        first = end;
    }
}

int CurvesTableModel::rowCount(const QModelIndex &parent) const
{
    // The table is flat: only the invisible root has rows, and a cell has no children.
    return parent.isValid() ? 0 : m_table.rowCount();
}

int CurvesTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_table.columnCount();
}

QVariant CurvesTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole)
        return m_table.cell(index.row(), index.column());
    if (role == Qt::TextAlignmentRole)
        return int((m_table.isText(index.column()) ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
    return {};
}

QVariant CurvesTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < m_table.columnCount())
        return m_table.header(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}
