#include "mainwindow/widget.h"

#include "ui_widget.h"

#include "console/linrows.h"
#include "mainwindow/logwriter.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDebug>
#include <QLineEdit>
#include <QMessageBox>
#include <QSettings>

namespace {

const char kSettingsFile[] = "can_lin_config.ini";

QString rowKey(const char *name, int row)
{
    return QLatin1String(name) + QString::number(row + 1);
}

} // namespace

void Widget::loadSettings()
{
    QSettings settings(QLatin1String(kSettingsFile), QSettings::IniFormat);

    settings.beginGroup(QStringLiteral("CAN"));
    ui->cb_CanFrameFormat->setCurrentIndex(settings.value(QStringLiteral("std")).toInt());
    ui->cb_CanFrameType->setCurrentIndex(settings.value(QStringLiteral("type")).toInt());
    ui->le_CanId->setText(settings.value(QStringLiteral("id")).toString());
    ui->le_CanData->setText(settings.value(QStringLiteral("data")).toString());
    settings.endGroup();

    settings.beginGroup(QStringLiteral("LIN"));
    for (int row = 0; row < kLinRows; ++row) {
        if (auto *mode = qobject_cast<QComboBox *>(findRowWidget("cb_LinMode", row)))
            mode->setCurrentIndex(settings.value(rowKey("mode", row)).toInt());
        if (auto *id = qobject_cast<QComboBox *>(findRowWidget("cb_LinId", row))) {
            const int index = id->findData(settings.value(rowKey("id", row)).toInt());
            id->setCurrentIndex(index < 0 ? 0 : index);
        }
        if (auto *crc = qobject_cast<QComboBox *>(findRowWidget("cb_LinCrc", row)))
            crc->setCurrentIndex(settings.value(rowKey("crcMode", row)).toInt());
        if (auto *data = qobject_cast<QLineEdit *>(findRowWidget("le_LinData", row)))
            data->setText(settings.value(rowKey("data", row)).toString());
    }
    settings.endGroup();

    for (int row = 0; row < kLinRows; ++row)
        applyLinRowMode(row);
}

void Widget::saveSettings()
{
    QSettings settings(QLatin1String(kSettingsFile), QSettings::IniFormat);
    settings.setValue(QStringLiteral("geometry"), saveGeometry());

    settings.beginGroup(QStringLiteral("CAN"));
    settings.setValue(QStringLiteral("std"), ui->cb_CanFrameFormat->currentIndex());
    settings.setValue(QStringLiteral("type"), ui->cb_CanFrameType->currentIndex());
    settings.setValue(QStringLiteral("id"), ui->le_CanId->text());
    settings.setValue(QStringLiteral("data"), ui->le_CanData->text());
    settings.endGroup();

    settings.beginGroup(QStringLiteral("LIN"));
    for (int row = 0; row < kLinRows; ++row) {
        if (auto *mode = qobject_cast<QComboBox *>(findRowWidget("cb_LinMode", row)))
            settings.setValue(rowKey("mode", row), mode->currentIndex());
        if (auto *id = qobject_cast<QComboBox *>(findRowWidget("cb_LinId", row)))
            settings.setValue(rowKey("id", row), id->currentData().toInt());
        if (auto *crc = qobject_cast<QComboBox *>(findRowWidget("cb_LinCrc", row)))
            settings.setValue(rowKey("crcMode", row), crc->currentIndex());
        if (auto *data = qobject_cast<QLineEdit *>(findRowWidget("le_LinData", row)))
            settings.setValue(rowKey("data", row), data->text());
    }
    settings.endGroup();

    settings.sync();
    qDebug() << "Settings saved.";
}

void Widget::closeEvent(QCloseEvent *event)
{
    writeLog("INFO", QStringLiteral("软件退出"));
    const QMessageBox::StandardButton answer = QMessageBox::question(
            this, QStringLiteral("确认退出"), tr("是否保存当前配置？\n"),
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    if (answer == QMessageBox::Yes) {
        saveSettings();
        event->accept();
    } else if (answer == QMessageBox::No) {
        event->accept();
    } else {
        event->ignore();
    }
}
