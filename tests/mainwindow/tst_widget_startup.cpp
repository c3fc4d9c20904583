// The main window as the constructor leaves it.

#include "tst_widget_support.h"

#include "console/lin.h"
#include "mainwindow/version.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QProgressDialog>
#include <QScrollArea>
#include <QSerialPortInfo>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QtTest>

class TestWidgetStartup : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void titleTabsAndConnectionBar();
    void linIdentifierAndModeLists();
    void canPeriodList();
    void firmwarePageIsLaidOutAnew();
    void aboutPageAndTabBars();
    void startIsLogged();

private:
    std::unique_ptr<TempWorkspace> workspace;
    // Built in init after the workspace exists, so the constructor reads settings from and logs
    // into the temporary folder; cleanup destroys it before the workspace restores the folders.
    std::unique_ptr<Widget> window;
};

void TestWidgetStartup::init()
{
    workspace.reset(new TempWorkspace);
    QVERIFY(workspace->isValid());
    window.reset(new Widget);
}

void TestWidgetStartup::cleanup()
{
    window.reset();
    workspace.reset();
}

void TestWidgetStartup::titleTabsAndConnectionBar()
{
    Widget &w = *window;
    QCOMPARE(w.objectName(), QStringLiteral("Widget"));
    // The title is fixed text followed by kAppVersion.
    QCOMPARE(w.windowTitle(),
             QStringLiteral("CAN/LIN/485 协议转换器配置软件 ") + QString::fromUtf8(kAppVersion));

    auto *config = widgetNamed<QTabWidget>(&w, "tw_Config");
    const QStringList configTabs = {QStringLiteral("收发调试"), QStringLiteral("转换规则"),
                                    QStringLiteral("参数配置"), QStringLiteral("软件升级"),
                                    QStringLiteral("版本信息")};
    QCOMPARE(config->count(), configTabs.size());
    for (int i = 0; i < configTabs.size(); ++i)
        QCOMPARE(config->tabText(i), configTabs.at(i));
    QCOMPARE(config->currentIndex(), 0);
    auto *console = widgetNamed<QTabWidget>(&w, "tw_RecvSend");
    QCOMPARE(console->tabText(0), QStringLiteral("CAN收发"));
    QCOMPARE(console->tabText(1), QStringLiteral("LIN收发"));
    // The console starts on the LIN tab (index 1), not the first tab.
    QCOMPARE(console->currentIndex(), 1);

    auto *button = widgetNamed<QPushButton>(&w, "pb_OpenConnect");
    QCOMPARE(button->text(), QStringLiteral("打开连接"));
    // The stylesheet is compared as a literal string, so any change to the connect button's style
    // must be made here as well.
    QCOMPARE(
            button->styleSheet(),
            QStringLiteral(
                    "QPushButton{border:1px solid #E05656;border-radius:4px;background:#E05656;color:#FFFFFF;"
                    "font-weight:bold;font-size:14px;padding:4px 16px;}QPushButton:hover{background:#E96A6A;}"
                    "QPushButton:pressed{background:#C74444;}"));
    auto *badge = widgetNamed<QLabel>(&w, "lb_DeviceMode");
    QCOMPARE(badge->text(), QStringLiteral("设备未连接"));
    QCOMPARE(
            badge->styleSheet(),
            QStringLiteral("background:#ECEFF1;color:#90A4AE;border:1px solid #CFD8DC;"
                           "border-radius:11px;padding:3px 12px;font-size:13px;font-weight:bold;"));
    QCOMPARE(badge->toolTip(), QStringLiteral("连接设备后自动读取拨码开关显示主/从模式"));

    // The port list is the system's, made once.
    QStringList ports;
    // The port list is compared in the order the system reports it; on a machine with no serial
    // ports, both lists are empty.
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        ports << info.portName();
    auto *list = widgetNamed<QComboBox>(&w, "cb_ComList");
    QStringList shown;
    for (int i = 0; i < list->count(); ++i)
        shown << list->itemText(i);
    QCOMPARE(shown, ports);

    QVERIFY(widgetNamed<QLineEdit>(&w, "le_SN")->isReadOnly());
    QVERIFY(widgetNamed<QPushButton>(&w, "pb_StartUpdate")
                    ->styleSheet()
                    .startsWith(QLatin1String(
                            "QPushButton{border:1px solid #1565C0;border-radius:4px;background:#1E6FD9;")));

    // The header sweep's dialog waits hidden, also past its own show delay.
    auto *progress = w.findChild<QProgressDialog *>();
    QVERIFY(progress);
    QCOMPARE(progress->windowTitle(), QStringLiteral("LIN发送"));
    QCOMPARE(progress->labelText(), QStringLiteral("LIN报文头发送中..."));
    QCOMPARE(progress->maximum(), 100);
    QCOMPARE(progress->windowModality(), Qt::WindowModal);
    QVERIFY(progress->isHidden());
    // One tick of a new timer with the dialog's minimumDuration interval means any show-delay
    // timer the dialog started earlier has already fallen due; if the dialog were going to appear
    // on its own, it would be visible by now.
    QVERIFY(passTicks(progress->minimumDuration(), 1));
    QVERIFY(progress->isHidden());
}

