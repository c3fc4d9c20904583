/*
 * Plays the LIN bus behind a ConverterSim by taking over its record hook, so it sees each command
 * record the program sends on 0x41, in the simulator's thread and under the simulator's lock.
 * Mode-2 commands store a preset response per id. Mode-1 commands count as master reads and, when
 * a slave is set for that id, queue a LinRx record with the slave's data and checksum.
 * headerArrives() turns a stored preset into a queued LinTx report; the accessors take the same
 * lock as the hook.
 */
#include "linslave.h"

#include "convertersim.h"

#include <QMutexLocker>

#include <cstring>

namespace {
// Adds a byte and folds a carry past 255 back in: 200 + 100 = 300 gives 45, so the sum stays in
// 0..255.
int sumWithCarry(int s, quint8 b)
{
    s += b;
    return s > 255 ? s - 255 : s;
}
} // namespace

LinSlaveSim::LinSlaveSim(ConverterSim *sim)
    : sim(sim)
{
    sim->setRecordHook([this](const QByteArray &record) { onRecord(record); });
}

LinSlaveSim::~LinSlaveSim()
{
    // The hook captures this, so it is cleared before the object goes away; the simulator must
    // still exist at this point.
    sim->setRecordHook(ConverterSim::RecordHook());
}

int LinSlaveSim::masterReads() const
{
    QMutexLocker locked(sim->mutex());
    return reads;
}

void LinSlaveSim::setSlave(quint8 id, const QByteArray &data, quint8 checksumType, int checksum)
{
    QMutexLocker locked(sim->mutex());
    slaves.insert(id, Slave{data.left(8), checksumType, checksum});
}

void LinSlaveSim::removeSlave(quint8 id)
{
    QMutexLocker locked(sim->mutex());
    slaves.remove(id);
}

bool LinSlaveSim::hasPreset(quint8 id) const
{
    QMutexLocker locked(sim->mutex());
    return presets.contains(id);
}

QByteArray LinSlaveSim::preset(quint8 id) const
{
    QMutexLocker locked(sim->mutex());
    return presets.value(id);
}

bool LinSlaveSim::headerArrives(quint8 id)
{
    QMutexLocker locked(sim->mutex());
    if (!presets.contains(id))
        return false;
    const QByteArray data = presets.value(id);
    com_lin_tx_msg report;
    std::memset(&report, 0, sizeof report);
    report.type = RecordLinTx;
    report.len = 12;
    report.checksumType = 2;
    report.dlc = quint8(data.size());
    report.id = id;
    report.mode = 2;
    std::memcpy(report.data, data.constData(), size_t(data.size()));
    sim->queueLinTx(report);
    return true;
}

// The low six bits are the id, bit 6 is the parity of id bits 0, 1, 2 and 4, and bit 7 is the
// inverted parity of bits 1, 3, 4 and 5. For 0x10 only bit 4 is set, so p0 = 1, p1 = 0, and the
// result is 0x50.
int LinSlaveSim::pid(quint8 id)
{
    auto bit = [id](int k) { return (id >> k) & 1; };
    const int p0 = bit(0) ^ bit(1) ^ bit(2) ^ bit(4);
    const int p1 = !(bit(1) ^ bit(3) ^ bit(4) ^ bit(5));
    return (id & 0x3F) | (p0 << 6) | (p1 << 7);
}

int LinSlaveSim::classic(const QByteArray &data)
{
    int s = 0;
    for (char c : data)
        s = sumWithCarry(s, quint8(c));
    return 255 - s;
}

// Like classic(), but the sum starts from the protected id: id 0x10 with data 11 22 gives 0x50 +
// 0x11 + 0x22 = 131, so the checksum is 124.
int LinSlaveSim::enhanced(quint8 id, const QByteArray &data)
{
    int s = pid(id);
    for (char c : data)
        s = sumWithCarry(s, quint8(c));
    return 255 - s;
}

void LinSlaveSim::onRecord(const QByteArray &record)
{
    if (record.size() != kLinRecordSize || quint8(record.at(0)) != RecordLinTx)
        return;
    com_lin_tx_msg cmd;
    std::memcpy(&cmd, record.constData(), sizeof cmd);
    const QByteArray data(reinterpret_cast<const char *>(cmd.data), qMin<int>(cmd.dlc, 8));
    if (cmd.mode == 2) {
        presets.insert(cmd.id, data);
        return;
    }
    if (cmd.mode != 1)
        return;
    // Counted before the slave lookup, so a read of an id with no slave still counts.
    ++reads;
    const auto it = slaves.constFind(cmd.id);
    if (it == slaves.constEnd())
        return;
    com_lin_rx_msg rx;
    std::memset(&rx, 0, sizeof rx);
    rx.type = RecordLinRx;
    rx.len = 12;
    rx.checksumType = it->checksumType;
    rx.dlc = quint8(it->data.size());
    rx.id = cmd.id;
    const int right = it->checksumType == 2 ? enhanced(cmd.id, it->data) : classic(it->data);
    rx.checksum = quint8(it->checksum < 0 ? right : it->checksum);
    std::memcpy(rx.data, it->data.constData(), size_t(it->data.size()));
    sim->queueLinRx(rx);
}
