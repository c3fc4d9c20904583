/*
 * Saves the CAN console fields and each LIN row's mode, ID, checksum type and data to an INI file
 * under the groups CAN and LIN, and restores them from it. On close, the window asks whether to
 * save. Row keys are numbered from 1. Loading applies each row's mode afterwards so the row
 * widgets match the restored mode.
 */
#include "mainwindow/widget.h"

#include "ui_widget.h"

#include "console/linrows.h"
#include "common/logwriter.h"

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
    // Example: rowKey("data", 0) gives "data1", so the first row's keys end in 1.
    return QLatin1String(name) + QString::number(row + 1);
}

} // namespace

void Widget::loadSettings()
{
    QSettings settings(QLatin1String(kSettingsFile), QSettings::IniFormat);

    settings.beginGroup(QStringLiteral("CAN"));
    // A missing key reads as an invalid QVariant, which gives index 0 or an empty text.
    ui->cb_CanFrameFormat->setCurrentIndex(settings.value(QStringLiteral("std")).toInt());
    ui->cb_CanFrameType->setCurrentIndex(settings.value(QStringLiteral("type")).toInt());
    ui->le_CanId->setText(settings.value(QStringLiteral("id")).toString());
    ui->le_CanData->setText(settings.value(QStringLiteral("data")).toString());
    settings.endGroup();

    settings.beginGroup(QStringLiteral("LIN"));
    for (int row = 0; row < kLinRows; ++row) {
        const LinRowWidgets r = linRowWidgets(this, row);
        if (r.mode)
            r.mode->setCurrentIndex(settings.value(rowKey("mode", row)).toInt());
        if (r.id) {
            // IDs are stored by item data, which is the raw ID, not by index; an ID not found in
            // the list falls back to the first entry.
            const int index = r.id->findData(settings.value(rowKey("id", row)).toInt());
            r.id->setCurrentIndex(index < 0 ? 0 : index);
        }
        if (r.checksumType)
            r.checksumType->setCurrentIndex(settings.value(rowKey("crcMode", row)).toInt());
        if (r.data)
            r.data->setText(settings.value(rowKey("data", row)).toString());
    }
    settings.endGroup();

    // This runs after the group is read, so every row reflects its restored mode.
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
        const LinRowWidgets r = linRowWidgets(this, row);
        if (r.mode)
            settings.setValue(rowKey("mode", row), r.mode->currentIndex());
        if (r.id)
            settings.setValue(rowKey("id", row), r.id->currentData().toInt());
        if (r.checksumType)
            settings.setValue(rowKey("crcMode", row), r.checksumType->currentIndex());
        if (r.data)
            settings.setValue(rowKey("data", row), r.data->text());
    }
    settings.endGroup();

    // Flushes the file to disk before the function returns.
    settings.sync();
    qDebug() << "Settings saved.";
}

void Widget::closeEvent(QCloseEvent *event)
{
    writeLog("INFO", QStringLiteral("软件退出"));
    const QMessageBox::StandardButton answer = QMessageBox::question(
            this, QStringLiteral("确认退出"), tr("是否保存当前配置？\n"),
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    // Yes saves and then closes, No closes without saving, and Cancel, also chosen by the Escape
    // key, keeps the window open.
    if (answer == QMessageBox::Yes) {
        saveSettings();
        event->accept();
    } else if (answer == QMessageBox::No) {
        event->accept();
    } else {
        event->ignore();
    }
}
