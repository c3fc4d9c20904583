/*
 * Sets up the eight-column CAN traffic table on top of TrafficTableView and routes adding,
 * clearing and row copying through that base's helpers.
 */
#include "console/datatabview.h"

DataTabView::DataTabView(QWidget *parent)
    : TrafficTableView(parent, "DataTabView Init")
{
    // Column modes and widths are applied only when the header texts were accepted.
    if (setHeaderTexts({tr("序号"), tr("传输方向"), tr("系统时间"), tr("ID(Hex)"), tr("帧类型"),
                        tr("帧格式"), tr("长度"), tr("数据(Hex)")})) {
        applyColumnModes();
        setColumnWidth(ColIndex, 60);
        setColumnWidth(ColDir, 70);
        setColumnWidth(ColLength, 60);
    }
    connect(this, &QWidget::customContextMenuRequested, this, &DataTabView::onCustomContextMenu);
}

void DataTabView::applyColumnModes()
{
    setColumnModes({ColIndex, ColDir, ColLength}, {ColTime, ColIdHex});
}

void DataTabView::appendRow(const QList<QVariant> &values)
{
    // A row with the wrong number of values is dropped without notice.
    if (values.size() == ColumnCount)
        addRow(values, {ColIndex, ColLength});
}

void DataTabView::clearRows()
{
    dropRows();
    // Column modes are applied again after the rows are dropped, as in the constructor.
    applyColumnModes();
}

void DataTabView::onCustomContextMenu(QPoint pos)
{
    showRowMenu(pos, tr("复制该行"), &DataTabView::copyCurrentRow);
}

void DataTabView::copyCurrentRow()
{
    copySelectedRow();
}
