#pragma once

// Ferrolink: Modbus RTU master over a serial port, as a flat C interface.
// Every function returns 0 on success or a negative result code:
//   -1 unknown id (Open: the port could not be opened), -2 reading the port
//   settings failed, -3 applying them failed, -6 reading the reply failed,
//   -9 the reply's CRC-16 is wrong, -10 setting the exchange time-outs failed,
//   -11 no reply, -13 closing the port failed.
// Open returns the new connection id (1 or more) on success.
// On Windows the functions use the stdcall convention and are exported under
// their decorated names (_Ferrolink_Open@12, ...). A mingw-w64 client links
// against the import library that comes with the DLL:
//   i686-w64-mingw32-gcc client.c -I<folder of this header> Ferrolink.dll.a

#ifdef _WIN32
#define FERROLINK_CALL __stdcall
#define FERROLINK_API
#else
#define FERROLINK_CALL
#define FERROLINK_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

// kind: 1 serial port, 2 entry without a port; other kinds return 0.
FERROLINK_API int FERROLINK_CALL Ferrolink_Open(const char *portName, int baudRate, int kind);
FERROLINK_API int FERROLINK_CALL Ferrolink_Close(int id);
FERROLINK_API int FERROLINK_CALL Ferrolink_Set_Slave(int id, unsigned char slave, int timeoutMs);

// Raw exchange: writes `length` bytes, reads at most *replyLength bytes into
// `reply` and stores the number of bytes received in *replyLength.
FERROLINK_API int FERROLINK_CALL Ferrolink_Write_Read(int id, const unsigned char *request,
                                                      int length, unsigned char *reply,
                                                      int *replyLength, int timeoutMs);

FERROLINK_API int FERROLINK_CALL Ferrolink_Read_Registers(int id, int start, int count,
                                                          unsigned short *out);
FERROLINK_API int FERROLINK_CALL Ferrolink_Write_Bit(int id, int address, int value);
FERROLINK_API int FERROLINK_CALL Ferrolink_Write_Register(int id, int address, int value);
FERROLINK_API int FERROLINK_CALL Ferrolink_Write_Registers(int id, int start, int n,
                                                           const unsigned short *values);

// Kept for clients that bind to them; they do nothing and return 0.
FERROLINK_API int FERROLINK_CALL Ferrolink_Read_Bits(int id, int start, int count, void *data);
FERROLINK_API int FERROLINK_CALL Ferrolink_Read_Input_Bits(int id, int start, int count,
                                                           void *data);
FERROLINK_API int FERROLINK_CALL Ferrolink_Read_Input_Registers(int id, int start, int count,
                                                                void *data);
FERROLINK_API int FERROLINK_CALL Ferrolink_Write_Bits(int id, int start, int count, void *data);

#ifdef __cplusplus
}
#endif
