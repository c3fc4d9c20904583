#pragma once

// The conversion-rules page: the rule cards, the rule list, the rule-table
// image, the JSON rule files, and the configuration channel (function 0x45)
// with the five device operations.

#include "rules/configtypes.h"
#include "rules/rulecard.h"
#include "rules/rulerecord.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVector>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QTimer;
class QVBoxLayout;
class Serial;
struct PlannedRequest;
class WheelGuardSpin;

class CfgTab : public QWidget
{
    Q_OBJECT

public:
    CfgTab(Serial *serial, QWidget *parent);
    ~CfgTab() override;

    // Page interface used by the main window.
    void setStationId(unsigned int station);
    void setDeviceMode(int mode);
    void setBusy(bool running);
    void appendLog(const QString &text);
    void handleConfigReply(const unsigned char *data, int length);

    // Rule record and validation.
    bool cardToRule(const RuleCard &card, RuleRecord &rule, int number, QString *error) const;

    // Rule-table image.
    // The records of the cards in list order when every card validates; else
    // false with the first problem in `error` (may be null).
    bool checkedRules(QVector<RuleRecord> *rules, QString *error) const;
    QByteArray buildImage(bool *ok, QString *error) const;
    void parseImage(const QByteArray &bytes);

    // Rule cards.
    RuleCard *buildCard();
    void fillCard(RuleCard &card, const RuleRecord &rule);
    int cardFlags(const RuleCard &card) const;
    void applyFlagApplicability(RuleCard &card);
    void updateReplyZone(RuleCard &card);
    void updateModeBadges(RuleCard &card);
    RuleCard *cardOfEditor(QObject *sender) const;
    RuleCard *cardOfButton(QObject *sender) const;
    void updateCardSummary(RuleCard &card);

    // Rule list.
    void insertRule(int index, const RuleRecord &rule);
    void removeRule(int index);
    void removeAllRules();
    void moveRule(int from, int to);
    void refreshCardNumbers();

    // JSON rule file: the import of a file's bytes, read from `path`, which
    // only the page log names.
    void importRuleFile(const QByteArray &text, const QString &path);

    // Configuration channel and device operations.
    QByteArray buildFrame(quint8 station, quint8 command, const QByteArray &payload) const;
    void enqueueRequest(quint8 station, int command, const QByteArray &payload, int timeoutMs,
                        const QString &label);
    void sendNext();
    void abortOperation(const QString &reason);
    void releaseSerial();
    void runEndStep(int command);
    // Marks the page busy and queues an operation's requests at the page's station.
    bool refuseWhileBusy();
    void startOperation(const QList<PlannedRequest> &plan);
    void enqueuePlan(const QList<PlannedRequest> &plan);
    void finishReadback();

signals:
    void deviceInfoRequested();

private slots:
    void onAddRule();
    void onClearAll();
    void onImportJson();
    void onExportJson();
    void onReadInfo();
    void onDownload();
    void onVerify();
    void onDevDefault();
    void onApply();
    void onTimeout();
    void onCardEdited();
    void onCardCopy();
    void onCardUp();
    void onCardDown();
    void onCardDel();

private:
    // Tests reach the page's members through this one class of their own.
    friend struct CfgTabProbe;

    Serial *serial = nullptr;
    WheelGuardSpin *cfgIdSpin = nullptr;
    int stationId = 1;
    int deviceMode = -1;
    QLabel *modeBadge = nullptr;
    QLabel *modeHint = nullptr;
    QScrollArea *scrollArea = nullptr;
    QWidget *cardHost = nullptr;
    QVBoxLayout *cardLayout = nullptr;
    QList<RuleCard *> cards;
    QLabel *emptyHint = nullptr;
    QLabel *countLabel = nullptr;
    QPlainTextEdit *logView = nullptr;
    QPushButton *btnRead = nullptr;
    QPushButton *btnDownload = nullptr;
    QPushButton *btnVerify = nullptr;
    QPushButton *btnDevDefault = nullptr;
    QPushButton *btnApply = nullptr;
    QList<PendingRequest> requests;
    QTimer *replyTimer = nullptr;
    bool busy = false;
    bool serialPaused = false;
    int pendingCmd = 0;
    QByteArray readBuffer;
    QByteArray localImage;
    int devRuleCount = -1;
    int devBank = -1;
    quint32 devCfgId = 0;
    quint16 devProtocol = 0;
    int readPurpose = 0;
};