void TestWidgetStartup::linIdentifierAndModeLists()
{
    Widget &w = *window;
    const char *const suffixes[] = {"", "_2", "_3", "_4", "_5"};
    for (const char *suffix : suffixes) {
        auto *ids = w.findChild<QComboBox *>(QStringLiteral("cb_LinId") + QLatin1String(suffix));
        QVERIFY(ids);
        // There are 64 items, one for each identifier 0..63, and each item's data equals its
        // index.
        QCOMPARE(ids->count(), 64);
        QCOMPARE(ids->minimumWidth(), 132);
        QCOMPARE(ids->currentIndex(), 0);
        for (int id = 0; id < 64; ++id) {
            QCOMPARE(ids->itemData(id).toInt(), id);
            // Both numbers are formatted as two-digit hex and the whole string is upper-cased,
            // then "0X" is turned back into "0x"; for example, id 0x3C gives "0x3C (PID 0x3C)".
            QCOMPARE(ids->itemText(id),
                     QStringLiteral("0x%1 (PID 0x%2)")
                             .arg(id, 2, 16, QLatin1Char('0'))
                             .arg(Lin::protectedId(id), 2, 16, QLatin1Char('0'))
                             .toUpper()
                             .replace(QLatin1String("0X"), QLatin1String("0x")));
        }
        QCOMPARE(ids->itemText(0), QStringLiteral("0x00 (PID 0x80)"));
        QCOMPARE(ids->itemText(0x3C), QStringLiteral("0x3C (PID 0x3C)"));
        QCOMPARE(ids->itemText(63), QStringLiteral("0x3F (PID 0xBF)"));

        auto *modes =
                w.findChild<QComboBox *>(QStringLiteral("cb_LinMode") + QLatin1String(suffix));
        QVERIFY(modes);
        QCOMPARE(modes->count(), 3);
        QCOMPARE(modes->itemText(0), QStringLiteral("主机发送"));
        QCOMPARE(modes->itemText(1), QStringLiteral("主机接收"));
        QCOMPARE(modes->itemText(2), QStringLiteral("从机应答"));
        // Only the slave-response item carries no item data.
        QVERIFY(!modes->itemData(2).isValid());
    }
}

void TestWidgetStartup::canPeriodList()
{
    auto *periods = widgetNamed<QComboBox>(window.get(), "cb_CanPeriod");
    // Item data holds the period in milliseconds, and 0 is the first item.
    const QList<int> ms = {0, 10, 20, 50, 100, 200, 500, 1000};
    QCOMPARE(periods->count(), ms.size());
    QCOMPARE(periods->itemText(0), QStringLiteral("关"));
    for (int i = 0; i < ms.size(); ++i) {
        QCOMPARE(periods->itemData(i).toInt(), ms.at(i));
        // The first item has its own text instead of "0 ms", so only the later items follow the
        // "%1 ms" pattern.
        if (i > 0)
            QCOMPARE(periods->itemText(i), QStringLiteral("%1 ms").arg(ms.at(i)));
    }
    QCOMPARE(periods->currentIndex(), 0);
}

