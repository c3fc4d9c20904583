/*
 * LIN traffic table with nine headed columns. Each appendRow adds one row and overwrites its gap
 * column with the time since the previous row, measured on the table's own clock. clearRows drops
 * the rows, restores the column modes and resets the gap, so the first row after a clear shows a
 * gap of 0.
 */
#include "console/lintabview.h"

#include <QHeaderView>

LinTabView::LinTabView(QWidget *parent)
    : TrafficTableView(parent, "LinTabView Init")
{
    // The column modes and widths are set only when the header texts were applied to the table's
    // own model.
    if (setHeaderTexts({tr("序号"), tr("传输方向"), tr("系统时间"), tr("帧间隔(ms)"), tr("ID(Hex)"),
                        tr("长度"), tr("数据(Hex)"), tr("校验和(Hex)"), tr("校验结果")})) {
        applyColumnModes();
        horizontalHeader()->setSectionResizeMode(LinColDataHex, QHeaderView::ResizeToContents);
        horizontalHeader()->setSectionResizeMode(LinColCrcResult, QHeaderView::ResizeToContents);
        setColumnWidth(LinColIndex, 60);
        setColumnWidth(LinColDir, 70);
        setColumnWidth(LinColLength, 60);
    }

    frameClock.start();
    lastFrameMs = -1;

    connect(this, &QWidget::customContextMenuRequested, this, &LinTabView::onCustomContextMenu);
}

// The modes that clearRows restores; the data and verdict columns keep theirs.
void LinTabView::applyColumnModes()
{
    setColumnModes({LinColIndex, LinColDir, LinColLength},
                   {LinColTime, LinColIdHex, LinColFrameGap});
}

void LinTabView::appendRow(const QList<QVariant> &values)
{
    if (!tableModel() || values.size() != LinColumnCount)
        return;

    const qint64 now = frameClock.elapsed();
    // The first row after construction or a clear gets gap 0. Rows at 1200 ms and 1450 ms get 250.
    const qint64 gap = lastFrameMs >= 0 ? now - lastFrameMs : 0;
    lastFrameMs = now;

    QList<QVariant> row = values;
    row[LinColFrameGap] = QString::number(gap);
    // The index and length columns are stored as integers and all other values as text.
    addRow(row, {LinColIndex, LinColLength});
}

void LinTabView::clearRows()
{
    dropRows();
    applyColumnModes();
    lastFrameMs = -1;
}

void LinTabView::onCustomContextMenu(QPoint pos)
{
    showRowMenu(pos, tr("复制该行"), &LinTabView::copyCurrentRow);
}

void LinTabView::copyCurrentRow()
{
    copySelectedRow();
}
