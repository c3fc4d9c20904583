#pragma once
// LIN traffic table: one row per LIN command sent, slave response reported
// or frame received; measures the gap between consecutive rows itself.

#include "console/traffictableview.h"

#include <QElapsedTimer>
#include <QList>
#include <QPoint>
#include <QVariant>

class LinTabView : public TrafficTableView
{
    Q_OBJECT
public:
    enum LinColumn {
        LinColIndex = 0,
        LinColDir,
        LinColTime,
        LinColFrameGap,
        LinColIdHex,
        LinColLength,
        LinColDataHex,
        LinColCrc,
        LinColCrcResult,
        LinColumnCount
    };
    Q_ENUM(LinColumn)

    explicit LinTabView(QWidget *parent = nullptr);

    // Adds a row of exactly LinColumnCount values; other lists are ignored.
    // The value given for LinColFrameGap is replaced by the measured gap.
    void appendRow(const QList<QVariant> &values);
    void clearRows();

private slots:
    void onCustomContextMenu(QPoint pos);
    void copyCurrentRow();

private:
    void applyColumnModes();

    QElapsedTimer frameClock;
    qint64 lastFrameMs = -1;
};
