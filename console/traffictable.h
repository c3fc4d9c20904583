#pragma once
// The traffic tables' cells and their text: the cell item, the row text used
// for copy and export, and the traffic-table text file. The view they share
// is TrafficTableView.

#include <QStandardItem>
#include <QString>
#include <QVariant>

class QAbstractItemModel;

// A table cell: centred, not editable. Alignment and flags are answered
// without being stored, so a row costs one stored value per cell.
class TrafficCell : public QStandardItem
{
public:
    explicit TrafficCell(const QVariant &display);
    QVariant data(int role = Qt::UserRole + 1) const override;
    QStandardItem *clone() const override;
};

// Display values of one row as text, joined by tabs (no line end).
QString trafficRowText(const QAbstractItemModel *model, int row);

// Header texts joined by tabs.
QString trafficHeaderText(const QAbstractItemModel *model);

// The traffic-table text file: UTF-8 with byte-order mark, a header line,
// one line per row, tab-separated, every line ended by CR LF.
QByteArray trafficTableText(const QAbstractItemModel *model);

// Writes trafficTableText to path; false when the file cannot be opened or
// written. Nothing is created when the folder does not exist.
bool saveTrafficTable(const QAbstractItemModel *model, const QString &path);
