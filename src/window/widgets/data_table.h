#pragma once

#include <QString>
#include <QStringList>
#include <QTableView>

#include <vector>

class QTableWidget;

// Read-only tables of figures for both windows' tables: whole rows selected, no row numbers, and
// Ctrl+C copying the selected cells tab-separated, one line a row, as a spreadsheet pastes them.

// One whose cells are sized to their text: for a table that changes a row at a time and seldom
// (at a run's end), since a column sized to its contents measures every row at every change.
QTableWidget *makeDataTable(const QString &name);

// One on a model that changes often (ten times a second while a campaign runs): its columns are
// measured once, from the widest texts they can hold, and a change measures nothing.
class DataView : public QTableView {
    Q_OBJECT

public:
    explicit DataView(const QString &name, QWidget *parent = nullptr);

    // Each column as wide as its header and the widest of the texts given for it, as the view
    // draws them; measured again only when the font or the style changes.
    void setColumnTexts(const std::vector<QStringList> &widest);
    // The width of a column's section that shows a text whole.
    int cellWidth(const QString &text) const;

protected:
    void changeEvent(QEvent *event) override;

private:
    void sizeColumns();

    std::vector<QStringList> m_widest;
};
