#include "port_name.h"

#include <cstring>

namespace ferrolink {

namespace {

// The number after "COM", read the way atoi does (leading blanks and a sign,
// up to the first non-digit), but saturating instead of overflowing.
long long comNumber(const char *s)
{
    while (*s == ' ' || (*s >= '\t' && *s <= '\r'))
        ++s;
    bool negative = false;
    if (*s == '+' || *s == '-')
        negative = *s++ == '-';
    long long value = 0;
    for (; *s >= '0' && *s <= '9'; ++s) {
        if (value < 10000000000LL)
            value = value * 10 + (*s - '0');
    }
    return negative ? -value : value;
}

} // namespace

std::string portPath(const char *name)
{
    if (!name)
        return std::string();
    if (std::strlen(name) >= 4 && std::strncmp(name, "COM", 3) == 0 && comNumber(name + 3) >= 10)
        return std::string("\\\\.\\") + name;
    return name;
}

} // namespace ferrolink
