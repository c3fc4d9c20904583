#pragma once

// ParamBlockSim: the converter's parameter block behind the simulator.
//
//     ConverterSim sim;  ParamBlockSim params(&sim);   // station 1
//     params.set(250, 19200, 1);       // CAN kbps, LIN bps, station in 0x5E..0x63
//     ... the program writes the block with a new station 5 ...
//     -> the write is answered (at the station it was sent to), then the
//        simulator answers station 5 only, as the converter takes its new
//        address at once
//
// The block lives in the simulator's register map (reads and writes go
// through its own 0x03 and 0x10 answers); the 0x10 handler is wrapped. A new
// station outside 1..247 is stored but not taken as the address.

#include <QtGlobal>

class ConverterSim;

class ParamBlockSim
{
public:
    explicit ParamBlockSim(ConverterSim *sim, int station = 1);

    // Stores the three values; the station also becomes the address answered.
    void set(quint32 canKbps, quint32 linBps, quint32 station);

    quint32 canKbps() const;
    quint32 linBps() const;
    quint32 storedStation() const;
    // The station the simulator answers now.
    int address() const;
    int writes() const;

private:
    ConverterSim *sim;
    int writeCount = 0;
};
