// Appends 100,000 rows to each traffic table (shown, offscreen, with the event
// loop turning every few rows as it does between received chunks) and prints
// the cost of the last 1,000 rows over the first 1,000 and the heap per row.
// Exits 1 when a table does not hold every row appended.

#include "benchmeasure.h"

#include "console/datatabview.h"
#include "console/lintabview.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDateTime>

#include <algorithm>
#include <cstdio>
#include <vector>
#include <functional>

namespace {
// BENCH_ROWS overrides the row count for a quick look.
const int kRows = qEnvironmentVariableIsSet("BENCH_ROWS")
        ? qMax(2000, qEnvironmentVariableIntValue("BENCH_ROWS") / 1000 * 1000)
        : 100000;
constexpr int kWindow = 1000;
// Rows between two event-loop turns: about what one 100 ms chunk brings at the
// busiest rate the converter reports (some 650 records a second).
constexpr int kRowsPerTurn = 65;

// CPU time of this thread: other processes on a busy machine do not count.
double threadMs()
{
    return clockMs(CLOCK_THREAD_CPUTIME_ID);
}

struct Result
{
    double firstMs = 0, lastMs = 0;
    double bytesPerRow = 0;
    int rows = 0; // rows the table holds at the end
};

// Cost of a window of rows: the median of its ten blocks of 100 rows, times
// ten, so that a burst of other work on the machine does not decide it.
double windowMs(std::vector<double> blocks)
{
    std::sort(blocks.begin(), blocks.end());
    return (blocks[blocks.size() / 2 - 1] + blocks[blocks.size() / 2]) / 2 * double(blocks.size());
}

Result run(QAbstractItemView *view, const std::function<void(int)> &append)
{
    view->resize(800, 400); // about the size of the table on its page
    view->show();
    QApplication::processEvents();
    constexpr int kBlock = kWindow / 10;
    std::vector<double> first, last;
    const size_t before = heapInUse();
    double start = 0;
    for (int i = 0; i < kRows; ++i) {
        const bool measured = i < kWindow || i >= kRows - kWindow;
        if (measured && i % kBlock == 0)
            start = threadMs();
        append(i);
        if ((i + 1) % kRowsPerTurn == 0)
            QApplication::processEvents();
        if (measured && (i + 1) % kBlock == 0)
            (i < kWindow ? first : last).push_back(threadMs() - start);
    }
    Result r;
    r.bytesPerRow = double(heapInUse() - before) / kRows;
    r.rows = view->model()->rowCount();
    r.firstMs = windowMs(first);
    r.lastMs = windowMs(last);
    return r;
}

// False (with a line saying so) when the table refused rows: its figures
// would then be those of less work.
bool print(const char *name, const Result &r)
{
    if (r.rows != kRows) {
        std::printf("%s: holds %d of %d rows appended; no figures\n", name, r.rows, kRows);
        return false;
    }
    std::printf("%s: first %d rows %.1f ms, last %d rows %.1f ms, ratio %.2f (aim <= 1.5), ", name,
                kWindow, r.firstMs, kWindow, r.lastMs, r.lastMs / r.firstMs);
    if (r.bytesPerRow > 0)
        std::printf("%.0f bytes per row\n", r.bytesPerRow);
    else // a sanitizer's allocator does not report through mallinfo2
        std::printf("heap per row not measurable in this build\n");
    return true;
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    QApplication app(argc, argv);
    const QString time = QTime::currentTime().toString("HH:mm:ss.zzz");
    bool complete = true;

    {
        DataTabView can;
        const Result r = run(&can, [&](int i) {
            can.appendRow({QVariant::fromValue(can.nextRowNumber()), "RX", time,
                           "0x" + QString::number(0x100 + (i % 0x700), 16).toUpper(), "数据帧",
                           "标准帧", 8, "11 22 33 44 55 66 77 88"});
        });
        complete = print("DataTabView", r) && complete;
    }
    {
        LinTabView lin;
        const Result r = run(&lin, [&](int i) {
            lin.appendRow({QVariant::fromValue(lin.nextRowNumber()), "RX", time, "0",
                           QString("0x%1").arg(i % 64, 2, 16, QLatin1Char('0')).toUpper(), 8,
                           "11 22 33 44 55 66 77 88", "0x19", "增强校验通过"});
        });
        complete = print("LinTabView", r) && complete;
    }
    return complete ? 0 : 1;
}
