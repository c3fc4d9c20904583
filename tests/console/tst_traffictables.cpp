// The CAN and LIN traffic tables: rows, numbering, fitted columns, context
// menu and copy, and the text file they save.
#include "console/datatabview.h"
#include "console/lintabview.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTimer>
#include <QElapsedTimer>
#include <QtTest>

namespace {
// Gives eight values, one per CAN column in header order. The length defaults to 3 to match the
// three data bytes, but any value passed is used as given.
QList<QVariant> canRow(const QVariant &index, const QVariant &length = 3,
                       const QString &id = "0x123")
{
    return {index, "RX", "10:11:12.345", id, "数据帧", "扩展帧", length, "01 02 03"};
}

// Gives nine values for the nine LIN columns. The gap passed here is not what the table shows,
// because the table measures the gap itself, and a first row shows 0 whatever was passed.
QList<QVariant> linRow(const QVariant &index, const QVariant &gap = "999")
{
    return {index,  "RX",          "10:11:12.345", gap, "0x00", 8, "11 22 33 44 55 66 77 88",
            "0x19", "增强校验通过"};
}

QString cell(QTableView *v, int row, int col)
{
    return v->model()->index(row, col).data().toString();
}

// The placeholder on failure makes a byte comparison fail with a visible value instead of matching
// an empty expectation.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Right-clicks the viewport at pos; returns the texts of the menu that opened
// (empty when none), triggering `trigger` when it is among them.
QStringList rightClick(QTableView *view, QPoint pos, const QString &trigger = QString())
{
    QStringList texts;
    // The zero timer is queued before the event is sent, so it runs at the next event processing.
    // By then any menu the event opened is the active popup; when no menu opened, texts stays
    // empty.
    QTimer::singleShot(0, [&] {
        QMenu *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction *a : menu->actions()) {
            texts << a->text();
            if (a->text() == trigger)
                a->trigger();
        }
        // The menu is closed whether or not an action fired, so the right-click ends with no popup
        // left open.
        menu->close();
    });
    QContextMenuEvent ev(QContextMenuEvent::Mouse, pos, view->viewport()->mapToGlobal(pos));
    QApplication::sendEvent(view->viewport(), &ev);
    // Processing events here runs the queued timer even when no menu opened, so texts is final on
    // return.
    QApplication::processEvents();
    return texts;
}
} // namespace

// Each test builds its own views, so nothing carries over from one test to the next.
class TstTrafficTables : public QObject
{
    Q_OBJECT
private slots:
    void canColumnsAndModes();
    void linColumnsAndModes();
    void rowNumbersAndValueLists_data();
    void rowNumbersAndValueLists();
    void integerCellsConvert();
    void cellsAreCentredAndReadOnly();
    void fittedColumnWidensForLongerText();
    void scrollsToBottomAfterEveryRow();
    void contextMenuCopiesClickedRow();
    void copyWithoutSelectionLeavesClipboard();
    void linFrameGapIsMeasured();
    void linRejectedListDoesNotMoveGapClock();
    void saveCanFileByteForByte();
    void saveLinFileByteForByte();
    void saveIntoMissingFolderFails();
};

