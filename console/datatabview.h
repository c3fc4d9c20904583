#pragma once

#include "console/traffictableview.h"

#include <QList>
#include <QPoint>
#include <QVariant>

// The CAN traffic table: one row per CAN frame sent or reported, with copy of
// a row through the context menu and export as a text file.
class DataTabView : public TrafficTableView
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
    void clearRows();

private slots:
    void onCustomContextMenu(QPoint pos);
    void copyCurrentRow();

private:
    void applyColumnModes();
};
