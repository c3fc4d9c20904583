#include "mainwindow/widget.h"

#include "ui_widget.h"

#include "link/modbus.h"
#include "params/paramvalues.h"
#include "params/paratab.h"

#include <QDebug>
#include <QLineEdit>

#include <cstring>

namespace {

// Bytes up to the first zero byte, or all of them.
QByteArray cutAtZero(const unsigned char *bytes, int size)
{
    const void *zero = std::memchr(bytes, 0, static_cast<size_t>(size));
    const int length =
            zero ? static_cast<int>(static_cast<const unsigned char *>(zero) - bytes) : size;
    return QByteArray(reinterpret_cast<const char *>(bytes), length);
}

} // namespace

// Every read reply lands here with the start register it was filed under.
// The device information is a chain: 0x41 (SKU), then 0x51 (serial number),
// then 0x5A (firmware version), each read issued on the previous reply.
void Widget::slot_of_mb_update(ushort addr)
{
    if (!modbus)
        return;

    switch (addr) {
    case 0x41: {
        unsigned char sku[16] = {};
        modbus->getBytes(0x41, sku, 15);
        ui->le_SKU->setText(QString::fromLatin1(cutAtZero(sku, 15)));
        modbus->readHoldingRegisters(stationId, 0x51, 9);
        break;
    }
    case 0x51: {
        unsigned char sn[18] = {};
        modbus->getBytes(0x51, sn, 18);
        ui->le_SN->setText(QString::fromUtf8(cutAtZero(sn, 18)));
        modbus->readHoldingRegisters(stationId, 0x5A, 2);
        break;
    }
    case 0x5A: {
        const quint32 v = modbus->getUInt32(0x5A);
        ui->le_SoftVersion->setText(QStringLiteral("%1.%2.%3")
                                            .arg((v >> 24) & 0xFF)
                                            .arg((v >> 16) & 0xFF)
                                            .arg((v >> 8) & 0xFF));
        break;
    }
    case kParaCanReg:
        if (paraTab)
            paraTab->showValues(modbus->getUInt32(kParaCanReg), modbus->getUInt32(kParaLinReg),
                                modbus->getUInt32(kParaStationReg));
        break;
    case 0x64:
        takeDipStatusReply();
        break;
    default:
        break;
    }
}

void Widget::on_tw_Config_currentChanged(int index)
{
    qDebug() << "tab index: " << index;
    if (index == 1)
        requestDipStatus();
    else if (index == 3 && modbus)
        modbus->readHoldingRegisters(stationId, 0x41, 16);
}
