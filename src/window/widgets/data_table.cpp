#include "window/widgets/data_table.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QTableWidget>

#include <algorithm>

QTableWidget *makeDataTable(const QString &name)
{
    auto *table = new QTableWidget;
    table->setObjectName(name);
    table->setAccessibleName(name);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->verticalHeader()->setVisible(false);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);

    auto *copy = new QAction(QStringLiteral("Copia"), table);
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetShortcut);
    QObject::connect(copy, &QAction::triggered, table, [table] {
        QModelIndexList cells = table->selectionModel()->selectedIndexes();
        if (cells.isEmpty())
            return;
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
    return table;
}
