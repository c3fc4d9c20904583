#include "mainwindow/widget.h"

#include "ui_widget.h"

#include "link/modbus.h"
#include "mainwindow/registers.h"
#include "params/paramvalues.h"
#include "params/paratab.h"

#include <QDebug>
#include <QLineEdit>

#include <cstring>

namespace {

// Pages of the main tab widget that read registers when shown.
constexpr int kRulesTab = 1;
constexpr int kFirmwareTab = 3;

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
// The device information is a chain: the SKU, then the serial number, then
// the firmware version, each read issued on the previous reply.
void Widget::slot_of_mb_update(ushort addr)
{
    if (!modbus)
        return;

    switch (addr) {
    case kSkuReg: {
        unsigned char sku[kSkuBytes + 1] = {};
        modbus->getBytes(kSkuReg, sku, kSkuBytes);
        ui->le_SKU->setText(QString::fromLatin1(cutAtZero(sku, kSkuBytes)));
        modbus->readHoldingRegisters(stationId, kSerialNumberReg, kSerialNumberRegCount);
        break;
    }
    case kSerialNumberReg: {
        unsigned char sn[kSerialNumberBytes] = {};
        modbus->getBytes(kSerialNumberReg, sn, kSerialNumberBytes);
        ui->le_SN->setText(QString::fromUtf8(cutAtZero(sn, kSerialNumberBytes)));
        modbus->readHoldingRegisters(stationId, kFirmwareVersionReg, kFirmwareVersionRegCount);
        break;
    }
    case kFirmwareVersionReg: {
        const quint32 v = modbus->getUInt32(kFirmwareVersionReg);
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
    case kDipStatusReg:
        takeDipStatusReply();
        break;
    default:
        break;
    }
}

void Widget::on_tw_Config_currentChanged(int index)
{
    qDebug() << "tab index: " << index;
    if (index == kRulesTab)
        requestDipStatus();
    else if (index == kFirmwareTab && modbus)
        modbus->readHoldingRegisters(stationId, kSkuReg, kSkuRegCount);
}
