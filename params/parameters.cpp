#include "mainwindow/widget.h"

#include "common/logwriter.h"
#include "link/modbus.h"
#include "link/serial.h"
#include "params/paramvalues.h"
#include "params/paratab.h"

// The parameters page's read and write of the converter's parameter block.
// Neither waits for a reply: the read's reply comes back through
// slot_of_mb_update, the write's changes nothing.

namespace {

// Both need the page, the Modbus master and an open port; without the port
// the page's log says what could not be done.
bool canReachDevice(ParaTab *page, const Modbus *modbus, const Serial *serial,
                    const QString &refusal)
{
    if (!page || !modbus)
        return false;
    if (!serial->isOpen()) {
        page->appendLog(refusal);
        return false;
    }
    return true;
}

} // namespace

void Widget::onParaRead()
{
    if (!canReachDevice(paraTab, modbus, serial, QStringLiteral("串口未连接，无法读取设备参数")))
        return;
    writeLog("INFO", QStringLiteral("读取设备参数"));
    paraTab->appendLog(QStringLiteral("读取设备参数（站号 / CAN 波特率 / LIN 波特率）..."));
    modbus->readHoldingRegisters(stationId, kParaCanReg, kParaReadCount);
}

void Widget::onParaWrite()
{
    if (!canReachDevice(paraTab, modbus, serial, QStringLiteral("串口未连接，无法写入设备参数")))
        return;
    int can = 0;
    int lin = 0;
    int station = 0;
    paraTab->values(can, lin, station);

    modbus->setUInt32(kParaStationReg, quint32(station));
    modbus->setUInt32(kParaCanReg, quint32(can));
    modbus->setUInt32(kParaLinReg, quint32(lin));
    // To the station in use before this write.
    modbus->writeMultipleRegisters(stationId, kParaCanReg, kParaWriteCount);

    writeLog("INFO", writeSentLogLine(station, can, lin));
    paraTab->appendLog(writeSentPageLine(station, can, lin));
    if (station == stationId)
        return;

    // The converter takes its new address at once: follow it without waiting
    // for the reply, the write itself still leaving to the old station.
    paraTab->appendLog(
            QStringLiteral("站号已改为 %1，通信地址同步更新，建议重新打开连接确认").arg(station));
    useStation(station);
    writeLog("INFO", QStringLiteral("站号变更为 %1，已刷新收发数据上报通道").arg(station));
}
