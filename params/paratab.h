#pragma once

// The parameters page: the converter's station number, CAN bit rate (kbps) and
// LIN bit rate (bps). The page never touches the link: it asks the main window
// to read (readRequested) or, once the user has confirmed, to write
// (writeRequested); the main window hands a read reply back through
// showValues and takes the values to write from values().

#include <QWidget>

class QComboBox;
class QFrame;
class QHBoxLayout;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class WheelGuardCombo;
class WheelGuardSpin;

class ParaTab : public QWidget
{
    Q_OBJECT

public:
    explicit ParaTab(QWidget *parent = nullptr);
    ~ParaTab() override;

    // Both buttons follow the link; the head row shows its state.
    void setConnected(bool on);
    // Takes 1..247 only; any other value changes nothing.
    void setStationId(unsigned int id);
    // The current CAN item's kbps, LIN item's bps and the station.
    void values(int &canBaud, int &linBaud, int &station) const;
    // One line "[hh:mm:ss] text" below what the pane holds.
    void appendLog(const QString &text);

signals:
    void readRequested();
    void writeRequested();

public slots:
    void showValues(unsigned int canBaud, unsigned int linBaud, unsigned int devId);
    void writeWithConfirm();

private slots:
    void onEdited();

private:
    // The page, top to bottom.
    QFrame *buildCard();
    QHBoxLayout *buildHeadRow(QWidget *card);
    QHBoxLayout *buildFieldRow();
    QFrame *buildNotesZone(QWidget *card);
    QHBoxLayout *buildButtonRow(QWidget *card);
    QPlainTextEdit *buildLogPane();
    void nameMembers();

    void updateSummary();

    WheelGuardSpin *stationSpin = nullptr;
    WheelGuardCombo *canBaudCombo = nullptr;
    WheelGuardCombo *linBaudCombo = nullptr;
    QLabel *summaryLabel = nullptr;
    QLabel *linkLabel = nullptr;
    QPushButton *btnRead = nullptr;
    QPushButton *btnWrite = nullptr;
    QPlainTextEdit *logView = nullptr;
};
