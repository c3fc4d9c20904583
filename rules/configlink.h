#pragma once

// What the configuration channel needs of the serial link: write a request at
// once, hold the link's own send queue while a dialogue runs and hand it back,
// and whether a chunk is still being gathered.

#include <QByteArray>

class ConfigLink
{
public:
    virtual ~ConfigLink() = default;

    virtual bool isOpen() const = 0;
    // Writes the frame now, past the queue; false when the port did not take it.
    virtual bool send(const QByteArray &frame) = 0;
    // Holds the link's send queue (a frame still being written leaves first);
    // release hands it back. isPaused is the link's own state.
    virtual void pause() = 0;
    virtual void release() = 0;
    virtual bool isPaused() const = 0;
    // Bytes have arrived that the link has not handed on as a chunk yet.
    virtual bool gathering() const = 0;
};
