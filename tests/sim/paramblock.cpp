/*
 * Keeps a parameter block of three 32-bit values in the simulator's register map: CAN rate at
 * 0x5E, LIN rate at 0x60 and station at 0x62, each spread over two registers. It makes the
 * answered station follow the stored one. The wrapped 0x10 handler runs the previous handler
 * first, so a write is handled and answered before the station filter moves.
 */
#include "paramblock.h"

#include "convertersim.h"

#include <QMutexLocker>

namespace {

const quint16 kCanReg = 0x5E;
const quint16 kLinReg = 0x60;
const quint16 kStationReg = 0x62;

bool isAddress(quint32 station)
{
    return station >= 1 && station <= 247;
}

} // namespace

ParamBlockSim::ParamBlockSim(ConverterSim *sim, int station)
    : sim(sim)
{
    sim->setRegisterUInt32(kStationReg, quint32(station));
    sim->setStation(station);

    const ConverterSim::Handler writeMany = sim->handler(0x10);
    sim->setHandler(0x10, [this, writeMany](const QByteArray &request) {
        // The station is read before and after the write to see whether the write changed it.
        // These reads take the recursive lock that the handler already holds.
        const quint32 before = storedStation();
        writeMany(request);
        ++writeCount;
        const quint32 after = storedStation();
        if (after != before && isAddress(after))
            this->sim->setStation(int(after));
    });
}

void ParamBlockSim::set(quint32 canKbps, quint32 linBps, quint32 station)
{
    sim->setRegisterUInt32(kCanReg, canKbps);
    sim->setRegisterUInt32(kLinReg, linBps);
    sim->setRegisterUInt32(kStationReg, station);
    if (isAddress(station))
        sim->setStation(int(station));
}

int ParamBlockSim::writes() const
{
    QMutexLocker locked(sim->mutex());
    return writeCount;
}

quint32 ParamBlockSim::canKbps() const
{
    return sim->regUInt32(kCanReg);
}

quint32 ParamBlockSim::linBps() const
{
    return sim->regUInt32(kLinReg);
}

quint32 ParamBlockSim::storedStation() const
{
    return sim->regUInt32(kStationReg);
}

int ParamBlockSim::address() const
{
    return sim->station();
}
