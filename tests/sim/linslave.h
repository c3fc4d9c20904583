#pragma once

// LinSlaveSim: the LIN bus behind the converter simulator, for console tests.
//
//     ConverterSim sim;  LinSlaveSim bus(&sim);
//     bus.setSlave(0x10, QByteArray::fromHex("1122"));  // a slave on the bus
//     ... the program sends a master read of 0x10 ...
//     -> the next report-poll answer carries a type-4 record with the slave's
//        data and its checksum (enhanced unless told otherwise)
//     ... the program presets a slave response (mode 2) for 0x3C ...
//     bus.headerArrives(0x3C);  // a master on the bus asks for it
//     -> the next answer carries the type-3 report of the response given
//
// The checksums are computed here, independently of the program's own rules.
// The simulator's record hook is taken over; its command log (linCommands())
// still records every command. Commands are seen in the simulator's thread
// under its lock; the accessors take the same lock.

#include <QByteArray>
#include <QHash>

#include "link/records.h"

class ConverterSim;

class LinSlaveSim
{
public:
    explicit LinSlaveSim(ConverterSim *sim);
    ~LinSlaveSim();
    LinSlaveSim(const LinSlaveSim &) = delete;
    LinSlaveSim &operator=(const LinSlaveSim &) = delete;

    // A slave on the bus answering master reads of `id`. checksumType is
    // what the converter marks in its report (2 enhanced); checksum -1 puts
    // the correct checksum of that type on the bus, any other value that byte.
    void setSlave(quint8 id, const QByteArray &data, quint8 checksumType = 2, int checksum = -1);
    void removeSlave(quint8 id);

    // Responses the program has preset in the converter (mode-2 commands).
    bool hasPreset(quint8 id) const;
    QByteArray preset(quint8 id) const;

    // A header for `id` arrives from another master: the converter answers
    // with its preset response and reports it (type 3). False without preset.
    bool headerArrives(quint8 id);

    int masterReads() const;

    static int classic(const QByteArray &data);
    static int enhanced(quint8 id, const QByteArray &data);
    static int pid(quint8 id);

private:
    struct Slave
    {
        QByteArray data;
        quint8 checksumType;
        int checksum;
    };
    void onRecord(const QByteArray &record);

    ConverterSim *sim;
    QHash<quint8, Slave> slaves;
    QHash<quint8, QByteArray> presets;
    int reads = 0;
};
