#pragma once

// The main window as the fuzzers drive it: an offscreen application and one
// Widget, built once per process in a temporary current folder (so that the
// settings file and the log files land there), with the debug output silenced
// and every modal box that a handler opens answered at once.

#include <QString>

class Widget;

namespace fuzzwindow {

// Builds the application and the window on the first call.
Widget &window();

// The temporary folder that is the current folder while the fuzzer runs.
QString workFolder();

// Lets the window's pending work run: posted events, deferred deletions and
// the modal-box guard. Timers that are due fire; no time is waited for.
// Every 20000th call also checks for leaked memory (another interval with
// TARNWICK_FUZZ_LEAK_CHECK_EVERY=n, e.g. 1 to find the input that leaks).
void settle();

// Empties the raw serial log and the traffic tables once they have grown, so
// that a long run measures the handlers rather than an ever longer document.
void trimGrowth();

// Opens or closes the serial port through the connection bar, as a user
// does; the port is one end of a pseudo terminal whose other end the harness
// drains, so that writes never block. Closed at start.
void setPortOpen(bool open);
bool portOpen();

// What the serial link does when a received chunk has been handled: the head
// of its send queue leaves (unless the queue is paused). Then whatever was
// written is drained.
void chunkHandled();

// For a target whose inputs reach a leak of the toolkit itself.
void skipLeakChecks();

// A firmware image file of a few packets in the work folder.
QString firmwareImagePath();

// Modal boxes opened (and answered) since the process started.
int modalBoxesAnswered();

} // namespace fuzzwindow
