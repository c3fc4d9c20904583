/*
 * Turns the converter's raw parameter registers and the page's chosen values into the bit-rate
 * lists, display texts and log lines of the parameters page. decodeParaReading is the one place
 * that judges a read reply; readReplyLines and the page's showValues both call it, so the values
 * shown and the warning logged always agree. The value 0 has its own wording in each text: for CAN
 * it hands the rate to the DIP switch, for LIN it leaves the firmware default.
 */
#include "params/paramvalues.h"

#include <QStringList>

#include <limits>

// Same bounds as the page's station spin box; 0 and anything above 247 fail.
bool isValidStation(quint32 station)
{
    return station >= quint32(kStationMin) && station <= quint32(kStationMax);
}

QVector<BaudItem> canBaudItems()
{
    // The 0 item comes first, so the list opens on the DIP-switch entry; each item's data is its
    // rate in kbps.
    QVector<BaudItem> items{{QStringLiteral("0（由拨码开关决定）"), 0}};
    for (int kbps : {20, 50, 100, 125, 250, 500, 800, 1000})
        items.append({QStringLiteral("%1 kbps").arg(kbps), kbps});
    return items;
}

QVector<BaudItem> linBaudItems()
{
    // Item data here is in bps, unlike the CAN list; the 0 item leaves the rate unset.
    QVector<BaudItem> items{{QStringLiteral("0（不设置，固件默认 9600）"), 0}};
    for (int bps : {2400, 9600, 19200, 38400, 57600, 115200})
        items.append({QString::number(bps), bps});
    return items;
}

QString canRateText(int kbps)
{
    return kbps == 0 ? QStringLiteral("由拨码开关决定") : QStringLiteral("%1 kbps").arg(kbps);
}

QString linRateText(int bps)
{
    return bps == 0 ? QStringLiteral("不设置（固件默认 9600）") : QStringLiteral("%1 bps").arg(bps);
}

QString paraSummaryText(int station, int canKbps, int linBps)
{
    return QStringLiteral("站号 %1 · CAN %2 · LIN %3")
            .arg(station)
            .arg(canRateText(canKbps), linRateText(linBps));
}

QString writeConfirmText(int canKbps, int linBps, int station)
{
    const QString note = canKbps == 0
            ? QStringLiteral(
                    "\n\nCAN 波特率写 0 表示交回拨码开关控制，需要设备重启（掉电或复位）后按拨码生效。")
            : QString();
    // Filled one placeholder at a time, so a "%" in a filled text stays as it is.
    return QStringLiteral("将把下列参数写入设备并立即生效：\n\n"
                          "　站号：%1\n　CAN 波特率：%2\n　LIN 波特率：%3\n\n"
                          "改站号后需要按新站号重新打开连接。确定写入？%4")
            .arg(station)
            .arg(canRateText(canKbps))
            .arg(linRateText(linBps))
            .arg(note);
}

namespace {

// Combo item data is int, so a u32 above INT_MAX, for example 3000000000, can be neither matched
// nor stored as an item.
bool fitsItemData(quint32 value)
{
    return value <= quint32(std::numeric_limits<int>::max());
}

} // namespace

ParaReading decodeParaReading(quint32 canBaud, quint32 linBaud, quint32 devId)
{
    ParaReading r;
    r.stationValid = isValidStation(devId);
    // A value written in bps is recognised by being above 1000 and a whole multiple of 1000:
    // 500000 is shown as 500 kbps, while 1000 stays 1000 kbps and 2500 stays 2500 as it is.
    r.storedInBps = canBaud > 1000 && canBaud % 1000 == 0;
    r.shownCan = r.storedInBps ? canBaud / 1000 : canBaud;
    r.canShown = fitsItemData(r.shownCan);
    r.linShown = fitsItemData(linBaud);
    return r;
}

QStringList readReplyLines(quint32 canBaud, quint32 linBaud, quint32 devId)
{
    const ParaReading r = decodeParaReading(canBaud, linBaud, devId);
    QStringList lines;
    // The bps warning comes before the success line, and the success line then quotes the
    // converted kbps value.
    if (r.storedInBps)
        lines << QStringLiteral(
                         "注意：设备里 CAN 波特率存的是 %1（bps，旧版工具写入），固件按 kbps "
                         "解析，实际只会跑在默认 250 kbps。已按 %2 kbps 显示，请核对后重新写入。")
                         .arg(canBaud)
                         .arg(r.shownCan);
    // The DIP-switch wording is used only for a stored 0; every other value, converted or not, is
    // reported as set by software.
    if (!r.storedInBps && canBaud == 0)
        lines << QStringLiteral(
                         "读取成功：站号 %1，CAN 波特率 0 = 由拨码开关决定（拨码 ON 250 kbps / "
                         "OFF 125 kbps），LIN %2 bps")
                         .arg(devId)
                         .arg(linBaud);
    else
        lines << QStringLiteral("读取成功：站号 %1，CAN %2 kbps（软件设置生效），LIN %3 bps")
                         .arg(devId)
                         .arg(r.shownCan)
                         .arg(linBaud);
    return lines;
}

// Unlike canRateText, the text for a CAN value of 0 here adds that it takes effect after a
// restart.
QString writeSentPageLine(int station, int canKbps, int linBps)
{
    const QString can = canKbps == 0 ? QStringLiteral("0（由拨码开关决定，重启后生效）")
                                     : QStringLiteral("%1 kbps").arg(canKbps);
    const QString lin = linBps == 0 ? QStringLiteral("0（不设置，固件默认 9600）")
                                    : QStringLiteral("%1 bps").arg(linBps);
    return QStringLiteral("已下发写入指令：站号 %1，CAN %2，LIN %3").arg(station).arg(can, lin);
}

// The log file line gives the bare numbers, with 0 left as 0.
QString writeSentLogLine(int station, int canKbps, int linBps)
{
    return QStringLiteral("写入设备参数：站号 %1，CAN %2，LIN %3")
            .arg(station)
            .arg(canKbps)
            .arg(linBps);
}
