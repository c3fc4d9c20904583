#pragma once

// The converter's holding registers the window reads itself: the device
// information chain of the firmware page, and the DIP status.

// SKU: 16 registers from here, the first 15 bytes Latin-1, cut at a zero.
constexpr unsigned short kSkuReg = 0x41;
constexpr unsigned short kSkuRegCount = 16;
constexpr int kSkuBytes = 15;
// Serial number: 9 registers, 18 bytes UTF-8, cut at a zero.
constexpr unsigned short kSerialNumberReg = 0x51;
constexpr unsigned short kSerialNumberRegCount = 9;
constexpr int kSerialNumberBytes = 18;
// Firmware version: a 32-bit value, major.minor.patch in its top three bytes.
constexpr unsigned short kFirmwareVersionReg = 0x5A;
constexpr unsigned short kFirmwareVersionRegCount = 2;
// DIP status: 0x64 not used, 0x65 the CAN bit-rate position and the mode.
constexpr unsigned short kDipStatusReg = 0x64;
constexpr unsigned short kDipStatusRegCount = 2;
