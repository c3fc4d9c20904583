// The settings file "can_lin_config.ini" and the closing question.

#include "tst_widget_support.h"

#include <QLineEdit>
#include <QSettings>
#include <QtTest>

namespace {

// Row 0 uses the bare object name and rows 1 to 4 append "_2" to "_5", so every `row` passed to
// the helpers below must lie in 0..4.
const char *const kSuffix[] = {"", "_2", "_3", "_4", "_5"};

// Builds a per-row object name: rowName("cb_LinMode", 2) gives "cb_LinMode_3".
QString rowName(const char *name, int row)
{
    return QLatin1String(name) + QLatin1String(kSuffix[row]);
}

QComboBox *rowCombo(QWidget *w, const char *name, int row)
{
    return w->findChild<QComboBox *>(rowName(name, row));
}

QLineEdit *rowEdit(QWidget *w, const char *name, int row)
{
    return w->findChild<QLineEdit *>(rowName(name, row));
}

// A missing or unreadable file reads as an empty array, so the byte comparison in closingQuestion
// also covers the case where no file existed.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestWidgetSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // QtTest calls init and cleanup around every test function, so each test runs in a new
    // temporary folder that starts without can_lin_config.ini.
    void init();
    void cleanup();

    void firstStartWithoutFile();
    void savedFileIsRestored();
    void closingQuestion_data();
    void closingQuestion();
    void cancelAsksAgainOnTheNextClose();

private:
    // Held by pointer so that cleanup can destroy it, which restores the previous current folder
    // and log folder before the next test.
    std::unique_ptr<TempWorkspace> workspace;
};

void TestWidgetSettings::initTestCase()
{
    // Several tests close a shown Widget; without this, closing the last window could make the
    // application quit during the test run.
    qApp->setQuitOnLastWindowClosed(false);
}

void TestWidgetSettings::init()
{
    // TempWorkspace switches the current folder to its temporary directory, and iniPath() is the
    // settings file inside that directory.
    workspace.reset(new TempWorkspace);
    QVERIFY(workspace->isValid());
}

void TestWidgetSettings::cleanup()
{
    workspace.reset();
}

void TestWidgetSettings::firstStartWithoutFile()
{
    // This is a precondition; the check at the end of the test depends on the file being absent at
    // this point.
    QVERIFY(!QFile::exists(workspace->iniPath()));
    Widget w;
    QCOMPARE(widgetNamed<QComboBox>(&w, "cb_CanFrameFormat")->currentIndex(), 0);
    QCOMPARE(widgetNamed<QComboBox>(&w, "cb_CanFrameType")->currentIndex(), 0);
    // Not the form's default texts: a missing key gives the empty text.
    QCOMPARE(widgetNamed<QLineEdit>(&w, "le_CanId")->text(), QString());
    QCOMPARE(widgetNamed<QLineEdit>(&w, "le_CanData")->text(), QString());
    // There are five LIN rows, and row r reads the ini keys numbered r + 1 (for example mode1 for
    // row 0).
    for (int row = 0; row < 5; ++row) {
        QCOMPARE(rowCombo(&w, "cb_LinMode", row)->currentIndex(), 0);
        QCOMPARE(rowCombo(&w, "cb_LinId", row)->currentIndex(), 0);
        QCOMPARE(rowCombo(&w, "cb_LinCrc", row)->currentIndex(), 0);
        QCOMPARE(rowEdit(&w, "le_LinData", row)->text(), QString());
    }
    // Reading does not create the file.
    QVERIFY(!QFile::exists(workspace->iniPath()));
}

