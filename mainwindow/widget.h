#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QWidget>

#include "firmware/firmwaretransfer.h"
#include "link/records.h"

struct FrameReceivers;
class QCloseEvent;
class QProgressDialog;
class QTimer;

class Ui_Widget;
class Serial;
class Modbus;
class ComMsg;
class CfgTab;
class ParaTab;

// The main window. It owns the form and, for the whole run, the serial link,
// the Modbus master, the record channel and the pages, and wires them together.
// Its behaviour is spread over several source files by concern: connection,
// receive path, device mode, device information and settings here, and the
// members that serve one page in that page's folder (bus console, parameters,
// firmware), as noted at each slot.
class Widget : public QWidget
{
    Q_OBJECT
    // Tests and fuzzers reach the private steps (settings load) through it.
    friend class WidgetTestAccess;

public:
    explicit Widget(QWidget *parent = nullptr);
    ~Widget() override;

protected:
    void closeEvent(QCloseEvent *event) override;

public slots:
    void slot_of_timer_lin_send_all_header(); // console/linheadersweep.cpp
    void slot_of_can_rx_data(com_can_rx_msg canRx); // console/canpage.cpp
    void slot_of_lin_rx_data(com_lin_rx_msg linRx); // console/linpage.cpp
    void slot_of_lin_tx_data(com_lin_tx_msg linTx); // console/linpage.cpp
    void slot_of_com_msg_send(unsigned char *buf, int len); // mainwindow/receive.cpp
    void slot_of_mb_update(ushort addr); // mainwindow/deviceinfo.cpp
    void slot_of_mb_send(unsigned char *data, int len); // mainwindow/receive.cpp
    void slot_of_recv_com_data(char *data, int length); // mainwindow/receive.cpp

private slots:
    void on_pb_OpenConnect_clicked(); // mainwindow/connection.cpp
    void requestDipStatus(); // mainwindow/devicemode.cpp
    void on_pb_OpenFirmware_clicked(); // firmware/firmwareupgrade.cpp
    void on_pb_StartUpdate_clicked(); // firmware/firmwareupgrade.cpp
    void on_tw_Config_currentChanged(int index); // mainwindow/deviceinfo.cpp
    void on_pb_CanSend_clicked(); // console/canpage.cpp
    void on_pb_SaveCanDataFile_clicked(); // console/canpage.cpp
    void on_pb_ClearCanTab_clicked(); // console/canpage.cpp
    void on_pb_LinSend_clicked(); // console/linpage.cpp
    void on_le_LinData_textChanged(const QString &text); // console/linpage.cpp
    void on_pb_LinSend_2_clicked(); // console/linpage.cpp
    void on_pb_LinSend_3_clicked(); // console/linpage.cpp
    void on_pb_LinSend_4_clicked(); // console/linpage.cpp
    void on_pb_LinSend_5_clicked(); // console/linpage.cpp
    void on_pb_SendAllLinHeader_clicked(); // console/linheadersweep.cpp
    void on_pb_SaveLinList_clicked(); // console/linpage.cpp
    void on_pb_ClearLinList_clicked(); // console/linpage.cpp
    void onLinRowModeChanged(); // console/linpage.cpp
    void onCanPeriodChanged(int idx); // console/canpage.cpp
    void onCanPeriodTimeout(); // console/canpage.cpp
    void on_tw_RecvSend_currentChanged(int index); // console/linpage.cpp
    void onParaRead(); // params/parameters.cpp
    void onParaWrite(); // params/parameters.cpp
    void styleConnectBtn(bool open); // mainwindow/connection.cpp
    void styleDeviceBadge(int mode); // mainwindow/devicemode.cpp

private:
    // Receive path: one chunk through receiveChunk, the rules page's reply
    // to the page, every other frame to its receiver by function code.
    void receiveDeviceChunk(const unsigned char *data, int length);
    FrameReceivers frameReceivers();

    // Device mode: badge, rules page and LIN page follow the DIP status.
    void applyDeviceMode();
    void takeDipStatusReply();
    int deviceMode() const;

    // Settings file "can_lin_config.ini" in the current directory.
    void loadSettings();
    void saveSettings();

    // Bus console.
    QWidget *findRowWidget(const char *name, int row) const;
    void applyLinRowMode(int row);
    int sendLinRow(int row);
    bool sendCanFrame();
    void onHeaderSendCanceled();

    // Constructor steps, in the order it takes them: the form's texts and
    // lists, the long-lived parts with their wiring, widgets around the form.
    void nameWindowAndTabs();
    void setUpLinRows();
    void setUpCanPeriod();
    void listSerialPorts();
    void createSerialLink();
    void hostPages();
    void createModbus();
    void createRecordChannel();
    void setUpHeaderSweep();
    void layOutFirmwarePage();
    void styleTabBars();
    void hostAboutPage();

    // Firmware upgrade through the boot loader, driven by its replies.
    bool readUpgradeImage(const QString &path, bool bootLoaderWaits, QByteArray *image);
    void startFirmwareTransfer(quint8 station, const QByteArray &image, quint32 baseAddress);
    void sendFirmwareData(quint8 station, quint32 address, int offset, int length);
    void handleFirmwareReply(const unsigned char *frame, int length);
    void endFirmwareUpgrade(const QString &failure = QString());
    void endFirmwareUpgradeOnClose();
    void reportFirmwareFailure(const QString &text);
    int firmwareReplyWaitMs() const;
    void queueAwaitedFirmwarePacket(const QByteArray &packet);
    void startFirmwareReplyWait();
    void stopFirmwareReplyWait();
    void onFirmwareFrameWritten(const QByteArray &frame);
    void onFirmwareReplyTimeout();
    void onFirmwareChunkJudged();

    // The two halves of the connect button, the port lost while open, and
    // the bar they set.
    void openConnection();
    void closeConnection();
    void onPortLost();
    void showClosedState();
    void showConnectionBar(bool open);

    // The report poll [station][0x41][CRC], queued to circulate.
    void queueReportPoll();
    // Every frame goes to `station` from now on: the connection bar, the rules
    // page and the report poll follow at once.
    void useStation(int station);

    Ui_Widget *ui = nullptr;
    Serial *serial = nullptr;

    // Firmware upgrade: the image in transfer, its offsets, CRC and progress.
    FirmwareTransfer fwTransfer;
    QTimer *fwReplyTimer = nullptr; // the awaited step's reply time-out, made on first use
    QElapsedTimer fwReplyClock; // since the awaited packet was queued, then written

    quint8 stationId = 0;
    Modbus *modbus = nullptr;
    ComMsg *comMsg = nullptr;
    CfgTab *cfgTab = nullptr;
    ParaTab *paraTab = nullptr;
    QTimer *linHeaderTimer = nullptr;
    QProgressDialog *headerProgress = nullptr;
    quint8 headerIndex = 0;
    QTimer *canPeriodTimer = nullptr;
    int dipMode = 255;
    int dipCanBaud = 255;
    bool dipKnown = false;
};
