#pragma once

#include <string>

namespace ferrolink {

// The path CreateFileA needs for a port name: "COM" followed by a number of
// 10 or more gets the device prefix \\.\ (Windows opens COM10 and up only
// that way); every other name is used as given.
std::string portPath(const char *name);

} // namespace ferrolink
