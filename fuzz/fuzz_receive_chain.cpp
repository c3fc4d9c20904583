// The whole receive chain as the window runs it: chunks of bytes into
// Widget::slot_of_recv_com_data, which logs, splits, routes and lets every
// handler (Modbus 0x03, records 0x41, configuration 0x45, firmware 0xFE) react.
// After each chunk the serial link's turn follows: the head of its send queue
// leaves, as at the end of every received chunk.
//
// Input: [state][mode][cut lengths ...][bytes].
//  - state: what the window is doing when the bytes arrive (kStates below);
//  - mode: bits 0-2 the number of chunks less one (1 to 8 chunks), each but
//    the last as long as its cut byte says (1 to 256), so that frames straddle
//    chunk ends as they do when the receive gap cuts the converter's answer;
//    bit 3 framed bytes: the rest is read as [n][n bytes] runs that get their
//    CRC-16 appended (n below 0x80) or go as they are (n - 0x80 noise bytes),
//    so that the fuzzer reaches replies it could not guess the CRC of.

#include "widget_test_access.h"
#include "window_harness.h"

#include "link/crc16.h"
#include "params/paratab.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include <cstring>
#include <memory>
#include <vector>

namespace {

QTabWidget *configTabs(Widget &w)
{
    static QTabWidget *tabs = w.findChild<QTabWidget *>(QStringLiteral("tw_Config"));
    return tabs;
}

void showPage(Widget &w, int index)
{
    QTabWidget *tabs = configTabs(w);
    if (tabs->currentIndex() == index)
        tabs->setCurrentIndex(index == 0 ? 2 : 0);
    tabs->setCurrentIndex(index);
}

// No rule operation and no firmware transfer left over from the last input.
void settleOperations(Widget &w)
{
    CfgTab *page = WidgetTestAccess::cfgTab(w);
    if (page && CfgTabProbe::busy(*page))
        page->abortOperation(QStringLiteral("fuzz"));
    WidgetTestAccess::releaseFirmwareImage(w);
}

void idle(Widget &w, bool open)
{
    fuzzwindow::setPortOpen(open);
    settleOperations(w);
    configTabs(w)->setCurrentIndex(0);
}

void idleClosed(Widget &w)
{
    idle(w, false);
}

void idleOpen(Widget &w)
{
    idle(w, true);
}

// The firmware page has just been opened: the device-information chain has
// issued its first register read, so 0x03 replies walk the chain.
void deviceInformation(Widget &w, bool open)
{
    fuzzwindow::setPortOpen(open);
    settleOperations(w);
    showPage(w, 3);
}

void deviceInformationClosed(Widget &w)
{
    deviceInformation(w, false);
}

void deviceInformationOpen(Widget &w)
{
    deviceInformation(w, true);
}

// The rules page has just been opened: the DIP-switch status is being read.
void dipStatusOpen(Widget &w)
{
    fuzzwindow::setPortOpen(true);
    settleOperations(w);
    showPage(w, 1);
}

// The parameters page has asked for the station and bit rates: its register
// read is queued, so 0x03 replies fill the page.
void parameterRead(Widget &w)
{
    fuzzwindow::setPortOpen(true);
    settleOperations(w);
    showPage(w, 2);
    static QPushButton *read = [&w]() -> QPushButton * {
        for (QPushButton *b : w.findChild<ParaTab *>()->findChildren<QPushButton *>()) {
            if (b->text() == QStringLiteral("从设备读取"))
                return b;
        }
        fprintf(stderr, "no read button on the parameters page\n");
        std::abort();
    }();
    read->click();
}

// A rules-page operation started by its button: its first request is on the
// wire and waits for the reply. An operation that the last input left exactly
// so (no reply taken, no time-out) is that state already and runs on: starting
// and aborting one costs more than most inputs.
struct OperationStart
{
    bool busy = false;
    int pendingCmd = 0;
    int queued = 0;
    int readPurpose = 0;

