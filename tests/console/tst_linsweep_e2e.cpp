// The LIN header sweep end to end: 64 headers on the wire and in the table,
// the progress dialog's values, cancelling and starting again.
#include "console_fixture.h"

#include <QProgressBar>
#include <QProgressDialog>

class TstLinSweepE2e : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void closedPortStartsNothing();
    void fullSweep();
    void cancelAfterTenthHeader();

private:
    QProgressDialog *dialog() { return f.window->findChild<QProgressDialog *>(); }
    // The user's way: the dialog's cancel button.
    void clickCancel() { dialog()->findChild<QPushButton *>()->click(); }
    ConsoleFixture f;
};

void TstLinSweepE2e::init()
{
    QString error;
    QVERIFY2(f.setUp(&error), qPrintable(error));
}

void TstLinSweepE2e::cleanup()
{
    f.tearDown();
}

void TstLinSweepE2e::closedPortStartsNothing()
{
    f.w<QPushButton>("pb_SendAllLinHeader")->click();
    QVERIFY(!dialog()->isVisible());
    QVERIFY(passTicks(500, 2)); // a started sweep would have sent its first header by now
    QCOMPARE(f.table("linTabView")->model()->rowCount(), 0);
}

void TstLinSweepE2e::fullSweep()
{
    f.connect();
    QProgressDialog *progress = dialog();
    QVERIFY(progress);
    QList<int> values;
    QObject::connect(progress->findChild<QProgressBar *>(), &QProgressBar::valueChanged,
                     [&](int v) { values << v; });
    QTableView *table = f.table("linTabView");

    f.w<QPushButton>("pb_SendAllLinHeader")->click();
    QVERIFY(progress->isVisible());
    QCOMPARE(progress->windowTitle(), QString("LIN发送"));
    QCOMPARE(progress->labelText(), QString("LIN报文头发送中..."));
    QCOMPARE(progress->windowModality(), Qt::WindowModal);
    QCOMPARE(table->model()->rowCount(), 0);

    QTRY_COMPARE_WITH_TIMEOUT(table->model()->rowCount(), 64, 120000);
    QTRY_VERIFY(!progress->isVisible());
    qint64 gaps = 0; // a late tick may come close to the next, but the pace holds
    for (int r = 0; r < 64; ++r) {
        QStringList row = rowTexts(table, r);
        gaps += row.at(3).toLongLong();
        QCOMPARE(row.at(1), QString("TX"));
        QCOMPARE(row.mid(4),
                 QStringList({QStringLiteral("0x%1")
                                      .arg(r, 2, 16, QChar('0'))
                                      .toUpper()
                                      .replace("0X", "0x"),
                              "0", "", "0x00", "校验成功"}));
    }
    QVERIFY2(gaps >= 30000 && gaps < 120000, qPrintable(QString::number(gaps)));
    QVERIFY(values.contains(1));
    QVERIFY(values.contains(50));
    QVERIFY(values.contains(100));
    QVERIFY(values.indexOf(1) < values.indexOf(50) && values.indexOf(50) < values.indexOf(100));

    QTRY_COMPARE_WITH_TIMEOUT(f.sim->linCommands().size(), 64, 10000);
    for (int id = 0; id < 64; ++id) {
        const com_lin_tx_msg c = f.sim->linCommands().at(id);
        QByteArray expected = QByteArray::fromHex("03 0C 02 00 00 01 0000000000000000");
        expected[4] = char(id);
        QCOMPARE(recordBytes(c).toHex(' '), expected.toHex(' '));
    }
    QVERIFY(f.passPolls(2));
    QCOMPARE(table->model()->rowCount(), 64); // over
}

void TstLinSweepE2e::cancelAfterTenthHeader()
{
    f.connect();
    QProgressDialog *progress = dialog();
    QTableView *table = f.table("linTabView");
    f.w<QPushButton>("pb_SendAllLinHeader")->click();
    // At least ten: a slow turn of the loop may let one more in before the check.
    QTRY_VERIFY_WITH_TIMEOUT(table->model()->rowCount() >= 10, 30000);
    clickCancel();
    QVERIFY(!progress->isVisible());
    const int sent = table->model()->rowCount();
    QVERIFY(sent < 64);
    QVERIFY(passTicks(500, 3)); // the sweep's next two ticks would have fallen due
    QCOMPARE(table->model()->rowCount(), sent);
    QTRY_COMPARE_WITH_TIMEOUT(f.sim->linCommands().size(), sent, 10000);

    // Started again: from identifier 0.
    f.w<QPushButton>("pb_SendAllLinHeader")->click();
    QTRY_VERIFY_WITH_TIMEOUT(table->model()->rowCount() > sent, 10000);
    QCOMPARE(rowTexts(table, sent).at(4), QString("0x00"));
    clickCancel();
}

QTEST_MAIN(TstLinSweepE2e)
#include "tst_linsweep_e2e.moc"
