// The whole receive chain as the window runs it: chunks of bytes into
// Widget::slot_of_recv_com_data, which logs, splits, routes and lets every
// handler react. Depending on the state the port is closed (what a handler
// sends is dropped or fails at once) or open on a line that never answers.
//
// Input: [state][chunks][cut lengths ...][bytes]. The first byte chooses the
// state the window is put in before the bytes arrive; the second gives the
// number of chunks (1 to 8), each but the last as long as its cut byte says
// (1 to 256), so that frames straddle chunk ends as they do when the
// converter's answer is cut by the receive gap.

#include "window_harness.h"

#include "mainwindow/widget.h"

#include <QTabWidget>

#include <cstring>
#include <memory>
#include <vector>

namespace {

QTabWidget *tabs(Widget &w, const char *name)
{
    return w.findChild<QTabWidget *>(QLatin1String(name));
}

void showPage(Widget &w, int index)
{
    QTabWidget *config = tabs(w, "tw_Config");
    if (config->currentIndex() == index)
        config->setCurrentIndex(index == 0 ? 1 : 0);
    config->setCurrentIndex(index);
}

// Idle: the bus console in front, no operation running.
void idle(Widget &w)
{
    tabs(w, "tw_Config")->setCurrentIndex(0);
}

void idleClosed(Widget &w)
{
    fuzzwindow::setPortOpen(false);
    idle(w);
}

void idleOpen(Widget &w)
{
    fuzzwindow::setPortOpen(true);
    idle(w);
}

// The firmware page has just been opened: the device-information chain has
// issued its first register read, so 0x03 replies walk the chain.
void deviceInformationClosed(Widget &w)
{
    fuzzwindow::setPortOpen(false);
    showPage(w, 3);
}

void deviceInformationOpen(Widget &w)
{
    fuzzwindow::setPortOpen(true);
    showPage(w, 3);
}

// The rules page has just been opened: the DIP-switch status is being read.
void dipStatusOpen(Widget &w)
{
    fuzzwindow::setPortOpen(true);
    showPage(w, 1);
}

using StateSetUp = void (*)(Widget &);
const StateSetUp kStates[] = {idleClosed, deviceInformationClosed, idleOpen, deviceInformationOpen,
                              dipStatusOpen};
constexpr int kStateCount = int(sizeof kStates / sizeof kStates[0]);

} // namespace

// The window is built before the first input, so that what the toolkit
// allocates once for good is not taken for a leak of that input.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzzwindow::window();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    Widget &w = fuzzwindow::window();
    kStates[data[0] % kStateCount](w);

    const int chunks = data[1] % 8 + 1;
    std::size_t pos = 2;
    std::vector<std::size_t> lengths;
    for (int i = 0; i < chunks - 1 && pos < size; ++i)
        lengths.push_back(std::size_t(data[pos++]) + 1);

    for (std::size_t i = 0; i <= lengths.size() && pos < size; ++i) {
        const std::size_t left = size - pos;
        const std::size_t n = i < lengths.size() && lengths[i] < left ? lengths[i] : left;
        // A buffer of exactly the chunk's size, so that reading past it is caught.
        std::unique_ptr<char[]> chunk(new char[n]);
        std::memcpy(chunk.get(), data + pos, n);
        w.slot_of_recv_com_data(chunk.get(), int(n));
        fuzzwindow::chunkHandled();
        pos += n;
    }

    fuzzwindow::settle();
    fuzzwindow::trimGrowth();
    return 0;
}
