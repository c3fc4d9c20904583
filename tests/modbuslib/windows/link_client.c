/* A C client of Ferrolink.dll as a Windows user builds one: it includes
 * ferrolink.h and links against the shipped import library. It is only
 * linked, never run; its import table shows the names it binds to. */

#include "ferrolink.h"

#include <stdio.h>

int main(int argc, char **argv)
{
    unsigned short values[4] = {0};
    unsigned char request[8] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A};
    unsigned char reply[16];
    int replyLength = (int)sizeof reply;
    int id = Ferrolink_Open(argc > 1 ? argv[1] : "COM1", 115200, 1);
    if (id <= 0) {
        printf("Open failed: %d\n", id);
        return 1;
    }
    Ferrolink_Set_Slave(id, 1, 1000);
    printf("Read_Registers: %d\n", Ferrolink_Read_Registers(id, 0, 4, values));
    printf("Write_Register: %d\n", Ferrolink_Write_Register(id, 1, 2));
    printf("Write_Registers: %d\n", Ferrolink_Write_Registers(id, 1, 4, values));
    printf("Write_Bit: %d\n", Ferrolink_Write_Bit(id, 1, 0xFF00));
    printf("Write_Read: %d\n",
           Ferrolink_Write_Read(id, request, (int)sizeof request, reply, &replyLength, 500));
    printf("the rest: %d %d %d %d\n", Ferrolink_Read_Bits(id, 0, 1, values),
           Ferrolink_Read_Input_Bits(id, 0, 1, values),
           Ferrolink_Read_Input_Registers(id, 0, 1, values),
           Ferrolink_Write_Bits(id, 0, 1, values));
    return Ferrolink_Close(id);
}
