#include "console/lintabview.h"

#include "console/traffictable.h"

#include <QDebug>
#include <QHeaderView>
#include <QMenu>
#include <QStandardItemModel>

LinTabView::LinTabView(QWidget *parent)
    : QTableView(parent)
    , rowCounter(0)
    , lastFrameMs(-1)
{
    qDebug() << "LinTabView Init";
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
        m->setColumnCount(LinColumnCount);
        m->setHorizontalHeaderLabels({tr("序号"), tr("传输方向"), tr("系统时间"), tr("帧间隔(ms)"),
                                      tr("ID(Hex)"), tr("长度"), tr("数据(Hex)"), tr("校验和(Hex)"),
                                      tr("校验结果")});
        applyColumnModes();
        horizontalHeader()->setSectionResizeMode(LinColDataHex, QHeaderView::ResizeToContents);
        horizontalHeader()->setSectionResizeMode(LinColCrcResult, QHeaderView::ResizeToContents);
        setColumnWidth(LinColIndex, 60);
        setColumnWidth(LinColDir, 70);
        setColumnWidth(LinColLength, 60);
    } else {
        qDebug() << "init header error";
    }

    frameClock.start();
    lastFrameMs = -1;

    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &LinTabView::onCustomContextMenu);
}

QStandardItemModel *LinTabView::tableModel() const
{
    return qobject_cast<QStandardItemModel *>(model());
}

// The modes that clearRows restores; the data and verdict columns keep theirs.
void LinTabView::applyColumnModes()
{
    QHeaderView *h = horizontalHeader();
    h->setStretchLastSection(true);
    h->setSectionResizeMode(LinColIndex, QHeaderView::Fixed);
    h->setSectionResizeMode(LinColDir, QHeaderView::Fixed);
    h->setSectionResizeMode(LinColLength, QHeaderView::Fixed);
    h->setSectionResizeMode(LinColTime, QHeaderView::ResizeToContents);
    h->setSectionResizeMode(LinColIdHex, QHeaderView::ResizeToContents);
    h->setSectionResizeMode(LinColFrameGap, QHeaderView::ResizeToContents);
}

void LinTabView::appendRow(const QList<QVariant> &values)
{
    QStandardItemModel *m = tableModel();
    if (!m || values.size() != LinColumnCount)
        return;

    const qint64 now = frameClock.elapsed();
    const qint64 gap = lastFrameMs >= 0 ? now - lastFrameMs : 0;
    lastFrameMs = now;

    QList<QStandardItem *> cells;
    cells.reserve(LinColumnCount);
    for (int c = 0; c < LinColumnCount; ++c) {
        QVariant v;
        if (c == LinColIndex || c == LinColLength)
            v = values.at(c).toInt();
        else if (c == LinColFrameGap)
            v = QString::number(gap);
        else
            v = values.at(c).toString();
        cells << new TrafficCell(v);
    }
    m->appendRow(cells);
    widenFittedColumns(this, m->rowCount() - 1);
    ++rowCounter;
    scrollToBottom();
}

quint64 LinTabView::nextRowNumber() const
{
    return rowCounter;
}

void LinTabView::clearRows()
{
    if (QStandardItemModel *m = tableModel())
        m->removeRows(0, m->rowCount());
    applyColumnModes();
    rowCounter = 0;
    lastFrameMs = -1;
}

bool LinTabView::saveToFile(const QString &path)
{
    return saveTrafficTable(model(), path);
}

void LinTabView::onCustomContextMenu(QPoint pos)
{
    if (!selectTrafficRowAt(this, pos))
        return;
    QMenu menu(this);
    QAction *copy = menu.addAction(tr("复制该行"));
    connect(copy, &QAction::triggered, this, &LinTabView::copyCurrentRow);
    menu.exec(viewport()->mapToGlobal(pos));
}

void LinTabView::copyCurrentRow()
{
    copySelectedTrafficRow(this);
}