    static OperationStart of(const CfgTab &page)
    {
        return {CfgTabProbe::busy(page), CfgTabProbe::pendingCmd(page), CfgTabProbe::queued(page),
                CfgTabProbe::readPurpose(page)};
    }
    bool operator==(const OperationStart &o) const
    {
        return busy == o.busy && pendingCmd == o.pendingCmd && queued == o.queued
                && readPurpose == o.readPurpose;
    }
};

void ruleOperation(Widget &w, CfgTabProbe::Button button)
{
    static OperationStart started[3];
    static int lastButton = -1;
    fuzzwindow::setPortOpen(true);
    configTabs(w)->setCurrentIndex(1);
    CfgTab *page = WidgetTestAccess::cfgTab(w);
    if (lastButton == button && started[button].busy
        && OperationStart::of(*page) == started[button])
        return;
    settleOperations(w);
    CfgTabProbe::holdLink(*page);
    CfgTabProbe::button(*page, button)->click();
    if (!CfgTabProbe::busy(*page)) {
        // Cards that a read-back left invalid stop a download or verify before
        // it starts; an empty list always makes an image.
        CfgTabProbe::releaseLink(*page);
        page->removeAllRules();
        CfgTabProbe::holdLink(*page);
        CfgTabProbe::button(*page, button)->click();
        if (!CfgTabProbe::busy(*page)) {
            fprintf(stderr, "the rules page did not start its operation\n");
            std::abort();
        }
    }
    started[button] = OperationStart::of(*page);
    lastButton = button;
}

void ruleRead(Widget &w)
{
    ruleOperation(w, CfgTabProbe::Read);
}

void ruleDownload(Widget &w)
{
    ruleOperation(w, CfgTabProbe::Download);
}

void ruleVerify(Widget &w)
{
    ruleOperation(w, CfgTabProbe::Verify);
}

// A firmware upgrade after the boot loader has been entered: the image is
// held, its header queued, and the replies to header and data packets drive
// the transfer until the finish.
void firmwareTransfer(Widget &w)
{
    fuzzwindow::setPortOpen(true);
    settleOperations(w);
    static QLineEdit *path = w.findChild<QLineEdit *>(QStringLiteral("le_FirmwarePath"));
    path->setText(fuzzwindow::firmwareImagePath());
    // The start button's enter-boot command leaves; only then is an answer to it taken.
    static QPushButton *start = w.findChild<QPushButton *>(QStringLiteral("pb_StartUpdate"));
    start->click();
    fuzzwindow::chunkHandled();
    // The boot loader's answer to the enter-boot command, as it arrives.
    unsigned char entered[6] = {0x01, 0xFE, 0x01, 0x00, 0, 0};
    const int crc = crc16(entered, 4);
    entered[4] = static_cast<unsigned char>(crc >> 8);
    entered[5] = static_cast<unsigned char>(crc & 0xFF);
    w.slot_of_recv_com_data(reinterpret_cast<char *>(entered), int(sizeof entered));
    fuzzwindow::chunkHandled();
    if (!WidgetTestAccess::holdsFirmwareImage(w)) {
        fprintf(stderr, "the firmware transfer did not start\n");
        std::abort();
    }
}

using StateSetUp = void (*)(Widget &);
const StateSetUp kStates[] = {idleClosed,
                              idleOpen,
                              deviceInformationClosed,
                              deviceInformationOpen,
                              dipStatusOpen,
                              parameterRead,
                              ruleRead,
                              ruleDownload,
                              ruleVerify,
                              firmwareTransfer};
constexpr int kStateCount = int(sizeof kStates / sizeof kStates[0]);

// Framed bytes: runs that get their CRC, and noise.
std::vector<unsigned char> framedBytes(const uint8_t *data, std::size_t size)
{
    std::vector<unsigned char> out;
    std::size_t pos = 0;
    while (pos < size) {
        const uint8_t head = data[pos++];
        const std::size_t n = std::min<std::size_t>(head & 0x7F, size - pos);
        out.insert(out.end(), data + pos, data + pos + n);
        pos += n;
        if (!(head & 0x80) && n > 0) {
            const int crc = crc16(data + pos - n, int(n));
            out.push_back(static_cast<unsigned char>(crc >> 8));
            out.push_back(static_cast<unsigned char>(crc & 0xFF));
        }
    }
    return out;
}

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

    const int chunks = (data[1] & 7) + 1;
    const bool framed = data[1] & 8;
    std::size_t pos = 2;
    std::vector<std::size_t> lengths;
    for (int i = 0; i < chunks - 1 && pos < size; ++i)
        lengths.push_back(std::size_t(data[pos++]) + 1);

    std::vector<unsigned char> bytes = framed ? framedBytes(data + pos, size - pos)
                                              : std::vector<unsigned char>(data + pos, data + size);
    pos = 0;
    for (std::size_t i = 0; i <= lengths.size() && pos < bytes.size(); ++i) {
        const std::size_t left = bytes.size() - pos;
        const std::size_t n = i < lengths.size() && lengths[i] < left ? lengths[i] : left;
        // A buffer of exactly the chunk's size, so that reading past it is caught.
        std::unique_ptr<char[]> chunk(new char[n]);
        std::memcpy(chunk.get(), bytes.data() + pos, n);
        w.slot_of_recv_com_data(chunk.get(), int(n));
        fuzzwindow::chunkHandled();
        pos += n;
    }

    fuzzwindow::settle();
    fuzzwindow::trimGrowth();
    return 0;
}
