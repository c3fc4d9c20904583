#pragma once

#include <QList>
#include <QPoint>
#include <QTableView>
#include <QVariant>

class QStandardItemModel;

// The CAN traffic table: one row per CAN frame sent or reported, with copy of
// a row through the context menu and export as a text file.
class DataTabView : public QTableView
{
    Q_OBJECT

public:
    enum Column {
        ColIndex = 0,
        ColDir,
        ColTime,
        ColIdHex,
        ColFrameType,
        ColFrameFormat,
        ColLength,
        ColDataHex,
        ColumnCount
    };
    Q_ENUM(Column)

    explicit DataTabView(QWidget *parent = nullptr);

    // Adds one row; values must hold exactly ColumnCount entries in column order.
    void appendRow(const QList<QVariant> &values);
    quint64 nextRowNumber() const;
    void clearRows();
    bool saveToFile(const QString &path);

private slots:
    void onCustomContextMenu(QPoint pos);
    void copyCurrentRow();

private:
    QStandardItemModel *tableModel() const;
    void applyColumnModes();

    quint64 rowCounter;
};
