#include "console/traffictableview.h"

#include "console/traffictable.h"

#include <QApplication>
#include <QClipboard>
#include <QDebug>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QStandardItemModel>

#include <algorithm>

TrafficTableView::TrafficTableView(QWidget *parent, const char *initLine)
    : QTableView(parent)
{
    qDebug() << initLine;
    setModel(new QStandardItemModel(this));

    horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAlternatingRowColors(true);
    verticalHeader()->hide();
    // Per-pixel scrolling sets the offset without looking up a row position;
    // per item, every scroll to the bottom walks all rows of the header.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);

    // Each table connects customContextMenuRequested to its own slot.
    setContextMenuPolicy(Qt::CustomContextMenu);
}

quint64 TrafficTableView::nextRowNumber() const
{
    return rowCounter;
}

bool TrafficTableView::saveToFile(const QString &path)
{
    return saveTrafficTable(model(), path);
}

QStandardItemModel *TrafficTableView::tableModel() const
{
    return qobject_cast<QStandardItemModel *>(model());
}

bool TrafficTableView::setHeaderTexts(const QStringList &texts)
{
    QStandardItemModel *m = tableModel();
    if (!m) {
        qDebug() << "init header error";
        return false;
    }
    m->setColumnCount(texts.size());
    m->setHorizontalHeaderLabels(texts);
    return true;
}

void TrafficTableView::setColumnModes(std::initializer_list<int> fixed,
                                      std::initializer_list<int> fitted)
{
    QHeaderView *h = horizontalHeader();
    h->setStretchLastSection(true);
    for (int c : fixed)
        h->setSectionResizeMode(c, QHeaderView::Fixed);
    for (int c : fitted)
        h->setSectionResizeMode(c, QHeaderView::ResizeToContents);
}

void TrafficTableView::addRow(const QList<QVariant> &values, std::initializer_list<int> integers)
{
    QStandardItemModel *m = tableModel();
    if (!m)
        return;
    QList<QStandardItem *> cells;
    cells.reserve(values.size());
    for (int c = 0; c < values.size(); ++c) {
        const bool integer = std::find(integers.begin(), integers.end(), c) != integers.end();
        cells << new TrafficCell(integer ? QVariant(values.at(c).toInt())
                                         : QVariant(values.at(c).toString()));
    }
    m->appendRow(cells);
    widenFittedColumns(m->rowCount() - 1);
    ++rowCounter;
    scrollToBottom();
}

void TrafficTableView::dropRows()
{
    if (QStandardItemModel *m = tableModel())
        m->removeRows(0, m->rowCount());
    rowCounter = 0;
}

void TrafficTableView::copySelectedRow()
{
    QItemSelectionModel *selection = selectionModel();
    if (!selection)
        return;
    const QModelIndexList rows = selection->selectedRows(0);
    if (rows.isEmpty())
        return;
    QApplication::clipboard()->setText(trafficRowText(model(), rows.first().row()),
                                       QClipboard::Clipboard);
}

bool TrafficTableView::selectRowAt(QPoint pos)
{
    const QModelIndex index = indexAt(pos);
    if (!index.isValid())
        return false;
    selectionModel()->select(model()->index(index.row(), 0),
                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    return true;
}

// Widens every column fitted to its contents that the cells of `row` do not
// fit. Only the new row is measured, so a growing table costs the same per
// row; the header's own re-fit (on resize) still sees the usual row window.
void TrafficTableView::widenFittedColumns(int row)
{
    QHeaderView *header = horizontalHeader();
    const QAbstractItemModel *m = model();
    const int grid = showGrid() ? 1 : 0; // as the header's own fit counts it
    const int columns = header->count();
    for (int c = 0; c < columns; ++c) {
        if (header->sectionResizeMode(c) != QHeaderView::ResizeToContents)
            continue;
        const int wanted = sizeHintForIndex(m->index(row, c)).width() + grid;
        if (wanted > header->sectionSize(c))
            header->resizeSection(c, wanted);
    }
}
