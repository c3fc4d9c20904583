#pragma once

// Traffic records carried in record-channel (0x41) frames. Packed, little-endian
// on the wire; the structs are copied byte for byte to and from the frame, so
// their layout is the wire layout (checked below).

#include <QMetaType>

#include <cstdint>

#pragma pack(push, 1)

// type 1 (CAN send command from the program) and type 2 (CAN frame received by
// the converter) share one layout.
struct com_can_rx_msg
{
    uint8_t type; // 2
    uint8_t len; // 0x0F
    uint8_t remote; // 1 remote frame, 0 data frame
    uint8_t standard; // 1 standard (11-bit id), 0 extended (29-bit id)
    uint8_t dlc; // 0..8
    uint32_t id;
    uint8_t data[8];
};

struct com_can_tx_msg
{
    uint8_t type; // 1
    uint8_t len; // 0x0F
    uint8_t remote;
    uint8_t standard;
    uint8_t dlc;
    uint32_t id;
    uint8_t data[8];
};

// type 4: LIN frame the converter received.
struct com_lin_rx_msg
{
    uint8_t type; // 4
    uint8_t len; // 0x0C
    uint8_t checksumType; // 2 enhanced, anything else classic
    uint8_t dlc;
    uint8_t id; // 0..63, without parity bits
    uint8_t checksum; // checksum byte seen on the bus
    uint8_t data[8];
};

// type 3: LIN command from the program, or the converter's report that it has
// sent a preset slave response.
struct com_lin_tx_msg
{
    uint8_t type; // 3
    uint8_t len; // 0x0C
    uint8_t checksumType; // 1 classic, 2 enhanced
    uint8_t dlc;
    uint8_t id;
    uint8_t mode; // 0 master send, 1 master read (header only), 2 preset slave response
    uint8_t data[8];
};

#pragma pack(pop)

static_assert(sizeof(com_can_rx_msg) == 17, "CAN record is 17 bytes on the wire");
static_assert(sizeof(com_can_tx_msg) == 17, "CAN record is 17 bytes on the wire");
static_assert(sizeof(com_lin_rx_msg) == 14, "LIN record is 14 bytes on the wire");
static_assert(sizeof(com_lin_tx_msg) == 14, "LIN record is 14 bytes on the wire");

enum RecordType : uint8_t {
    RecordCanTx = 1,
    RecordCanRx = 2,
    RecordLinTx = 3,
    RecordLinRx = 4,
};

constexpr int kCanRecordSize = 17;
constexpr int kLinRecordSize = 14;

// Size of a record from its type byte alone; 0 for an unknown type.
constexpr int recordSize(uint8_t type)
{
    return (type == RecordCanTx || type == RecordCanRx)    ? kCanRecordSize
            : (type == RecordLinTx || type == RecordLinRx) ? kLinRecordSize
                                                           : 0;
}

Q_DECLARE_METATYPE(com_can_rx_msg)
Q_DECLARE_METATYPE(com_can_tx_msg)
Q_DECLARE_METATYPE(com_lin_rx_msg)
Q_DECLARE_METATYPE(com_lin_tx_msg)

// Registers the four records with Qt's meta-type system so they can pass
// through queued connections and QSignalSpy. Safe to call more than once;
// ComMsg's constructor calls it.
void registerRecordMetaTypes();