void TstTrafficTables::canColumnsAndModes()
{
    DataTabView v;
    QCOMPARE(v.model()->columnCount(), int(DataTabView::ColumnCount));
    QStringList headers;
    for (int c = 0; c < v.model()->columnCount(); ++c)
        headers << v.model()->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(headers,
             QStringList({"序号", "传输方向", "系统时间", "ID(Hex)", "帧类型", "帧格式", "长度",
                          "数据(Hex)"}));
    // Index, direction and length keep fixed widths, time and identifier fit their contents, frame
    // type can be dragged, and the last column fills what remains.
    QHeaderView *h = v.horizontalHeader();
    QCOMPARE(h->sectionResizeMode(DataTabView::ColIndex), QHeaderView::Fixed);
    QCOMPARE(h->sectionResizeMode(DataTabView::ColDir), QHeaderView::Fixed);
    QCOMPARE(h->sectionResizeMode(DataTabView::ColLength), QHeaderView::Fixed);
    QCOMPARE(h->sectionResizeMode(DataTabView::ColTime), QHeaderView::ResizeToContents);
    QCOMPARE(h->sectionResizeMode(DataTabView::ColIdHex), QHeaderView::ResizeToContents);
    QCOMPARE(h->sectionResizeMode(DataTabView::ColFrameType), QHeaderView::Interactive);
    QVERIFY(h->stretchLastSection());
    QCOMPARE(v.columnWidth(DataTabView::ColIndex), 60);
    QCOMPARE(v.columnWidth(DataTabView::ColDir), 70);
    QCOMPARE(v.columnWidth(DataTabView::ColLength), 60);
    QVERIFY(v.verticalHeader()->isHidden());
    // Whole rows are selected one at a time, and CustomContextMenu makes the view emit a signal
    // for its menu instead of using the default handler.
    QCOMPARE(v.selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(v.selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(v.contextMenuPolicy(), Qt::CustomContextMenu);
    QVERIFY(qobject_cast<QStandardItemModel *>(v.model()));
}

void TstTrafficTables::linColumnsAndModes()
{
    LinTabView v;
    QCOMPARE(v.model()->columnCount(), int(LinTabView::LinColumnCount));
    QStringList headers;
    for (int c = 0; c < v.model()->columnCount(); ++c)
        headers << v.model()->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(headers,
             QStringList({"序号", "传输方向", "系统时间", "帧间隔(ms)", "ID(Hex)", "长度",
                          "数据(Hex)", "校验和(Hex)", "校验结果"}));
    QHeaderView *h = v.horizontalHeader();
    for (int c : {LinTabView::LinColIndex, LinTabView::LinColDir, LinTabView::LinColLength})
        QCOMPARE(h->sectionResizeMode(c), QHeaderView::Fixed);
    for (int c : {LinTabView::LinColTime, LinTabView::LinColFrameGap, LinTabView::LinColIdHex,
                  LinTabView::LinColDataHex, LinTabView::LinColCrcResult})
        QCOMPARE(h->sectionResizeMode(c), QHeaderView::ResizeToContents);
    QCOMPARE(h->sectionResizeMode(LinTabView::LinColCrc), QHeaderView::Interactive);
    QVERIFY(h->stretchLastSection());
    QCOMPARE(v.columnWidth(LinTabView::LinColDir), 70);

    // A row is added before clearRows so the reset runs on a table that held data. Afterwards the
    // fitted data column and the fixed index column still have their modes.
    v.appendRow(linRow(0));
    v.clearRows(); // restores the modes it owns, keeps the others
    QCOMPARE(h->sectionResizeMode(LinTabView::LinColDataHex), QHeaderView::ResizeToContents);
    QCOMPARE(h->sectionResizeMode(LinTabView::LinColIndex), QHeaderView::Fixed);
}

void TstTrafficTables::rowNumbersAndValueLists_data()
{
    QTest::addColumn<bool>("lin");
    QTest::newRow("CAN") << false;
    QTest::newRow("LIN") << true;
}

// A list one value short or long adds nothing; numbering restarts after clear.
void TstTrafficTables::rowNumbersAndValueLists()
{
    QFETCH(bool, lin);
    DataTabView can;
    LinTabView linView;
    QTableView *view = lin ? static_cast<QTableView *>(&linView) : &can;
    auto next = [&] { return lin ? linView.nextRowNumber() : can.nextRowNumber(); };
    auto append = [&](const QList<QVariant> &v) { lin ? linView.appendRow(v) : can.appendRow(v); };
    auto good = [&] {
        return lin ? linRow(QVariant::fromValue(next())) : canRow(QVariant::fromValue(next()));
    };

    QCOMPARE(next(), quint64(0));
    // A list one value short, one value long and an empty list are each refused, leaving no rows
    // and the numbering still at 0.
    QList<QVariant> shorter = good();
    shorter.removeLast();
    QList<QVariant> longer = good();
    longer << "extra";
    append(shorter);
    append(longer);
    append({});
    QCOMPARE(view->model()->rowCount(), 0);
    QCOMPARE(next(), quint64(0));

    // Three good rows, each taking next() as its index, move the numbering to 3, and the third row
    // shows index 2.
    for (int i = 0; i < 3; ++i)
        append(good());
    QCOMPARE(next(), quint64(3));
    QCOMPARE(cell(view, 2, 0), QString("2"));

    // Clearing resets the numbering but keeps the columns: 9 for LIN and 8 for CAN.
    lin ? linView.clearRows() : can.clearRows();
    QCOMPARE(view->model()->rowCount(), 0);
    QCOMPARE(next(), quint64(0));
    QCOMPARE(view->model()->columnCount(), lin ? 9 : 8);
    append(good());
    QCOMPARE(cell(view, 0, 0), QString("0"));
}

void TstTrafficTables::integerCellsConvert()
{
    DataTabView v;
    // The length text "8" is stored as the integer 8, while "no number" and the index "x" become
    // 0. The identifier stays text, and so does the LIN gap.
    v.appendRow(canRow(0, "8"));
    v.appendRow(canRow("x", "no number"));
    const QVariant length = v.model()->index(0, DataTabView::ColLength).data();
    QCOMPARE(length.userType(), int(QMetaType::Int));
    QCOMPARE(length.toInt(), 8);
    QCOMPARE(v.model()->index(1, DataTabView::ColLength).data().toInt(), 0);
    QCOMPARE(v.model()->index(1, DataTabView::ColIndex).data().toInt(), 0);
    QCOMPARE(v.model()->index(0, DataTabView::ColIdHex).data().userType(), int(QMetaType::QString));

    LinTabView l;
    l.appendRow(linRow(0));
    QCOMPARE(l.model()->index(0, LinTabView::LinColFrameGap).data().userType(),
             int(QMetaType::QString));
}

void TstTrafficTables::cellsAreCentredAndReadOnly()
{
    DataTabView v;
    v.appendRow(canRow(0));
    // Every column of the row is checked: centred, selectable and not editable.
    for (int c = 0; c < DataTabView::ColumnCount; ++c) {
        const QModelIndex i = v.model()->index(0, c);
        QCOMPARE(i.data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
        QVERIFY(!(v.model()->flags(i) & Qt::ItemIsEditable));
        QVERIFY(v.model()->flags(i) & Qt::ItemIsSelectable);
    }
}

// New rows with wider text widen a fitted column without a re-layout.
void TstTrafficTables::fittedColumnWidensForLongerText()
{
    DataTabView v;
    // The view is shown so that columns get real widths. Fifty narrow rows and an event pass
    // settle the narrow width first.
    v.resize(800, 300);
    v.show();
    for (int i = 0; i < 50; ++i)
        v.appendRow(canRow(i, 1, "0x1"));
    QApplication::processEvents();
    const int narrow = v.columnWidth(DataTabView::ColIdHex);
    // The wide row widens the column at once, by more than 50 pixels, with no events processed in
    // between.
    v.appendRow(canRow(50, 1, "0x1FFFFFFF 0x1FFFFFFF 0x1FFFFFFF"));
    const int wide = v.columnWidth(DataTabView::ColIdHex);
    QVERIFY2(wide > narrow + 50, qPrintable(QString("%1 -> %2").arg(narrow).arg(wide)));
    // A narrower row added later does not shrink the column back.
    v.appendRow(canRow(51, 1, "0x2"));
    QCOMPARE(v.columnWidth(DataTabView::ColIdHex), wide); // never narrower while rows remain
}

void TstTrafficTables::scrollsToBottomAfterEveryRow()
{
    LinTabView v;
    // A hundred rows in a 200-pixel view give the scroll bar a range, so being at the bottom means
    // something.
    v.resize(600, 200);
    v.show();
    for (int i = 0; i < 100; ++i)
        v.appendRow(linRow(i));
    QScrollBar *bar = v.verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());
    bar->setValue(0); // the user reads older rows; the next row still scrolls down
    v.appendRow(linRow(100));
    QCOMPARE(bar->value(), bar->maximum());
}

void TstTrafficTables::contextMenuCopiesClickedRow()
{
    DataTabView v;
    v.resize(800, 300);
    v.show();
    // Waiting until the window is exposed gives visualRect and mapToGlobal real geometry.
    QVERIFY(QTest::qWaitForWindowExposed(&v));
    v.appendRow(canRow(0));
    // Row 1 has empty data, so its copied text ends in a tab.
    v.appendRow({1, "TX", "10:11:13.000", "0x7FF", "远程帧", "标准帧", 2, ""});
    v.appendRow(canRow(2));
    QApplication::clipboard()->setText("before");

    // Below the last row: no menu, clipboard untouched.
    QCOMPARE(rightClick(&v, QPoint(10, v.viewport()->height() - 2)), QStringList());
    QCOMPARE(QApplication::clipboard()->text(), QString("before"));

    // The click lands in the middle of row 1, column 3.
    const QPoint onRow1 = v.visualRect(v.model()->index(1, 3)).center();
    QCOMPARE(rightClick(&v, onRow1, "复制该行"), QStringList({"复制该行"}));
    // The right-click also selects the clicked row, which is the row that gets copied.
    QCOMPARE(v.selectionModel()->selectedRows().size(), 1);
    QCOMPARE(v.selectionModel()->selectedRows().first().row(), 1);
    QCOMPARE(QApplication::clipboard()->text(),
             QString("1\tTX\t10:11:13.000\t0x7FF\t远程帧\t标准帧\t2\t"));

    LinTabView l;
    l.resize(800, 300);
    l.show();
    l.appendRow(linRow(0));
    const QPoint onLinRow = l.visualRect(l.model()->index(0, 1)).center();
    QCOMPARE(rightClick(&l, onLinRow, "复制该行"), QStringList({"复制该行"}));
    // A LIN copy has nine fields. The gap field is 0 because this is the first row, not the 999
    // that linRow passed.
    QCOMPARE(QApplication::clipboard()->text().split('\t').size(), 9);
    QCOMPARE(QApplication::clipboard()->text().split('\t').at(3), QString("0"));
}

void TstTrafficTables::copyWithoutSelectionLeavesClipboard()
{
    DataTabView v;
    v.appendRow(canRow(0));
    QApplication::clipboard()->setText("keep");
    // The call succeeds by name, so copyCurrentRow is invokable. An appended row is not selected,
    // so nothing is copied and the clipboard keeps its text.
    QVERIFY(QMetaObject::invokeMethod(&v, "copyCurrentRow"));
    QCOMPARE(QApplication::clipboard()->text(), QString("keep"));
}

// The gap a row shows lies between what clocks started just after and just
// before the previous row measure, however long the wait took.
void TstTrafficTables::linFrameGapIsMeasured()
{
    LinTabView v;
    // beforeFirst starts before row 0 and afterFirst starts after it, so the true gap lies between
    // what the two clocks read around the next append.
    QElapsedTimer beforeFirst;
    beforeFirst.start();
    v.appendRow(linRow(0, "12345"));
    QElapsedTimer afterFirst;
    afterFirst.start();
    // The first row shows 0 although "12345" was passed.
    QCOMPARE(cell(&v, 0, LinTabView::LinColFrameGap), QString("0"));
    // The wait puts the gap well above rounding. For example, if appending took 2 ms, atLeast is
    // at least 250 and atMost is about 252.
    QVERIFY(QTest::qWaitFor([&] { return afterFirst.elapsed() >= 250; }, 10000));
    const qint64 atLeast = afterFirst.elapsed();
    v.appendRow(linRow(1));
    const qint64 atMost = beforeFirst.elapsed();
    const int gap = cell(&v, 1, LinTabView::LinColFrameGap).toInt();
    QVERIFY2(gap >= atLeast && gap <= atMost,
             qPrintable(QString("%1 not in %2..%3").arg(gap).arg(atLeast).arg(atMost)));
    QCOMPARE(cell(&v, 1, LinTabView::LinColFrameGap), QString::number(gap)); // plain digits

    // Clearing restarts both the gap clock and the numbering, so the next row again shows gap 0
    // and index 0.
    v.clearRows();
    v.appendRow(linRow(0));
    QCOMPARE(cell(&v, 0, LinTabView::LinColFrameGap), QString("0"));
    QCOMPARE(cell(&v, 0, LinTabView::LinColIndex), QString("0"));
}

// Refused rows leave the clock at the last row taken: the gap covers the time
// since that row, which is longer than the time since the refused ones.
void TstTrafficTables::linRejectedListDoesNotMoveGapClock()
{
    LinTabView v;
    QElapsedTimer beforeFirst;
    beforeFirst.start();
    v.appendRow(linRow(0));
    QElapsedTimer afterFirst;
    afterFirst.start();
    QVERIFY(QTest::qWaitFor([&] { return afterFirst.elapsed() >= 200; }, 10000));
    QElapsedTimer beforeRefused;
    beforeRefused.start();
    // A list of eight values and one of ten values both come about 200 ms after the first row and
    // are refused.
    QList<QVariant> eight = linRow(1);
    eight.removeLast();
    v.appendRow(eight);
    v.appendRow(linRow(1) << "tenth");
    // After another 100 ms the good row's gap must be at least the time since the first row, about
    // 300 ms. A clock restarted by the refused lists would show about 100 and fail the range.
    QVERIFY(QTest::qWaitFor([&] { return beforeRefused.elapsed() >= 100; }, 10000));
    const qint64 atLeast = afterFirst.elapsed();
    v.appendRow(linRow(1));
    const qint64 atMost = beforeFirst.elapsed();
    const qint64 sinceRefused = beforeRefused.elapsed();
    // Only the two good rows are in the table.
    QCOMPARE(v.model()->rowCount(), 2);
    const int gap = cell(&v, 1, LinTabView::LinColFrameGap).toInt();
    // This guards the premise: without enough time between the first row and the refused ones, the
    // two ranges would overlap and prove nothing.
    QVERIFY2(sinceRefused < atLeast, "the refused rows came too soon after the first");
    QVERIFY2(gap >= atLeast && gap <= atMost,
             qPrintable(QString("%1 not in %2..%3").arg(gap).arg(atLeast).arg(atMost)));
}

void TstTrafficTables::saveCanFileByteForByte()
{
    // The temporary directory and everything in it go away at the end of the test.
    QTemporaryDir dir;
    DataTabView v;
    const QString empty = dir.filePath("empty.txt");
    // Even an empty table writes the byte order mark and the header line with CRLF.
    QVERIFY(v.saveToFile(empty));
    const QByteArray header =
            QString("序号\t传输方向\t系统时间\tID(Hex)\t帧类型\t帧格式\t长度\t数据(Hex)").toUtf8();
    QCOMPARE(readAll(empty), QByteArray("\xEF\xBB\xBF") + header + "\r\n");

    v.appendRow(canRow(0));
    v.appendRow({1, "TX", "10:11:13.000", "0x7FF", "远程帧", "标准帧", 2, ""});
    const QString path = dir.filePath("can.txt");
    // An existing file is replaced, not appended to.
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(5000, 'x'));
    old.close();
    // The old 5000-byte file is longer than the new content, so any leftover byte would show after
    // the last CRLF.
    QVERIFY(v.saveToFile(path));
    // The second row's empty data leaves a trailing tab before its CRLF.
    QCOMPARE(readAll(path),
             QByteArray("\xEF\xBB\xBF") + header + "\r\n"
                     + QString("0\tRX\t10:11:12.345\t0x123\t数据帧\t扩展帧\t3\t01 02 03\r\n"
                               "1\tTX\t10:11:13.000\t0x7FF\t远程帧\t标准帧\t2\t\r\n")
                               .toUtf8());
}

void TstTrafficTables::saveLinFileByteForByte()
{
    QTemporaryDir dir;
    LinTabView v;
    // The gap "777" that is passed is saved as 0, since this is the first row.
    v.appendRow(linRow(0, "777"));
    const QString path = dir.filePath("lin.txt");
    QVERIFY(v.saveToFile(path));
    QCOMPARE(
            readAll(path),
            QByteArray("\xEF\xBB\xBF")
                    + QString("序号\t传输方向\t系统时间\t帧间隔(ms)\tID(Hex)\t长度\t数据(Hex)\t校验和(Hex)\t校验结果\r\n"
                              "0\tRX\t10:11:12.345\t0\t0x00\t8\t11 22 33 44 55 66 77 88\t0x19\t增强校验通过\r\n")
                              .toUtf8());
}

void TstTrafficTables::saveIntoMissingFolderFails()
{
    QTemporaryDir dir;
    // Two folder levels are missing.
    const QString path = dir.filePath("missing/sub/out.txt");
    DataTabView v;
    v.appendRow(canRow(0));
    // Saving does not create folders. The filled CAN view and the empty LIN view both fail, and
    // neither the file nor the first missing folder is created.
    QVERIFY(!v.saveToFile(path));
    LinTabView l;
    QVERIFY(!l.saveToFile(path));
    QVERIFY(!QFile::exists(path));
    QVERIFY(!QDir(dir.filePath("missing")).exists());
}

QTEST_MAIN(TstTrafficTables)
#include "tst_traffictables.moc"
