/*
 * Registers each of the four traffic record structs with Qt's meta-type system by name.
 */
#include "link/records.h"

void registerRecordMetaTypes()
{
    qRegisterMetaType<com_can_rx_msg>("com_can_rx_msg");
    qRegisterMetaType<com_can_tx_msg>("com_can_tx_msg");
    qRegisterMetaType<com_lin_rx_msg>("com_lin_rx_msg");
    qRegisterMetaType<com_lin_tx_msg>("com_lin_tx_msg");
}
