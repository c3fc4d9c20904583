#include "console/traffictable.h"

#include <QFile>
#include <QStandardItemModel>

namespace {
constexpr int kFlagsRole = Qt::UserRole - 1; // where QStandardItem keeps its flags
const Qt::ItemFlags kCellFlags =
        Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;

QString cellText(const QAbstractItemModel *model, int row, int column)
{
    return model->data(model->index(row, column), Qt::DisplayRole).toString();
}
} // namespace

TrafficCell::TrafficCell(const QVariant &display)
{
    setData(display, Qt::DisplayRole);
}

QVariant TrafficCell::data(int role) const
{
    // Alignment and flags are answered here on every query and never stored, so every cell is
    // centred, selectable and not editable.
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    if (role == kFlagsRole)
        return int(kCellFlags);
    return QStandardItem::data(role);
}

// The copy carries only the display value; the computed roles come back with the new TrafficCell.
QStandardItem *TrafficCell::clone() const
{
    return new TrafficCell(QStandardItem::data(Qt::DisplayRole));
}

QString trafficRowText(const QAbstractItemModel *model, int row)
{
    QStringList fields;
    const int columns = model->columnCount();
    fields.reserve(columns);
    for (int c = 0; c < columns; ++c)
        fields << cellText(model, row, c);
    // Every column is included, and empty cells still give their tab, so the fields stay lined up
    // with the header.
    return fields.join(QLatin1Char('\t'));
}

QString trafficHeaderText(const QAbstractItemModel *model)
{
    QStringList fields;
    const int columns = model->columnCount();
    for (int c = 0; c < columns; ++c)
        fields << model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    return fields.join(QLatin1Char('\t'));
}

QByteArray trafficTableText(const QAbstractItemModel *model)
{
    // The byte-order mark goes first so that readers detect UTF-8 in the file.
    static const char kBom[] = "\xEF\xBB\xBF";
    static const char kEol[] = "\r\n";
    QByteArray out(kBom);
    out += trafficHeaderText(model).toUtf8();
    out += kEol;
    const int rows = model->rowCount();
    for (int r = 0; r < rows; ++r) {
        out += trafficRowText(model, r).toUtf8();
        out += kEol;
    }
    return out;
}

bool saveTrafficTable(const QAbstractItemModel *model, const QString &path)
{
    // Only a QStandardItemModel is saved; any other model gives false before any file is opened.
    if (!qobject_cast<const QStandardItemModel *>(model))
        return false;
    // Binary mode: CR LF is the file format and is written as such.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray text = trafficTableText(model);
    // A short write counts as failure. The file's error is checked after close, so an error raised
    // while flushing also gives false.
    const bool written = file.write(text) == text.size();
    file.close();
    return written && file.error() == QFileDevice::NoError;
}