void TestWidgetSettings::savedFileIsRestored()
{
    {
        // The scope closes before the Widget is built, so QSettings is destroyed and has written
        // the keys to disk before the window reads them.
        QSettings ini(workspace->iniPath(), QSettings::IniFormat);
        ini.setValue(QStringLiteral("CAN/std"), 1);
        ini.setValue(QStringLiteral("CAN/type"), 1);
        ini.setValue(QStringLiteral("CAN/id"), QStringLiteral("0x1ABC"));
        ini.setValue(QStringLiteral("CAN/data"), QStringLiteral("AA BB"));
        ini.setValue(QStringLiteral("LIN/mode1"), 1);
        ini.setValue(QStringLiteral("LIN/id1"), 5);
        ini.setValue(QStringLiteral("LIN/crcMode1"), 1);
        ini.setValue(QStringLiteral("LIN/data1"), QStringLiteral("01 02"));
        ini.setValue(QStringLiteral("LIN/mode2"), 2);
        ini.setValue(QStringLiteral("LIN/id2"), 0x3C);
        ini.setValue(QStringLiteral("LIN/crcMode2"),
                     0); // a slave response always uses the enhanced checksum
        ini.setValue(QStringLiteral("LIN/id3"), 64); // no such identifier: the first item
        ini.setValue(QStringLiteral("LIN/id4"), 63);
        ini.setValue(QStringLiteral("LIN/mode5"), QStringLiteral("x")); // not a number: 0
        // Non-ASCII data must survive the round trip through the ini file unchanged.
        ini.setValue(QStringLiteral("LIN/data5"), QStringLiteral("数据"));
    }

    Widget w;
    QCOMPARE(widgetNamed<QComboBox>(&w, "cb_CanFrameFormat")->currentIndex(), 1);
    QCOMPARE(widgetNamed<QComboBox>(&w, "cb_CanFrameType")->currentIndex(), 1);
    QCOMPARE(widgetNamed<QLineEdit>(&w, "le_CanId")->text(), QStringLiteral("0x1ABC"));
    QCOMPARE(widgetNamed<QLineEdit>(&w, "le_CanData")->text(), QStringLiteral("AA BB"));

    QCOMPARE(rowCombo(&w, "cb_LinMode", 0)->currentIndex(), 1);
    // The identifier combo is compared by item data, not by index, because the saved value is the
    // identifier itself.
    QCOMPARE(rowCombo(&w, "cb_LinId", 0)->currentData().toInt(), 5);
    QCOMPARE(rowCombo(&w, "cb_LinCrc", 0)->currentIndex(), 1);
    QCOMPARE(rowEdit(&w, "le_LinData", 0)->text(), QStringLiteral("01 02"));
    // The saved mode 2 selects the third item, the slave response.
    QCOMPARE(rowCombo(&w, "cb_LinMode", 1)->currentText(), QStringLiteral("从机应答"));
    QCOMPARE(rowCombo(&w, "cb_LinId", 1)->currentData().toInt(), 0x3C);
    // The row set-up runs after the saved checksum index has been set.
    QCOMPARE(rowCombo(&w, "cb_LinCrc", 1)->currentIndex(), 1);
    // The slave-response row also leaves the checksum combo disabled.
    QVERIFY(!rowCombo(&w, "cb_LinCrc", 1)->isEnabled());
    QCOMPARE(rowCombo(&w, "cb_LinId", 2)->currentIndex(), 0);
    QCOMPARE(rowCombo(&w, "cb_LinId", 2)->currentData().toInt(), 0);
    // Identifier 63 is the last valid item, so it is kept, unlike 64 in row 2.
    QCOMPARE(rowCombo(&w, "cb_LinId", 3)->currentData().toInt(), 63);
    QCOMPARE(rowCombo(&w, "cb_LinMode", 4)->currentIndex(), 0);
    QCOMPARE(rowEdit(&w, "le_LinData", 4)->text(), QStringLiteral("数据"));
    // Row 2 has no data3 key, so its text stays empty.
    QCOMPARE(rowEdit(&w, "le_LinData", 2)->text(), QString());
    // Whatever the file holds, every mode list ends with the slave response.
    for (int row = 0; row < 5; ++row) {
        QCOMPARE(rowCombo(&w, "cb_LinMode", row)->count(), 3);
        QCOMPARE(rowCombo(&w, "cb_LinMode", row)->itemText(2), QStringLiteral("从机应答"));
    }
}

// Each row pairs the button the answerer clicks with whether the window should close and whether
// the ini file should change.
void TestWidgetSettings::closingQuestion_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<bool>("saves");

    QTest::newRow("Yes saves and closes") << int(QMessageBox::Yes) << true << true;
    QTest::newRow("No closes without saving") << int(QMessageBox::No) << true << false;
    QTest::newRow("Cancel keeps the window") << int(QMessageBox::Cancel) << false << false;
}

