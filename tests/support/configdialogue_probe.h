#pragma once

// The test access to the configuration channel (ConfigDialogue's friend): its
// request on the wire, its queue and its timers, each timer read by the
// interval it was started with.

#include "rules/configdialogue.h"

#include <QTimer>

struct ConfigDialogueProbe
{
    // The converter's values as the channel keeps them, to set them.
    static ConverterValues &converter(ConfigDialogue &c) { return c.values; }
    // The command of the request on the wire; 0 while none is.
    static int onWire(const ConfigDialogue &c) { return c.wire.command; }
    // The requests of the operation still to be answered, the one on the wire
    // included.
    static int queued(const ConfigDialogue &c) { return c.requests.size() + (c.onWire() ? 1 : 0); }
    // The interval the reply timer was last started with (it stays after the
    // timer has fired or stopped).
    static int replyTimerInterval(const ConfigDialogue &c) { return c.replyTimer->interval(); }
    static bool replyTimerActive(const ConfigDialogue &c) { return c.replyTimer->isActive(); }
    // After a time-out: whether the line is still draining, and the quiet
    // time it waits for.
    static bool draining(const ConfigDialogue &c) { return c.draining(); }
    static int quietTimerInterval(const ConfigDialogue &c) { return c.quietTimer->interval(); }
    static int quietRemaining(const ConfigDialogue &c) { return c.quietTimer->remainingTime(); }
    // The bound of the drain, and whether it still runs.
    static bool drainBounded(const ConfigDialogue &c) { return c.drainBound->isActive(); }
    static int drainBoundInterval(const ConfigDialogue &c) { return c.drainBound->interval(); }
    static int drainBoundRemaining(const ConfigDialogue &c)
    {
        return c.drainBound->remainingTime();
    }
    // The timers running out now, as they would.
    static void timeOut(ConfigDialogue &c) { c.onReplyTimeout(); }
    static void quietEnds(ConfigDialogue &c)
    {
        c.quietTimer->stop();
        c.onQuiet();
    }
    static void drainBoundEnds(ConfigDialogue &c)
    {
        c.drainBound->stop();
        c.onDrainBound();
    }
};
