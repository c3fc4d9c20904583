#pragma once
// What the CAN and LIN traffic tables share: the view settings, the model and
// its rows, the row counter, clearing, saving, the row menu and copy.
//
// No Q_OBJECT here on purpose: each table declares its own, with its column
// enum and its two slots, so that its meta-object stands directly on
// QTableView's and its texts are translated in its own context.

#include <QList>
#include <QMenu>
#include <QPoint>
#include <QTableView>
#include <QVariant>

#include <initializer_list>

class QStandardItemModel;

class TrafficTableView : public QTableView
{
public:
    // The number the next row gets: rows added since construction or the
    // last clear.
    quint64 nextRowNumber() const;
    // Writes the whole table as a traffic-table text file; false when the
    // file cannot be opened or written.
    bool saveToFile(const QString &path);

protected:
    // Writes `initLine` to the debug output, makes a QStandardItemModel of
    // its own the model and applies the settings both tables share.
    TrafficTableView(QWidget *parent, const char *initLine);

    QStandardItemModel *tableModel() const;
    // One column per text, headed by it; false, with a debug line, when the
    // model is not the table's own.
    bool setHeaderTexts(const QStringList &texts);
    // Stretches the last section and sets the modes of the columns named;
    // the other columns keep theirs.
    void setColumnModes(std::initializer_list<int> fixed, std::initializer_list<int> fitted);
    // Adds one row at the bottom, a value per column: the `integers` columns
    // as integers, the others as text. Counts it and scrolls to the bottom.
    void addRow(const QList<QVariant> &values, std::initializer_list<int> integers);
    // Removes every row; the next row is numbered 0 again.
    void dropRows();

    // Selects the row at pos (viewport coordinates) and opens the row menu
    // there, whose one action `copyText` triggers `copy` of the table; nothing
    // when pos is on no cell.
    template<class Table>
    void showRowMenu(QPoint pos, const QString &copyText, void (Table::*copy)())
    {
        if (!selectRowAt(pos))
            return;
        QMenu menu(this);
        connect(menu.addAction(copyText), &QAction::triggered, static_cast<Table *>(this), copy);
        menu.exec(viewport()->mapToGlobal(pos));
    }
    // Puts the first selected row on the clipboard; nothing when no row is
    // selected.
    void copySelectedRow();

private:
    bool selectRowAt(QPoint pos);
    void widenFittedColumns(int row);

    quint64 rowCounter = 0;
};
