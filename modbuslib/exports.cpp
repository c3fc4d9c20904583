// The exported functions: thin C wrappers that keep every exception inside
// the library and take the 16-bit fields from the low bits of their arguments.

#include "ferrolink.h"

#include "connections.h"
#include "exchange.h"
#include "requests.h"

using namespace ferrolink;

extern "C" {

int FERROLINK_CALL Ferrolink_Open(const char *portName, int baudRate, int kind)
{
    try {
        return openConnection(portName, baudRate, kind);
    } catch (...) {
        return -1;
    }
}

int FERROLINK_CALL Ferrolink_Close(int id)
{
    return closeConnection(id);
}

int FERROLINK_CALL Ferrolink_Set_Slave(int id, unsigned char slave, int timeoutMs)
{
    return setSlave(id, slave, timeoutMs);
}

int FERROLINK_CALL Ferrolink_Write_Read(int id, const unsigned char *request, int length,
                                        unsigned char *reply, int *replyLength, int timeoutMs)
{
    return writeRead(id, request, length, reply, replyLength, timeoutMs);
}

// The request buffers are the only allocations; when one fails the exchange
// cannot take place, which the client sees as a failed read.
int FERROLINK_CALL Ferrolink_Read_Registers(int id, int start, int count, unsigned short *out)
{
    try {
        return readRegisters(id, uint16_t(start), uint16_t(count), out);
    } catch (...) {
        return -6;
    }
}

int FERROLINK_CALL Ferrolink_Write_Bit(int id, int address, int value)
{
    return writeBit(id, uint16_t(address), uint16_t(value));
}

int FERROLINK_CALL Ferrolink_Write_Register(int id, int address, int value)
{
    return writeRegister(id, uint16_t(address), uint16_t(value));
}

int FERROLINK_CALL Ferrolink_Write_Registers(int id, int start, int n, const unsigned short *values)
{
    try {
        return writeRegisters(id, uint16_t(start), uint16_t(n), values);
    } catch (...) {
        return -6;
    }
}

// One function behind the four exports that do nothing: on Windows the
// module-definition file exports it under the four names, here the other
// three are aliases of the first.
#ifdef _WIN32
int FERROLINK_CALL Ferrolink_Nothing(int, int, int, void *)
{
    return 0;
}
#else
int Ferrolink_Read_Bits(int, int, int, void *)
{
    return 0;
}
int Ferrolink_Read_Input_Bits(int, int, int, void *) __attribute__((alias("Ferrolink_Read_Bits")));
int Ferrolink_Read_Input_Registers(int, int, int, void *)
        __attribute__((alias("Ferrolink_Read_Bits")));
int Ferrolink_Write_Bits(int, int, int, void *) __attribute__((alias("Ferrolink_Read_Bits")));
#endif

} // extern "C"
