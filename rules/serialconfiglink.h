/*
 * Adapts a Serial port to ConfigLink. The link keeps the raw pointer without deleting it, and
 * every call goes through it, so the port must be non-null and outlive the link.
 */
#pragma once

// The configuration channel's link on the program's serial port.

#include "rules/configlink.h"

class Serial;

class SerialConfigLink : public ConfigLink
{
public:
    explicit SerialConfigLink(Serial *serial)
        : port(serial)
    {}

    bool isOpen() const override;
    bool send(const QByteArray &frame) override;
    void pause() override;
    void release() override;
    bool isPaused() const override;
    bool gathering() const override;

    Serial *serial() const { return port; }

private:
    Serial *port = nullptr;
};
