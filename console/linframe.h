#pragma once
// LIN page protocol: command records of the five rows and of the header
// sweep, checksum previews, the verdict on received frames, and the rows of
// the LIN traffic table.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include "link/records.h"

enum LinRowMode { LinMasterSend = 0, LinMasterRead = 1, LinSlaveResponse = 2 };

// Data field text as bytes: hex digits only, paired from the end.
QByteArray linDataFromText(const QString &text);

// Checksum of the bytes (n <= 8), enhanced with the identifier or classic.
int linChecksum(bool enhanced, int id, const QByteArray &data);

// Command record of a row; data holds at most 8 bytes and is ignored for a
// master read. A slave response always announces the enhanced checksum.
com_lin_tx_msg buildLinCommand(int mode, int id, bool enhancedChoice, const QByteArray &data);

// Header of the sweep: master read of id with the enhanced checksum type.
com_lin_tx_msg buildLinHeader(quint8 id);

// Checksum preview of a row's field: empty for no bytes or more than 8.
QString linPreviewText(bool enhanced, int id, const QString &dataText);

// Verdict on a frame the converter received.
QString linVerdict(const com_lin_rx_msg &rx);

// Tool tip for a row mode that does not suit the known device mode; empty
// when it suits or the mode is not known.
QString linModeWarning(bool dipKnown, int dipMode, int rowMode);

// Progress of the sweep after `sent` headers: sent * 100 / 64.
int linSweepProgress(int sent);

// Nine row values in the order of LinTabView::LinColumn.
QList<QVariant> linCommandRow(quint64 rowNumber, const com_lin_tx_msg &command, int checksum,
                              const QString &time);
QList<QVariant> linSlaveReportRow(quint64 rowNumber, const com_lin_tx_msg &report,
                                  const QString &time);
QList<QVariant> linRxRow(quint64 rowNumber, const com_lin_rx_msg &rx, const QString &time);
QList<QVariant> linHeaderRow(quint64 rowNumber, quint8 id, const QString &time);
