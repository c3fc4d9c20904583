#pragma once

// The conversion-rules page: the rule cards, the rule list, the rule-table
// image, the JSON rule files, and the configuration channel (function 0x45)
// with the five device operations.

#include "rules/chunkreceive.h"
#include "rules/configchannel.h"
#include "rules/configreceive.h"
#include "rules/configtypes.h"
#include "rules/rulecard.h"
#include "rules/rulerecord.h"
#include "rules/rulevalidation.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVector>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QSpacerItem;
class QTimer;
class QVBoxLayout;
class Serial;
struct PlannedRequest;
struct RuleTableImage;
class WheelGuardSpin;

class CfgTab : public QWidget
{
    Q_OBJECT

public:
    CfgTab(Serial *serial, QWidget *parent);
    ~CfgTab() override;

    // Page interface used by the main window (with deviceInfoRequested).
    void setStationId(unsigned int station);
    void setDeviceMode(int mode);
    // The port failed while open: a running operation stops now, as no reply
    // can come (a plain disconnect lets it end by its time-out).
    void stopOnLostLink();
    // One received chunk (receiveChunk with the reply the page awaits): the
    // page takes what it held for it; every other frame goes to `others`.
    // Returns the frames found.
    int receiveChunk(const unsigned char *chunk, int len, const FrameSink &others);
    // The reply the page waits for.
    AwaitedReply awaited() const;

    // The reply time-outs of the requests queued from now on.
    void setReplyTimeouts(const ConfigTimeouts &timeouts) { replyTimeouts = timeouts; }
    const ConfigTimeouts &timeouts() const { return replyTimeouts; }

    // The page's operation state, the one place it changes: an operation
    // starts or ends. The five device buttons show it; an operation that ends
    // has no request on the wire and hands the link's queue back.
    void setBusy(bool running);
    // The page log.
    void appendLog(const QString &text);

    // The rule list and its records, also driven by tests, benchmarks and
    // fuzzers.
    bool cardToRule(const RuleCard &card, RuleRecord &rule, int number, QString *error) const;
    int cardFlags(const RuleCard &card) const;
    void insertRule(int index, const RuleRecord &rule);
    void removeAllRules();
    void moveRule(int from, int to);

    // Rule-table image and JSON rule file: the image of the cards, the cards
    // of a read-back image, and the import of a file's bytes, read from
    // `path`, which only the page log names.
    QByteArray buildImage(bool *ok, QString *error) const;
    void parseImage(const QByteArray &bytes);
    void importRuleFile(const QByteArray &text, const QString &path);

    // Ending an operation: with a reason in the log, and the serial link's
    // queue handed back.
    void abortOperation(const QString &reason);
    void releaseSerial();

signals:
    void deviceInfoRequested();

protected:
    // Tab and Shift+Tab walk the rules in list order, whichever pooled card
    // shows them, and lead out of the list at its ends.
    bool focusNextPrevChild(bool next) override;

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
    // What a read-back of the rule table is for.
    enum class ReadPurpose {
        Verify, // compare with the image kept from the verify
        RefreshCards, // replace the cards with the converter's rules
    };

    // The page, top to bottom.
    void buildOperationsBox(QVBoxLayout *main);
    QHBoxLayout *buildVersionRow();
    QHBoxLayout *buildDeviceButtonRow(QWidget *box);
    void buildListRow(QVBoxLayout *main);
    void buildLegendAndHint(QVBoxLayout *main);
    void buildCardList(QVBoxLayout *main);
    void buildLogPane(QVBoxLayout *main);

    // Rule cards: a card's zones in the order they stand, filled from a
    // record; the type-dependent refreshes; a card by one of its widgets.
    RuleCard *buildCard();
    QVBoxLayout *buildCardFrame(RuleCard &card);
    void buildCardHeader(RuleCard &card, QVBoxLayout *column);
    void buildModeRow(RuleCard &card, QVBoxLayout *column);
    void buildIdRow(RuleCard &card, QVBoxLayout *column);
    void buildReplyZone(RuleCard &card, QVBoxLayout *column);
    void buildAdvancedZone(RuleCard &card, QVBoxLayout *column);
    QWidget *buildByteMapBlock(RuleCard &card, QWidget *zone);
    QWidget *buildFlagBlock(RuleCard &card, QWidget *zone);
    void connectCard(const RuleCard &card);
    // Shows the rule as typed: fields, their error style, the type-dependent
    // parts and the summary.
    void fillCard(RuleCard &card, const RuleInput &rule);
    RuleInput cardInput(const RuleCard &card) const;
    void applyFlagApplicability(RuleCard &card);
    void updateReplyZone(RuleCard &card);
    void updateModeBadges(RuleCard &card);
    void updateCardSummary(RuleCard &card);
    // An identifier field that cannot be read turns red.
    void highlightIdFields(RuleCard &card);
    RuleCard *cardOfEditor(QObject *sender) const;
    RuleCard *cardOfButton(QObject *sender) const;

