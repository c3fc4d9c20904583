#pragma once

// The serial link's port, which the tests reach (Serial names this class its
// friend): a port that stops taking bytes while the link still counts itself
// open, as one whose device has gone does; the port itself, whose errors a
// test reports as the port would.

#include "link/serial.h"

#include <QSerialPort>

class SerialTestAccess
{
public:
    // Every later write to the port fails; the link still reads open.
    static void failWrites(Serial &s) { s.port->close(); }
    static QSerialPort *port(Serial &s) { return s.port; }
};
