#pragma once
// Pieces shared by the CAN and LIN traffic tables: the cell item, the row
// text used for copy and export, and the traffic-table text file.

#include <QStandardItem>
#include <QString>
#include <QVariant>

class QAbstractItemModel;
class QTableView;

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

// Puts the first selected row of the view on the clipboard; nothing when no
// row is selected.
void copySelectedTrafficRow(QTableView *view);

// Widens every column fitted to its contents that the cells of `row` do not
// fit. Only the new row is measured, so a growing table costs the same per
// row; the header's own re-fit (on resize) still sees the usual row window.
void widenFittedColumns(QTableView *view, int row);

// Selects the row at pos (viewport coordinates) as the only selected row.
// Returns false when pos is on no cell.
bool selectTrafficRowAt(QTableView *view, const QPoint &pos);
