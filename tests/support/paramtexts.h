#pragma once

// The lines a parameter read shows, spelled out for the tests of the reply
// (tests/params) and of the window's read (tests/mainwindow).

#include <QString>

// The read's result line for a CAN rate in kbps.
inline QString paramReadLine(quint32 station, quint32 canKbps, quint32 linBps)
{
    return QStringLiteral("读取成功：站号 %1，CAN %2 kbps（软件设置生效），LIN %3 bps")
            .arg(station)
            .arg(canKbps)
            .arg(linBps);
}

// The warning in front of it when the stored CAN rate was written in bps.
inline QString paramBpsWarningLine(quint32 stored, quint32 shownKbps)
{
    return QStringLiteral("注意：设备里 CAN 波特率存的是 %1（bps，旧版工具写入），固件按 kbps "
                          "解析，实际只会跑在默认 250 kbps。已按 %2 kbps 显示，请核对后重新写入。")
            .arg(stored)
            .arg(shownKbps);
}
