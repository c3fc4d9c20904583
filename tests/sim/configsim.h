#pragma once

// ConfigSim: the converter's configuration channel (function 0x45) behind the
// converter simulator, for the rules page's tests.
//
//     ConverterSim sim;  ConfigSim cfg(&sim);
//     cfg.setTable(0, imageOf3Rules);        // bank A holds 3 rules, bank A active
//     ... the page reads, downloads, verifies, clears, reloads ...
//     cfg.activeTable(), cfg.activeBank(), cfg.reloadCount()
//
// Two banks of 8 KiB each hold a stored rule table; one is active. Commands:
//   1 ReadInfo    -> protocol (u16), rule count (u8), bank (u8), cfgId (u32),
//                    one reserved 0x00 (9 bytes; readInfoLength shortens it)
//   2 Begin       size (u16), CRC-32 of the whole image (u32): opens a session
//   3 Data        offset (u16), length (u8, 1..112), bytes: contiguous from 0
//   4 End         whole image here, its CRC-32 and structure checked; the
//                 image goes to the other bank, which becomes active;
//                 -> bank (u8), rule count (u8)
//   5 ReadChunk   offset (u16), length (u8, <= 112) -> the stored bytes
//                 (a short chunk at the end of the table, none behind it)
//   6 ClearRules  an empty table to the other bank, which becomes active;
//                 -> bank, 0
//   7 Reload      -> nothing; counted
// Statuses: 1 length, 2 chunk order (also an End before every byte came),
// 3 whole-image CRC, 4 image structure, 6 no session. Any error of Begin,
// Data or End closes the session. Unknown commands are not answered.
//
// Faults (sticky until resetFaults(); `Faults::command` limits them to one
// command, `Faults::offset` to the table read at one offset): a status instead
// of the real one, silence, a delay, a reply carrying another command byte,
// garbage in front of the reply, payload bytes added or cut, the reply written
// twice, the previous reply written again in front of it, a reply split into two writes with a
// pause longer than the link's receive gap between.
//
// Requests are answered in the simulator's thread under the simulator's lock
// (ConverterSim::mutex()). The lock guards everything a request reads or
// changes: the banks and the active bank, the download session, the reload
// count, the protocol, the ReadInfo length, the whole-bank switch and the
// faults. Every setter and accessor takes it, so a test may change the
// behaviour while the line is busy; accessors return copies.

#include <QByteArray>

class ConverterSim;

class ConfigSim
{
public:
    struct Faults
    {
        int command = -1; // -1: every command; otherwise only this one
        int status = -1; // -1: the real status; otherwise this byte
        bool silent = false;
        int delayMs = 0;
        int answerAs = -1; // -1: the request's command byte; otherwise this one
        QByteArray garbage; // written in front of the reply, in the same write
        int splitAt = -1; // write the first splitAt bytes, pause, then the rest
        int splitPauseMs = 150;
        // The rest waits for cueSplitRest() instead of splitPauseMs: it comes
        // as a chunk of its own however late the program reads the first part.
        bool splitOnCue = false;
        int offset = -1; // -1: any; else only the ReadChunk at this offset
        QByteArray extraPayload; // added behind the payload, an error's too
        int cutPayload = 0; // bytes cut from the end of the payload
        bool twice = false; // the reply twice in one write
        bool repeatPrevious = false; // the previous reply again in front, in the same write
        bool repeatPreviousBehind = false; // the previous reply again behind, in the same write
        // The repeat is the previous reply to the same command (a table read's
        // from an earlier operation too), not the last reply sent.
        bool repeatSameCommand = false;
    };

    static constexpr int kBankSize = 8192;

    explicit ConfigSim(ConverterSim *sim);
    ~ConfigSim();
    ConfigSim(const ConfigSim &) = delete;
    ConfigSim &operator=(const ConfigSim &) = delete;

    // A table of no rules (40 bytes) with this cfgId.
    static QByteArray emptyTable(quint32 cfgId = 0);
    // CRC-32 (IEEE 802.3 / zlib) and the structure check a converter makes.
    static quint32 crc32(const QByteArray &bytes);
    static bool validImage(const QByteArray &image);

    // Stores `image` in a bank (0 A, 1 B) and makes that bank active.
    void setTable(int bank, const QByteArray &image);
    QByteArray table(int bank) const;
    QByteArray activeTable() const;
    int activeBank() const;

    // The protocol version ReadInfo reports (0x0003).
    void setProtocol(quint16 version);
    // Bytes of the ReadInfo payload (9; fewer cut it, more pad it with zeros).
    void setReadInfoLength(int length);
    // ReadChunk answers from the whole 8 KiB bank (0xFF behind the table)
    // instead of ending at the table's end.
    void setReadWholeBank(bool whole);

    // Writes the rest of a reply split on cue once `chunk`, which the program
    // has just handed on, ends with the reply's first part.
    void cueSplitRest(const QByteArray &chunk);

    void setFaults(const Faults &f);
    Faults faults() const;
    void resetFaults();

    int reloadCount() const;
    bool sessionOpen() const;

private:
    void onRequest(const QByteArray &request);
    void answer(const QByteArray &request, int status, const QByteArray &payload);
    int begin(const QByteArray &payload);
    int data(const QByteArray &payload);
    int end(QByteArray &reply);
    int readChunk(const QByteArray &payload, QByteArray &reply) const;
    void store(const QByteArray &image);

    ConverterSim *sim;
    quint16 protocol = 0x0003;
    int readInfoLength = 9;
    bool readWholeBank = false;
    Faults activeFaults;
    QByteArray banks[2];
    int bank = 0;
    int reloads = 0;
    bool session = false;
    int sessionSize = 0;
    quint32 sessionCrc = 0;
    QByteArray received;
    QByteArray previousReply; // the last reply frame sent, for repeatPrevious
    QByteArray previousOfCommand[256]; // the last reply to each command
    QByteArray cuedFirst; // a reply split on cue: the part written
    QByteArray cuedRest; // and the part that waits for the cue
};