    // Rule list. A change within a batch (a whole table replaced) shows
    // once, when the batch ends.
    void removeRule(int index);
    void replaceRules(const QVector<RuleRecord> &records);
    void listChanged();
    // A table that replaces the list shows from its first rule.
    void showFromFirstRule();
    void refreshCardNumbers();
    // The numbers and the up and down buttons of the cards shown.
    void numberCards();

    // The cards in view: only rules in view or near it have a card, taken
    // from a pool of frames in the card host, placed by hand at their row.
    void placeCards();
    void watchCardView();
    int cardHeight(int type);
    RuleCard *cardShowing(int row) const;
    RuleCard *idleCard();
    // Makes sure the rule has a card, scrolls it into view with margins of
    // 50 pixels and returns the card.
    RuleCard *showRow(int row);
    void scrollToRowSoon(int row, bool focusSource);
    // Makes sure the rule has a card, kept until another row is scrolled to.
    RuleCard *cardForRow(int row);

    // The keyboard over the list: a card's fields in their Tab order, the
    // listed card holding a widget, and the neighbour outside the list.
    QList<QWidget *> tabFields(const RuleCard &card) const;
    RuleCard *listedCardHolding(const QWidget *widget) const;
    QWidget *tabNeighbour(QWidget *from, bool next, bool *passesList) const;
    void focusField(RuleCard *card, QWidget *field, bool next);

    // The records of the cards in list order when every card validates; else
    // false with the first problem in `error` (may be null).
    bool checkedRules(QVector<RuleRecord> *records, QString *error) const;

    // Configuration channel and device operations.
    QByteArray buildFrame(quint8 station, quint8 command, const QByteArray &payload) const;
    void enqueueRequest(quint8 station, int command, const QByteArray &payload, int timeoutMs,
                        const QString &label);
    void sendNext();
    // What a received chunk held for the request on the wire.
    void takeChunkReply(const ChunkReply &chunk);
    // A reply to the request on the wire: aborts on a bad status, else takes
    // its payload and sends the next request.
    void takeAwaitedReply(const ConfigFrame &reply);
    // After a time-out: the line drains for `quietMs` of quiet, and at most
    // kDrainBoundFactor times as long in all.
    void startDrain(int quietMs);
    // An ambiguous reply: asked again once the line is quiet, or the end.
    void askAgainWhenQuiet();
    void onQuiet();
    void onDrainBound();
    void runEndStep(int command);
    // One operation at a time: logs a second press and says whether it is refused.
    bool refuseWhileBusy();
    // The image of the cards for a download or verify; when a card fails,
    // the operation's line for it goes to the log and the result is false.
    bool imageForOperation(QByteArray *image, QString (*checkFailedLine)(const QString &));
    // Marks the page busy and queues an operation's requests at the page's station.
    void startOperation(const QList<PlannedRequest> &plan);
    void enqueuePlan(const QList<PlannedRequest> &plan);
    void finishReadback();
    // The parts of a read-back: the cards, the page and file lines, and the
    // fields the cards cannot show as stored.
    void showImageRules(const RuleTableImage &image);
    void logImageRead(const RuleTableImage &image, int size);
    void reportReadBackProblems(const RuleTableImage &image);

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
    // The page's rule list in match-priority order, each rule as typed, so
    // that an entry that does not validate stays as it is; cards show it.
    QVector<RuleInput> rules;
    QList<RuleCard *> cardPool;
    // Holds the place of the cards in the card host's layout.
    QSpacerItem *listSpacer = nullptr;
    // Card heights without and with the reply zone at `measuredWidth`.
    int measuredHeights[2] = {-1, -1};
    int measuredWidth = -1;
    int cardMinWidth = 0;
    QVector<int> rowTops;
    // The row last scrolled to, kept with its card whatever the view.
    int pinnedRow = -1;
    bool fillingCard = false;
    bool listBatch = false;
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
    ConfigTimeouts replyTimeouts;
    // The request on the wire was answered by a success too short for its
    // values: its payload length; -1 none.
    int shortSuccessPayload = -1;
    // A held first chunk, and the reply that answered the previous request.
    OperationReplies operationReplies;
    // After a time-out the line drains: runs while it has not been quiet for
    // the timed-out request's time-out (its interval); a request due meanwhile
    // waits, with nothing on the wire.
    QTimer *quietTimer = nullptr;
    // Ends the drain of a line that never falls quiet: the held operation
    // stops.
    QTimer *drainBound = nullptr;
    bool requestHeldForQuiet() const { return busy && pendingCmd == 0 && !requests.isEmpty(); }
    QByteArray readBuffer;
    QByteArray localImage;
    int devRuleCount = -1;
    int devBank = -1;
    quint32 devCfgId = 0;
    quint16 devProtocol = 0;
    ReadPurpose readPurpose = ReadPurpose::Verify;
};