void TestWidgetSettings::closingQuestion()
{
    QFETCH(int, answer);
    QFETCH(bool, closes);
    QFETCH(bool, saves);

    {
        // Seeding the file gives the No and Cancel rows existing content, which must remain
        // byte-for-byte the same.
        QSettings ini(workspace->iniPath(), QSettings::IniFormat);
        ini.setValue(QStringLiteral("CAN/id"), QStringLiteral("0x1"));
    }
    const QByteArray before = readFile(workspace->iniPath());

    Widget w;
    // The window must be shown and exposed so that close() produces a close event and isVisible()
    // can show whether the close was refused.
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    widgetNamed<QLineEdit>(&w, "le_CanId")->setText(QStringLiteral("0x7FF"));
    widgetNamed<QLineEdit>(&w, "le_CanData")->setText(QStringLiteral("01 02 03"));
    widgetNamed<QComboBox>(&w, "cb_CanFrameFormat")->setCurrentIndex(1);
    // Edits go to rows 2 and 4, which the ini stores under the keys numbered 3 and 5.
    rowCombo(&w, "cb_LinMode", 2)->setCurrentIndex(2);
    rowCombo(&w, "cb_LinId", 2)->setCurrentIndex(rowCombo(&w, "cb_LinId", 2)->findData(0x21));
    rowCombo(&w, "cb_LinCrc", 4)->setCurrentIndex(1);
    rowEdit(&w, "le_LinData", 4)->setText(QStringLiteral("FF"));

    // The answerer is started before close(), because close() blocks inside the message box's own
    // event loop; the answerer's 20 ms timer clicks the chosen button during that loop.
    ModalAnswerer answerer({QMessageBox::StandardButton(answer)});
    w.close();

    QCOMPARE(answerer.titles, QStringList{QStringLiteral("确认退出")});
    QCOMPARE(answerer.texts, QStringList{QStringLiteral("是否保存当前配置？\n")});
    QCOMPARE(answerer.defaults.value(0), QMessageBox::Yes);
    // The exit line is logged for every answer, including Cancel.
    QVERIFY(workspace->logLines().contains(QStringLiteral("[INFO] 软件退出")));
    QCOMPARE(w.isVisible(), !closes);

    if (!saves) {
        QCOMPARE(readFile(workspace->iniPath()), before);
        return;
    }
    QSettings ini(workspace->iniPath(), QSettings::IniFormat);
    // Only the Yes path writes the window geometry.
    QVERIFY(!ini.value(QStringLiteral("geometry")).toByteArray().isEmpty());
    QCOMPARE(ini.value(QStringLiteral("CAN/std")).toInt(), 1);
    // The frame type was not touched, so it is saved as 0 even though the format combo was changed
    // to 1.
    QCOMPARE(ini.value(QStringLiteral("CAN/type")).toInt(), 0);
    QCOMPARE(ini.value(QStringLiteral("CAN/id")).toString(), QStringLiteral("0x7FF"));
    QCOMPARE(ini.value(QStringLiteral("CAN/data")).toString(), QStringLiteral("01 02 03"));
    QCOMPARE(ini.value(QStringLiteral("LIN/mode3")).toInt(), 2);
    QCOMPARE(ini.value(QStringLiteral("LIN/id3")).toInt(),
             0x21); // the identifier, not the index text
    QCOMPARE(ini.value(QStringLiteral("LIN/crcMode5")).toInt(), 1);
    QCOMPARE(ini.value(QStringLiteral("LIN/data5")).toString(), QStringLiteral("FF"));
    // Row 0 was neither seeded nor edited, yet its key is written with the first identifier, so
    // saving writes every row.
    QCOMPARE(ini.value(QStringLiteral("LIN/id1")).toInt(), 0);

    // A new window starts from what was saved.
    Widget again;
    // A second window built in the same workspace reads back the file that was just saved.
    QCOMPARE(widgetNamed<QLineEdit>(&again, "le_CanId")->text(), QStringLiteral("0x7FF"));
    QCOMPARE(rowCombo(&again, "cb_LinMode", 2)->currentIndex(), 2);
    QCOMPARE(rowCombo(&again, "cb_LinId", 2)->currentData().toInt(), 0x21);
}

// The file is never seeded here, so its absence at the end shows that neither Cancel nor No writes
// anything.
void TestWidgetSettings::cancelAsksAgainOnTheNextClose()
{
    Widget w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    ModalAnswerer answerer({QMessageBox::Cancel, QMessageBox::No});
    w.close();
    QVERIFY(w.isVisible());
    w.close();
    QVERIFY(!w.isVisible());
    // Each close() asks the question again; one answer is consumed for each box.
    QCOMPARE(answerer.titles.size(), 2);
    QCOMPARE(workspace->logLines().count(QStringLiteral("[INFO] 软件退出")), 2);
    QVERIFY(!QFile::exists(workspace->iniPath()));
}

QTEST_MAIN(TestWidgetSettings)
#include "tst_widget_settings.moc"
