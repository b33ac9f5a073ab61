/*
 * Builds read-only tables whose columns are sized in two ways. setUp() gives both kinds the same
 * behaviour, copying included; makeDataTable() then leaves the widths to Qt, which measures the
 * contents, while DataView sets them itself from sample texts. The samples stay in m_widest, so
 * that sizeColumns() can measure again when the font or the style changes.
 */
#include "window/widgets/data_table.h"

#include <QAction>
#include <QClipboard>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QStyle>
#include <QTableWidget>

#include <algorithm>

namespace {

void setUp(QTableView *table, const QString &name)
{
    table->setObjectName(name);
    table->setAccessibleName(name);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setWordWrap(false);
    table->verticalHeader()->setVisible(false);

    auto *copy = new QAction(QStringLiteral("Copia"), table);
    copy->setShortcut(QKeySequence::Copy);
    // Fires only while this table has the focus, so that tables in one window do not compete for
    // the same keys.
    copy->setShortcutContext(Qt::WidgetShortcut);
    QObject::connect(copy, &QAction::triggered, table, [table] {
        QModelIndexList cells = table->selectionModel()->selectedIndexes();
        if (cells.isEmpty())
            return;
        // Indexes sort by row, then by column, whatever order they were selected in. The loop
        // relies on it: a change of row starts a new line, any other step puts a tab.
        std::sort(cells.begin(), cells.end());
        QString text;
        int row = cells.front().row();
        for (const QModelIndex &cell : cells) {
            if (cell != cells.front())
                text += cell.row() == row ? QLatin1Char('\t') : QLatin1Char('\n');
            text += cell.data().toString();
            row = cell.row();
        }
        QGuiApplication::clipboard()->setText(text + QLatin1Char('\n'));
    });
    table->addAction(copy);
    table->setContextMenuPolicy(Qt::ActionsContextMenu);
}

} // namespace

QTableWidget *makeDataTable(const QString &name)
{
    auto *table = new QTableWidget;
    setUp(table, name);
    table->setWordWrap(true);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    return table;
}

DataView::DataView(const QString &name, QWidget *parent) : QTableView(parent)
{
    setUp(this, name);
    // The user may widen a column; nothing else changes its width.
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setStretchLastSection(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
}

void DataView::setColumnTexts(const std::vector<QStringList> &widest)
{
    m_widest = widest;
    sizeColumns();
}

int DataView::cellWidth(const QString &text) const
{
    // What the item delegate asks the style for a cell of this text, and the grid's line.
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.features |= QStyleOptionViewItem::HasDisplay;
    option.text = text;
    const int width = style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this).width();
    return showGrid() ? width + 1 : width;
}

void DataView::sizeColumns()
{
    // Without a model there are no columns to size, and setting one does not call this, so the
    // texts have to be given after the model.
    if (!model())
        return;
    QHeaderView *header = horizontalHeader();
    const QFontMetrics metrics(font());
    for (int c = 0; c < model()->columnCount() && c < int(m_widest.size()); ++c) {
        // The text the font draws widest, measured as a cell.
        const QString *widest = nullptr;
        int advance = -1;
        for (const QString &text : m_widest[std::size_t(c)]) {
            if (const int a = metrics.horizontalAdvance(text); a > advance) {
                advance = a;
                widest = &text;
            }
        }
        // At least the header's own width, which is all that a column with an empty list of texts
        // gets. A width the user has dragged is replaced.
        const int width = std::max(header->sectionSizeHint(c), widest ? cellWidth(*widest) : 0);
        header->resizeSection(c, width);
    }
}

void DataView::changeEvent(QEvent *event)
{
    // The base class takes in the new font or style before the columns are measured with it.
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        sizeColumns();
}
