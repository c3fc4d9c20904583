#pragma once

// The converter's parameter block (CAN bit rate, LIN bit rate, station) in its
// holding registers, the page's value lists and every text shown for them.
// Window-free: the page and the main window's read and write use it.

#include <QString>
#include <QVector>

// Registers of the block, each value a u32 in two registers, high word first.
constexpr unsigned short kParaCanReg = 0x5E; // kbps, 0 = DIP switch
constexpr unsigned short kParaLinReg = 0x60; // bps, 0 = not set (firmware 9600)
constexpr unsigned short kParaStationReg = 0x62;
// The read also brings the DIP status (0x64, 0x65); the write stops before it.
constexpr unsigned short kParaReadCount = 8;
constexpr unsigned short kParaWriteCount = 6;

constexpr int kStationMin = 1;
constexpr int kStationMax = 247;

bool isValidStation(quint32 station);

// One entry of a bit-rate list: its text and its value (item data).
struct BaudItem
{
    QString text;
    int value;
};

QVector<BaudItem> canBaudItems();
QVector<BaudItem> linBaudItems();
constexpr int kCanStartValue = 0;
constexpr int kLinStartValue = 19200;

QString canRateText(int kbps);
QString linRateText(int bps);

// The summary line of the page's head row.
QString paraSummaryText(int station, int canKbps, int linBps);

// The question asked before a write.
QString writeConfirmText(int canKbps, int linBps, int station);

// What a read reply means for the page.
struct ParaReading
{
    bool stationValid; // 1..247: the page takes it
    bool storedInBps; // CAN above 1000 and a whole multiple of it
    quint32 shownCan; // the CAN value shown, in kbps
    // The values fit the lists' int item data; one that does not is not shown.
    bool canShown;
    bool linShown;
};

ParaReading decodeParaReading(quint32 canBaud, quint32 linBaud, quint32 devId);

// The page's log lines for a read reply, in order.
QStringList readReplyLines(quint32 canBaud, quint32 linBaud, quint32 devId);

// The page's log line and the log file's line for a write.
QString writeSentPageLine(int station, int canKbps, int linBps);
QString writeSentLogLine(int station, int canKbps, int linBps);