void TestWidgetStartup::firmwarePageIsLaidOutAnew()
{
    Widget &w = *window;
    QWidget *page = widgetNamed<QWidget>(&w, "tab_2");

    // Searches only the page's direct child group boxes, by title, and returns null when none
    // matches; this is why the two boxes are checked with QVERIFY before use.
    auto boxTitled = [page](const QString &title) -> QGroupBox * {
        for (QGroupBox *box :
             page->findChildren<QGroupBox *>(QString(), Qt::FindDirectChildrenOnly))
            if (box->title() == title)
                return box;
        return nullptr;
    };
    QGroupBox *info = boxTitled(QStringLiteral("设备信息"));
    QGroupBox *update = boxTitled(QStringLiteral("固件升级"));
    QVERIFY(info);
    QVERIFY(update);

    auto *infoGrid = qobject_cast<QGridLayout *>(info->layout());
    QVERIFY(infoGrid);
    // Row 0 of the info grid alternates label and field across six columns.
    const char *const infoRow[] = {"label_14", "le_SKU",   "label_15",
                                   "le_SN",    "label_16", "le_SoftVersion"};
    for (int col = 0; col < 6; ++col)
        QCOMPARE(infoGrid->itemAtPosition(0, col)->widget()->objectName(),
                 QLatin1String(infoRow[col]));
    QCOMPARE(infoGrid->columnStretch(3), 2);

    auto *updateGrid = qobject_cast<QGridLayout *>(update->layout());
    QVERIFY(updateGrid);
    // The start button sits in column 3 with the progress bar directly beneath it.
    QCOMPARE(updateGrid->itemAtPosition(0, 3)->widget()->objectName(),
             QStringLiteral("pb_StartUpdate"));
    QCOMPARE(updateGrid->itemAtPosition(1, 3)->widget()->objectName(),
             QStringLiteral("processUpdate"));

    auto *column = qobject_cast<QVBoxLayout *>(page->layout());
    QVERIFY(column);
    // The page's column layout holds three items, and the log is last with stretch 1 so that it
    // takes the spare height.
    QCOMPARE(column->count(), 3);
    QCOMPARE(column->itemAt(2)->widget()->objectName(), QStringLiteral("te_OTADebug"));
    QCOMPARE(column->stretch(2), 1);

    auto *log = widgetNamed<QTextEdit>(&w, "te_OTADebug");
    QVERIFY(log->isReadOnly());
    QCOMPARE(log->font().family(), QStringLiteral("Consolas"));
    QCOMPARE(log->font().pointSize(), 9);
    QVERIFY(log->toolTip().startsWith(QStringLiteral("串口收发日志（等宽字体）：\n绿色 RX")));

    // The form's old group box goes once events run; the fields stay.
    QTRY_VERIFY(!widgetNamed<QGroupBox>(&w, "groupBox_2"));
    // The fields are still found under the window after the old box is gone, so they are not
    // deleted along with it.
    QVERIFY(widgetNamed<QLineEdit>(&w, "le_SKU"));
    QVERIFY(widgetNamed<QProgressBar>(&w, "processUpdate"));
}

void TestWidgetStartup::aboutPageAndTabBars()
{
    Widget &w = *window;
    auto *about = widgetNamed<QWidget>(&w, "tabAbout");
    auto *scroll = about->findChild<QScrollArea *>();
    QVERIFY(scroll);
    QVERIFY(scroll->widgetResizable());
    QVERIFY(scroll->widget());
    QCOMPARE(scroll->frameShape(), QFrame::NoFrame);
    // The scroll area must be the first item of the about page's layout.
    QCOMPARE(about->layout()->indexOf(scroll), 0);

    const QList<QTabBar *> bars = w.findChildren<QTabBar *>();
    // There are at least two tab bars, one for tw_Config and one for tw_RecvSend; every bar found
    // is checked.
    QVERIFY(bars.size() >= 2);
    for (QTabBar *bar : bars) {
        QCOMPARE(bar->font().pixelSize(), 12);
        QCOMPARE(bar->font().weight(), int(QFont::Bold));
    }
}

void TestWidgetStartup::startIsLogged()
{
    // init has already built one window in this workspace, so the log holds exactly one start
    // line; building a second Widget adds another identical line.
    const QString line = QStringLiteral("[INFO] 软件启动，版本 ") + QString::fromUtf8(kAppVersion);
    QCOMPARE(workspace->logLines(), QStringList{line});
    Widget second;
    QCOMPARE(workspace->logLines().count(line), 2);
}

QTEST_MAIN(TestWidgetStartup)
#include "tst_widget_startup.moc"
