#pragma once

// The program's one serial port with its paced send queue.
//
// Frames wait in a FIFO and leave one at a time: at once when a received chunk
// is complete, else on a 300 ms tick. A frame queued with the keep flag goes
// back to the end of the queue after each send (this is how the report poll
// circulates). Received bytes are collected until 100 ms pass without new ones
// and are then emitted as one chunk through recved(). Every frame written to
// the port is announced through frameWritten(), so that a listener knows which
// request the next answer belongs to.
//
// A port that fails while open (its device removed) is lost: the link closes
// it, nothing of it reaches the program any more, and portLost() tells the
// owner once, from a later turn of the event loop.

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QtGlobal>

class QTimer;

// The line behind an open port's descriptor has hung up (its far end gone),
// or the descriptor is not valid any more.
bool lineHungUp(qintptr handle);

constexpr int kSendItemMax = 512;

// One entry of the send queue, copied by value.
struct SendItem
{
    unsigned char data[kSendItemMax];
    int len = 0; // 0..512
    bool keep = false; // re-append after sending
};

class Serial : public QObject
{
    Q_OBJECT
    friend class SerialTestAccess;

public:
    static constexpr int kRecvGapMs = 100;
    static constexpr int kSendTickMs = 300;

    explicit Serial(QObject *parent = nullptr);
    ~Serial() override;

    // 8N1, no flow control. 0 opened, -1 already open, -2 open failed.
    int openPort(const QString &name, int baud);
    // 0 closed, -1 was not open. Keeps the queue; hands on the chunk being
    // gathered at once, with isOpen() already false.
    int closePort();
    bool isOpen() const;

    // Writes at once (bypassing the queue) and waits up to 2000 ms until the
    // bytes are written. Returns the count written, or -1.
    int send(const char *data, int len);

    void setPaused(bool paused);
    bool isPaused() const;

    // Appends a copy (cut to 512 bytes, with a debug line). Always 0.
    int sendQueue(const char *data, int len, bool keep);
    // Drops every kept entry, then appends a copy with the keep flag (when len > 0).
    void replaceKeepItem(const char *data, int len);
    void clearQueue();
    // Drops every queued frame of this function code (byte 1), kept or not;
    // the others stay in their order. Returns the frames dropped, head first.
    QList<QByteArray> removeFrames(quint8 function);

    // The queue as it stands, head first (for inspection).
    const QList<SendItem> &queuedItems() const;
    // How long ago the first byte of the chunk not handed on yet arrived;
    // -1 while no bytes are held.
    qint64 chunkAgeMs() const;

signals:
    // One complete chunk; the buffer is the link's own and valid only during
    // the emission.
    void recved(char *data, int length);
    // A frame has just been written to the port (queued or sent directly).
    void frameWritten(const QByteArray &frame);
    // The open port has failed for good and is closed; the link read closed
    // from the failure on. Once per loss, never inside the port's own signal.
    void portLost();

public slots:
    void slot_of_timer_send();
    void recvData();
    void setRecvDone();

private:
    void sendHead();
    // The port's signals reach the link only while it is open.
    void connectPort();
    void disconnectPort();
    void onPortError(QSerialPort::SerialPortError error);
    bool portHungUp() const;
    void losePort();
    void endLostPort();
    static SendItem makeItem(const char *data, int len, bool keep);

    QSerialPort *port = nullptr;
    QTimer *recvTimer = nullptr;
    QByteArray recvBuf;
    QElapsedTimer chunkClock; // from the first byte of recvBuf
    bool opened = false;
    bool paused = false;
    // A read or write error came and no byte has moved since: a second one
    // means the port fails for good.
    bool faultUnrecovered = false;
    QList<SendItem> queue;
    QTimer *sendTimer = nullptr;
};
