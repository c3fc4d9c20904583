#pragma once
// CAN page protocol: the send record built from the page's inputs, and the
// traffic-table rows of sent and received CAN frames.

#include <QList>
#include <QString>
#include <QVariant>

#include "link/records.h"

struct SendItem;

enum class CanInputError { None, BadId, DataTooLong };

struct CanSendBuild
{
    CanInputError error = CanInputError::None;
    com_can_tx_msg record{};
};

// Identifier text with base 0 ("0x" hex, leading 0 octal, else decimal); a
// standard frame keeps the low 11 bits. Data as hex digits, at most 8 bytes.
CanSendBuild buildCanSendRecord(bool standard, bool remote, const QString &idText,
                                const QString &dataText);

// "0x" and the identifier in upper-case hex without leading zeros.
QString canIdText(quint32 id);

// Eight row values in the order of DataTabView::Column.
QList<QVariant> canRowValues(quint64 rowNumber, const QString &direction, const QString &time,
                             quint8 remote, quint8 standard, quint8 dlc, quint32 id,
                             const quint8 *data);
QList<QVariant> canTxRow(quint64 rowNumber, const com_can_tx_msg &record, const QString &time);
QList<QVariant> canRxRow(quint64 rowNumber, const com_can_rx_msg &record, const QString &time);

// True while a CAN send frame is still waiting in the send queue. Periodic
// sending skips its tick then: the queue leaves one frame per turn (every
// 100 to 300 ms), so faster periods would pile frames up without bound and
// keep sending for minutes after the user switched periodic sending off.
bool canSendFrameWaiting(const QList<SendItem> &queue);

// Current local time as the traffic tables show it.
QString trafficTimeNow();
