#include "console/datatabview.h"

#include "console/traffictable.h"

#include <QDebug>
#include <QHeaderView>
#include <QMenu>
#include <QStandardItemModel>

DataTabView::DataTabView(QWidget *parent)
    : QTableView(parent)
    , rowCounter(0)
{
    qDebug() << "DataTabView Init";
    setModel(new QStandardItemModel(this));

    horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAlternatingRowColors(true);
    verticalHeader()->hide();
    // Per-pixel scrolling sets the offset without looking up a row position;
    // per item, every scroll to the bottom walks all rows of the header.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);

    if (QStandardItemModel *m = tableModel()) {
        m->setColumnCount(ColumnCount);
        m->setHorizontalHeaderLabels({tr("序号"), tr("传输方向"), tr("系统时间"), tr("ID(Hex)"),
                                      tr("帧类型"), tr("帧格式"), tr("长度"), tr("数据(Hex)")});
        applyColumnModes();
        setColumnWidth(ColIndex, 60);
        setColumnWidth(ColDir, 70);
        setColumnWidth(ColLength, 60);
    } else {
        qDebug() << "init header error";
    }

    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &DataTabView::onCustomContextMenu);
}

QStandardItemModel *DataTabView::tableModel() const
{
    return qobject_cast<QStandardItemModel *>(model());
}

void DataTabView::applyColumnModes()
{
    QHeaderView *h = horizontalHeader();
    h->setStretchLastSection(true);
    h->setSectionResizeMode(ColIndex, QHeaderView::Fixed);
    h->setSectionResizeMode(ColDir, QHeaderView::Fixed);
    h->setSectionResizeMode(ColLength, QHeaderView::Fixed);
    h->setSectionResizeMode(ColTime, QHeaderView::ResizeToContents);
    h->setSectionResizeMode(ColIdHex, QHeaderView::ResizeToContents);
}

void DataTabView::appendRow(const QList<QVariant> &values)
{
    QStandardItemModel *m = tableModel();
    if (!m || values.size() != ColumnCount)
        return;
    QList<QStandardItem *> cells;
    cells.reserve(ColumnCount);
    for (int c = 0; c < ColumnCount; ++c) {
        const bool integer = c == ColIndex || c == ColLength;
        cells << new TrafficCell(integer ? QVariant(values.at(c).toInt())
                                         : QVariant(values.at(c).toString()));
    }
    m->appendRow(cells);
    widenFittedColumns(this, m->rowCount() - 1);
    ++rowCounter;
    scrollToBottom();
}

quint64 DataTabView::nextRowNumber() const
{
    return rowCounter;
}

void DataTabView::clearRows()
{
    if (QStandardItemModel *m = tableModel())
        m->removeRows(0, m->rowCount());
    applyColumnModes();
    rowCounter = 0;
}

bool DataTabView::saveToFile(const QString &path)
{
    return saveTrafficTable(model(), path);
}

void DataTabView::onCustomContextMenu(QPoint pos)
{
    if (!selectTrafficRowAt(this, pos))
        return;
    QMenu menu(this);
    QAction *copy = menu.addAction(tr("复制该行"));
    connect(copy, &QAction::triggered, this, &DataTabView::copyCurrentRow);
    menu.exec(viewport()->mapToGlobal(pos));
}

void DataTabView::copyCurrentRow()
{
    copySelectedTrafficRow(this);
}
