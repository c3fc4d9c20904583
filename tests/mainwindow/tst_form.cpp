/*
 * Checks the uic-generated Ui_Widget form against the layouts, texts, items, ranges and sizes it
 * builds on a plain QWidget. QtTest runs init before and cleanup after every test slot, so each
 * test reads a freshly set-up window, either through the ui pointers or by looking children up by
 * object name. Three small helpers compare fonts, fixed size policies and combo-box item lists.
 * The LIN rows are checked through data tables keyed by a name suffix, so one test body covers all
 * five rows. slotsByName sets the form up on its own host window to check that slots are connected
 * by name.
 */
#include "ui_widget.h"

#include <QLayout>
#include <QSignalSpy>
#include <QSpacerItem>
#include <QtTest>

// The main form as uic builds it on a bare window: names, texts, items,
// ranges and the sizes that other code and the style sheet rely on.
class TestForm : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void windowNameAndSize();
    void keepsGivenObjectName();
    void connectionBar();
    void tabs();
    void canPage();
    void linRow_data();
    void linRow();
    void linRowLayouts_data();
    void linRowLayouts();
    void linButtons();
    void firmwarePage();
    void firmwareFieldsAreWide();
    void aboutTab();
    void slotsByName();

private:
    // Created in init and deleted in cleanup. setupUi parents every form widget to it, so deleting
    // it frees the whole form.
    QWidget *window = nullptr;
    // Holds only pointers into the widgets under window, so deleting it frees none of them.
    Ui_Widget *ui = nullptr;
};

// Runs before each test slot, so no test sees changes another one made, such as a clamped slave id
// or a switched tab.
void TestForm::init()
{
    window = new QWidget;
    ui = new Ui_Widget;
    ui->setupUi(window);
}

// Deletes the pointer struct, then the window with all its child widgets. Both pointers are reset
// so a stale one is never reused before the next init.
void TestForm::cleanup()
{
    delete ui;
    delete window;
    ui = nullptr;
    window = nullptr;
}

// Asserts the bold 10-point Consolas font set on the connection bar's boxes. On failure, QCOMPARE
// and QVERIFY return from this helper only, so the caller goes on after the failure is recorded.
static void checkFontA(const QWidget *w)
{
    QCOMPARE(w->font().family(), QString("Consolas"));
    QCOMPARE(w->font().pointSize(), 10);
    QVERIFY(w->font().bold());
}

// Both directions must be Fixed; a widget that is fixed in only one direction fails.
static void checkFixed(const QWidget *w)
{
    QCOMPARE(w->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(w->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
}

// Collects item texts in index order so a whole combo list compares in one QCOMPARE; an empty
// combo gives an empty list.
static QStringList itemTexts(const QComboBox *cb)
{
    QStringList out;
    for (int i = 0; i < cb->count(); ++i)
        out << cb->itemText(i);
    return out;
}

// Walks the nesting down from the window's top grid. Cell (0,0) holds verticalLayout_3, whose
// first item is verticalLayout_2 with the connection bar and whose second is the main tab widget.
// The size is checked on a window that is never shown, so it is the size setupUi sets.
void TestForm::windowNameAndSize()
{
    QCOMPARE(window->objectName(), QString("Widget"));
    QCOMPARE(window->size(), QSize(891, 691));
    QCOMPARE(window->windowTitle(), QString("Widget"));

    QCOMPARE(window->layout(), static_cast<QLayout *>(ui->gridLayout));
    QCOMPARE(ui->gridLayout->spacing(), 6);
    QCOMPARE(ui->gridLayout->contentsMargins(), QMargins(11, 11, 11, 11));
    QCOMPARE(ui->gridLayout->itemAtPosition(0, 0)->layout(),
             static_cast<QLayout *>(ui->verticalLayout_3));
    QCOMPARE(ui->verticalLayout_3->count(), 2);
    QCOMPARE(ui->verticalLayout_3->itemAt(0)->layout(),
             static_cast<QLayout *>(ui->verticalLayout_2));
    QCOMPARE(ui->verticalLayout_3->itemAt(1)->widget(), static_cast<QWidget *>(ui->tw_Config));
    QCOMPARE(ui->verticalLayout_2->itemAt(0)->layout(),
             static_cast<QLayout *>(ui->horizontalLayout_2));
    // nested boxes carry no margins of their own
    QCOMPARE(ui->horizontalLayout_2->contentsMargins(), QMargins(0, 0, 0, 0));
    QCOMPARE(ui->horizontalLayout_2->spacing(), 6);
}

// setupUi names the top widget only when it has no name yet. Here the preset name must survive,
// while the unnamed window from init becomes Widget.
void TestForm::keepsGivenObjectName()
{
    QWidget other;
    other.setObjectName("Preset");
    Ui_Widget form;
    form.setupUi(&other);
    QCOMPARE(other.objectName(), QString("Preset"));
}

void TestForm::connectionBar()
{
    // left to right, with the two spacers where they belong
    QHBoxLayout *bar = ui->horizontalLayout_2;
    QCOMPARE(bar->count(), 10);
    // Items 6 and 8 are spacers and report a null widget(), so the expected list holds nullptr at
    // those places.
    const QList<QWidget *> order = {
            ui->lb_ComCap,  ui->cb_ComList, ui->lb_BaudCap,     ui->cb_ComBaud, ui->lb_IdCap,
            ui->sb_SlaveId, nullptr,        ui->pb_OpenConnect, nullptr,        ui->lb_DeviceMode};
    for (int i = 0; i < order.size(); ++i)
        QCOMPARE(bar->itemAt(i)->widget(), order.at(i));
    QSpacerItem *fixedGap = bar->itemAt(6)->spacerItem();
    QVERIFY(fixedGap);
    // The fixed gap keeps a 16-pixel hint between the slave id box and the connect button, while
    // the Expanding spacer at item 8 takes the free width before the mode label.
    QCOMPARE(fixedGap->sizeHint(), QSize(16, 20));
    QCOMPARE(fixedGap->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(bar->itemAt(8)->spacerItem()->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);

    QCOMPARE(ui->lb_ComCap->text(), QString("串口"));
    QCOMPARE(ui->lb_BaudCap->text(), QString("波特率"));
    QCOMPARE(ui->lb_IdCap->text(), QString("站号"));

    // The port list is built empty; the form adds no ports.
    QCOMPARE(ui->cb_ComList->count(), 0);
    checkFixed(ui->cb_ComList);
    checkFontA(ui->cb_ComList);
    QCOMPARE(ui->cb_ComList->minimumSize(), QSize(110, 28));

    QCOMPARE(itemTexts(ui->cb_ComBaud),
             QStringList({"9600", "19200", "38400", "43000", "57600", "76800", "115200"}));
    // Index 0 makes 9600 the initial rate.
    QCOMPARE(ui->cb_ComBaud->currentIndex(), 0);
    QCOMPARE(ui->cb_ComBaud->currentText(), QString("9600"));
    checkFixed(ui->cb_ComBaud);
    checkFontA(ui->cb_ComBaud);
    QCOMPARE(ui->cb_ComBaud->minimumSize(), QSize(100, 28));

    QCOMPARE(ui->sb_SlaveId->minimum(), 1);
    QCOMPARE(ui->sb_SlaveId->maximum(), 255);
    QCOMPARE(ui->sb_SlaveId->value(), 1);
    // QSpinBox clamps out-of-range values: 0 becomes the minimum 1 and 256 becomes the maximum
    // 255, so the station number stays within 1..255.
    ui->sb_SlaveId->setValue(0);
    QCOMPARE(ui->sb_SlaveId->value(), 1);
    ui->sb_SlaveId->setValue(256);
    QCOMPARE(ui->sb_SlaveId->value(), 255);
    QCOMPARE(ui->sb_SlaveId->alignment(), Qt::AlignCenter);
    checkFixed(ui->sb_SlaveId);
    checkFontA(ui->sb_SlaveId);
    QCOMPARE(ui->sb_SlaveId->minimumSize(), QSize(80, 28));

    QCOMPARE(ui->pb_OpenConnect->text(), QString("打开连接"));
    checkFixed(ui->pb_OpenConnect);
    // Equal minimum and maximum pin the button at 120 by 30.
    QCOMPARE(ui->pb_OpenConnect->minimumSize(), QSize(120, 30));
    QCOMPARE(ui->pb_OpenConnect->maximumSize(), QSize(120, 30));

    QCOMPARE(ui->lb_DeviceMode->text(), QString("设备未连接"));
    QCOMPARE(ui->lb_DeviceMode->minimumSize(), QSize(120, 24));
    QCOMPARE(ui->lb_DeviceMode->alignment(), Qt::AlignCenter);
}

void TestForm::tabs()
{
    QTabWidget *main = ui->tw_Config;
    QCOMPARE(main->parentWidget(), window);
    QCOMPARE(main->count(), 5);
    const QList<QWidget *> pages = {ui->tab_3, ui->tab_4, ui->tab, ui->tab_2, ui->tabAbout};
    const QStringList names = {"tab_3", "tab_4", "tab", "tab_2", "tabAbout"};
    const QStringList texts = {"页", "转换协议", "参数配置", "Tab 2", "版本信息"};
    // Index order is tab_3, tab_4, tab, tab_2, tabAbout, so index 3, used later in this file, is
    // the firmware page tab_2.
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(main->widget(i), pages.at(i));
        QCOMPARE(pages.at(i)->objectName(), names.at(i));
        QCOMPARE(main->tabText(i), texts.at(i));
    }
    QCOMPARE(main->currentIndex(), 0);
    // the pages the rules and parameters parts fill come without a layout
    QVERIFY(!ui->tab_4->layout());
    QVERIFY(!ui->tab->layout());

    // The inner tab widget sits in the first main page through gridLayout_5 and opens on index 1,
    // the tab_6 page, not on the first.
    QTabWidget *sub = ui->tw_RecvSend;
    QCOMPARE(sub->parentWidget(), ui->tab_3);
    QCOMPARE(ui->tab_3->layout(), static_cast<QLayout *>(ui->gridLayout_5));
    QCOMPARE(ui->gridLayout_5->itemAtPosition(0, 0)->widget(), static_cast<QWidget *>(sub));
    QCOMPARE(sub->count(), 2);
    QCOMPARE(sub->widget(0), ui->tab_5);
    QCOMPARE(sub->widget(1), ui->tab_6);
    QCOMPARE(sub->tabText(0), QString("Tab 1"));
    QCOMPARE(sub->tabText(1), QString("Tab 2"));
    QCOMPARE(sub->currentIndex(), 1);
}

void TestForm::canPage()
{
    QCOMPARE(ui->tab_5->layout(), static_cast<QLayout *>(ui->gridLayout_7));
    QCOMPARE(ui->gridLayout_7->contentsMargins(), QMargins(11, 11, 11, 11));
    QCOMPARE(ui->verticalLayout_7->itemAt(0)->widget(), static_cast<QWidget *>(ui->groupBox));
    QCOMPARE(ui->verticalLayout_7->itemAt(1)->widget(), static_cast<QWidget *>(ui->canDataView));
    QCOMPARE(ui->canDataView->parentWidget(), ui->tab_5);
    QCOMPARE(ui->canDataView->objectName(), QString("canDataView"));
    // qobject_cast yields null for anything not derived from QTableView, so the CAN data view must
    // stay a table view.
    QVERIFY(qobject_cast<QTableView *>(ui->canDataView));

    QCOMPARE(ui->groupBox->title(), QString("CAN配置"));
    QCOMPARE(ui->groupBox->layout(), static_cast<QLayout *>(ui->gridLayout_6));
    QCOMPARE(ui->label_3->text(), QString("CAN帧格式："));
    // Only the width is constrained; a minimum height of 0 leaves the height to the layout.
    QCOMPARE(ui->label_3->minimumWidth(), 70);
    QCOMPARE(ui->label_3->minimumHeight(), 0);
    QCOMPARE(ui->label_4->text(), QString("CAN帧类型："));
    QCOMPARE(itemTexts(ui->cb_CanFrameFormat), QStringList({"标准帧", "扩展帧"}));
    QCOMPARE(ui->cb_CanFrameFormat->currentIndex(), 0);
    QCOMPARE(ui->cb_CanFrameFormat->minimumWidth(), 80);
    QCOMPARE(itemTexts(ui->cb_CanFrameType), QStringList({"数据帧", "远程帧"}));
    QCOMPARE(ui->cb_CanFrameType->currentIndex(), 0);
    QCOMPARE(ui->label_5->text(), QString("帧ID："));
    QCOMPARE(ui->le_CanId->text(), QString("0x00000001"));
    checkFixed(ui->le_CanId);
    QCOMPARE(ui->le_CanId->minimumWidth(), 80);
    QCOMPARE(ui->label_6->text(), QString("数据："));
    QCOMPARE(ui->le_CanData->text(), QString("11 22 33 44 55 66 77 88"));
    // Unlike the fixed frame-ID field, the data field may grow horizontally past its 165 minimum.
    QCOMPARE(ui->le_CanData->sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
    QCOMPARE(ui->le_CanData->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(ui->le_CanData->minimumWidth(), 165);
    QCOMPARE(ui->pb_CanSend->text(), QString("发送"));
    QCOMPARE(ui->label_CanPeriod->text(), QString("周期发送："));
    // The period combo is built with no items.
    QCOMPARE(ui->cb_CanPeriod->count(), 0);
    QCOMPARE(ui->pb_SaveCanDataFile->text(), QString("保存文件"));
    QCOMPARE(ui->pb_ClearCanTab->text(), QString("清除记录"));

    // second line: the two pairs, then the buttons in order
    QHBoxLayout *line = ui->horizontalLayout_12;
    QCOMPARE(line->itemAt(0)->layout(), static_cast<QLayout *>(ui->horizontalLayout_10));
    QCOMPARE(line->itemAt(1)->layout(), static_cast<QLayout *>(ui->horizontalLayout_11));
    QCOMPARE(line->itemAt(2)->widget(), static_cast<QWidget *>(ui->pb_CanSend));
    QCOMPARE(line->itemAt(3)->widget(), static_cast<QWidget *>(ui->label_CanPeriod));
    QCOMPARE(line->itemAt(4)->widget(), static_cast<QWidget *>(ui->cb_CanPeriod));
    QCOMPARE(line->itemAt(5)->widget(), static_cast<QWidget *>(ui->pb_SaveCanDataFile));
    QCOMPARE(line->itemAt(6)->widget(), static_cast<QWidget *>(ui->pb_ClearCanTab));
    // Item 7, after the clear button, must be a spacer.
    QVERIFY(line->itemAt(7)->spacerItem());
}

void TestForm::linRow_data()
{
    QTest::addColumn<QString>("suffix");
    // Row 1's widgets carry no suffix, while rows 2 to 5 end in _2 to _5, so row 3's mode box is
    // cb_LinMode_3.
    QTest::newRow("row 1") << "";
    for (int r = 2; r <= 5; ++r)
        QTest::newRow(qPrintable(QString("row %1").arg(r))) << QString("_%1").arg(r);
}

void TestForm::linRow()
{
    // the LIN page finds a row's widgets by these names
    QFETCH(QString, suffix);
    // findChild searches all descendants by object name, so renaming a widget in the form makes
    // its lookup return null.
    auto *mode = window->findChild<QComboBox *>("cb_LinMode" + suffix);
    auto *id = window->findChild<QComboBox *>("cb_LinId" + suffix);
    auto *crcType = window->findChild<QComboBox *>("cb_LinCrc" + suffix);
    auto *data = window->findChild<QLineEdit *>("le_LinData" + suffix);
    auto *crc = window->findChild<QLineEdit *>("le_LinCrc" + suffix);
    auto *send = window->findChild<QPushButton *>("pb_LinSend" + suffix);
    // QFAIL ends this row before any null pointer below is used.
    if (!mode || !id || !crcType || !data || !crc || !send)
        QFAIL("a widget of the row is missing");

    QCOMPARE(itemTexts(mode), QStringList({"主机发送", "主机接收"}));
    QCOMPARE(mode->currentIndex(), 0);
    QCOMPARE(mode->sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
    QCOMPARE(mode->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(mode->minimumWidth(), 75);

    // One item per id, 64 in all. Each text starts with the index and its two-digit hex form, e.g.
    // item 60 is 60/0x3C; only the ends and a few inner items are sampled.
    QCOMPARE(id->count(), 64);
    QCOMPARE(id->currentIndex(), 0);
    QCOMPARE(id->itemText(0), QString("0/0x00(0x80)"));
    QCOMPARE(id->itemText(1), QString("1/0x01(0xC1)"));
    QCOMPARE(id->itemText(2), QString("2/0x02(0x42)"));
    QCOMPARE(id->itemText(16), QString("16/0x10(0x50)"));
    QCOMPARE(id->itemText(32), QString("32/0x20(0x20)"));
    QCOMPARE(id->itemText(60), QString("60/0x3C(0x3C)"));
    QCOMPARE(id->itemText(61), QString("61/0x3D(0x7D)"));
    QCOMPARE(id->itemText(62), QString("62/0x3E(0xFE)"));
    QCOMPARE(id->itemText(63), QString("63/0x3F(0xBF)"));
    QCOMPARE(id->minimumWidth(), 110);

    QCOMPARE(itemTexts(crcType), QStringList({"标准", "增强"}));
    QCOMPARE(crcType->currentIndex(), 0);

    QCOMPARE(data->text(), QString("11 22 33 44 55 66 77 88"));
    checkFixed(data);
    QCOMPARE(data->minimumWidth(), 165);

    // The checksum field starts empty and is read-only, so only code writes into it.
    QVERIFY(crc->text().isEmpty());
    QVERIFY(crc->isReadOnly());
    checkFixed(crc);
    QCOMPARE(crc->minimumWidth(), 58);
    // Width is held between 58 and 76, while height keeps QWIDGETSIZE_MAX, the default maximum, so
    // it has no cap.
    QCOMPARE(crc->maximumWidth(), 76);
    QCOMPARE(crc->maximumHeight(), QWIDGETSIZE_MAX);
    QCOMPARE(crc->alignment(), Qt::AlignCenter);

    QCOMPARE(send->text(), QString("发送"));
}

void TestForm::linRowLayouts_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("rowLayout");
    QTest::addColumn<QStringList>("pairLayouts");
    QTest::addColumn<QStringList>("labels");
    // Rows 1 and 2 do not follow the numbering of rows 3 to 5, so their names are spelled out.
    QTest::newRow("row 1") << ""
                           << "horizontalLayout_15"
                           << QStringList({"horizontalLayout_4", "horizontalLayout_5",
                                           "horizontalLayout_8", "horizontalLayout_13",
                                           "horizontalLayout_14"})
                           << QStringList({"label", "label_2", "label_7", "label_8", "label_9"});
    QTest::newRow("row 2") << "_2"
                           << "horizontalLayout_22"
                           << QStringList({"horizontalLayout_23", "horizontalLayout_24",
                                           "horizontalLayout_25", "horizontalLayout_26",
                                           "horizontalLayout_27"})
                           << QStringList(
                                      {"label_10", "label_11", "label_17", "label_18", "label_19"});
    // Rows 3 to 5 follow a pattern: the row layout number, the next five numbers for its pairs,
    // and five consecutive label numbers. Row 3 gives horizontalLayout_28, pairs
    // horizontalLayout_29 to _33 and labels label_20 to label_24. Row 5 gives horizontalLayout_40,
    // pairs _41 to _45 and labels label_30 to label_34.
    const int rowLayouts[] = {28, 34, 40};
    const int firstLabels[] = {20, 25, 30};
    for (int r = 3; r <= 5; ++r) {
        QStringList pairs, labels;
        for (int k = 1; k <= 5; ++k)
            pairs << QString("horizontalLayout_%1").arg(rowLayouts[r - 3] + k);
        for (int k = 0; k < 5; ++k)
            labels << QString("label_%1").arg(firstLabels[r - 3] + k);
        QTest::newRow(qPrintable(QString("row %1").arg(r)))
                << QString("_%1").arg(r) << QString("horizontalLayout_%1").arg(rowLayouts[r - 3])
                << pairs << labels;
    }
}

void TestForm::linRowLayouts()
{
    QFETCH(QString, suffix);
    QFETCH(QString, rowLayout);
    QFETCH(QStringList, pairLayouts);
    QFETCH(QStringList, labels);
    const QStringList labelTexts = {"模式：", "ID：", "校验模式：", "数据：", "校验和："};
    const QStringList fields = {"cb_LinMode", "cb_LinId", "cb_LinCrc", "le_LinData", "le_LinCrc"};

    // Each row holds exactly seven items: five label-and-field pairs, the send button, then an
    // expanding spacer.
    auto *row = window->findChild<QHBoxLayout *>(rowLayout);
    QVERIFY(row);
    QCOMPARE(row->count(), 7);
    for (int k = 0; k < 5; ++k) {
        QLayout *pair = row->itemAt(k)->layout();
        QVERIFY(pair);
        QCOMPARE(pair->objectName(), pairLayouts.at(k));
        QCOMPARE(pair->count(), 2);
        auto *label = qobject_cast<QLabel *>(pair->itemAt(0)->widget());
        QVERIFY(label);
        QCOMPARE(label->objectName(), labels.at(k));
        QCOMPARE(label->text(), labelTexts.at(k));
        // The field is matched by its base name plus the row suffix, which ties each label text
        // to, for example, cb_LinId_4 in row 4.
        QCOMPARE(pair->itemAt(1)->widget()->objectName(), fields.at(k) + suffix);
    }
    QCOMPARE(row->itemAt(5)->widget()->objectName(), "pb_LinSend" + suffix);
    QCOMPARE(row->itemAt(6)->spacerItem()->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
}

void TestForm::linButtons()
{
    // The LIN sub-page stacks the group box, a sunken horizontal line and the table view, in that
    // order.
    QCOMPARE(ui->tab_6->layout(), static_cast<QLayout *>(ui->gridLayout_9));
    QCOMPARE(ui->verticalLayout_10->itemAt(0)->widget(), static_cast<QWidget *>(ui->groupBox_3));
    QCOMPARE(ui->verticalLayout_10->itemAt(1)->widget(), static_cast<QWidget *>(ui->line_2));
    QCOMPARE(ui->verticalLayout_10->itemAt(2)->widget(), static_cast<QWidget *>(ui->linTabView));
    QCOMPARE(ui->linTabView->parentWidget(), ui->tab_6);
    QCOMPARE(ui->linTabView->objectName(), QString("linTabView"));
    QCOMPARE(ui->line_2->frameShape(), QFrame::HLine);
    QCOMPARE(ui->line_2->frameShadow(), QFrame::Sunken);
    QCOMPARE(ui->groupBox_3->title(), QString("LIN配置"));
    // five rows, then the button line
    QCOMPARE(ui->verticalLayout_9->count(), 6);
    QCOMPARE(ui->verticalLayout_9->itemAt(5)->layout(),
             static_cast<QLayout *>(ui->horizontalLayout_16));

    QCOMPARE(ui->pb_SendAllLinHeader->text(), QString("发送所有LIN报头"));
    // With the Minimum horizontal policy, the button may grow wider than its size hint but not
    // narrower.
    QCOMPARE(ui->pb_SendAllLinHeader->sizePolicy().horizontalPolicy(), QSizePolicy::Minimum);
    QCOMPARE(ui->pb_SendAllLinHeader->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(ui->pb_SendAllLinHeader->minimumWidth(), 120);
    QCOMPARE(ui->pb_SaveLinList->text(), QString("保存列表"));
    QCOMPARE(ui->pb_ClearLinList->text(), QString("清空列表"));
}

void TestForm::firmwarePage()
{
    QCOMPARE(ui->tab_2->layout(), static_cast<QLayout *>(ui->gridLayout_3));
    QCOMPARE(ui->horizontalLayout_3->itemAt(0)->widget(), static_cast<QWidget *>(ui->groupBox_2));
    QCOMPARE(ui->horizontalLayout_3->itemAt(1)->widget(), static_cast<QWidget *>(ui->te_OTADebug));
    QCOMPARE(ui->te_OTADebug->parentWidget(), ui->tab_2);
    QVERIFY(ui->te_OTADebug->toPlainText().isEmpty());

    QCOMPARE(ui->groupBox_2->title(), QString("设备固件升级"));
    QCOMPARE(ui->groupBox_2->sizePolicy().horizontalPolicy(), QSizePolicy::Minimum);
    QCOMPARE(ui->groupBox_2->sizePolicy().verticalPolicy(), QSizePolicy::Minimum);
    // The group box uses a regular 12-point font; its labels below use the same family and size in
    // bold.
    QCOMPARE(ui->groupBox_2->font().family(), QString("微软雅黑"));
    QCOMPARE(ui->groupBox_2->font().pointSize(), 12);
    QVERIFY(!ui->groupBox_2->font().bold());

    // Listed in the order their texts appear on the page, which is not the order of their numbers.
    const QList<QLabel *> labels = {ui->label_14, ui->label_15, ui->label_16, ui->label_12,
                                    ui->label_13};
    const QStringList texts = {"SKU", "SN", "软件版本", "文件路径", "升级进度"};
    for (int i = 0; i < labels.size(); ++i) {
        QLabel *l = labels.at(i);
        QCOMPARE(l->text(), texts.at(i));
        checkFixed(l);
        // Equal 70x22 minimum and maximum fix each label's size.
        QCOMPARE(l->minimumSize(), QSize(70, 22));
        QCOMPARE(l->maximumSize(), QSize(70, 22));
        QCOMPARE(l->font().family(), QString("微软雅黑"));
        QCOMPARE(l->font().pointSize(), 12);
        QVERIFY(l->font().bold());
        QCOMPARE(l->alignment(), Qt::AlignCenter);
    }

    for (QLineEdit *e : {ui->le_SKU, ui->le_SN, ui->le_SoftVersion, ui->le_FirmwarePath}) {
        QVERIFY(e->text().isEmpty());
        // QVERIFY2 names the failing field, since the loop alone would not say which one failed.
        QVERIFY2(e->isReadOnly(), qPrintable(e->objectName()));
        checkFixed(e);
        QCOMPARE(e->alignment(), Qt::AlignCenter);
    }
    // Only the SN field carries a tooltip.
    QVERIFY(!ui->le_SN->toolTip().isEmpty());
    QVERIFY(ui->le_SKU->toolTip().isEmpty());

    QCOMPARE(ui->line->frameShape(), QFrame::HLine);
    // This line sits inside the firmware group box, unlike line_2 on the LIN page.
    QCOMPARE(ui->line->parentWidget(), static_cast<QWidget *>(ui->groupBox_2));

    QCOMPARE(ui->processUpdate->value(), 0);
    QCOMPARE(ui->processUpdate->minimum(), 0);
    QCOMPARE(ui->processUpdate->maximum(), 100);
    QCOMPARE(ui->processUpdate->sizePolicy().horizontalPolicy(), QSizePolicy::Minimum);
    QCOMPARE(ui->processUpdate->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);

    QCOMPARE(ui->pb_OpenFirmware->text(), QString("打开升级文件"));
    QCOMPARE(ui->pb_StartUpdate->text(), QString("开始升级"));
    for (QPushButton *b : {ui->pb_OpenFirmware, ui->pb_StartUpdate}) {
        checkFixed(b);
        QCOMPARE(b->minimumSize(), QSize(241, 41));
    }

    // top to bottom: three info pairs, the line, path, progress, the two buttons
    QVBoxLayout *col = ui->verticalLayout_5;
    QCOMPARE(col->count(), 7);
    QCOMPARE(col->itemAt(3)->widget(), static_cast<QWidget *>(ui->line));
    QCOMPARE(col->itemAt(6)->layout(), static_cast<QLayout *>(ui->verticalLayout_4));
    // The second item of verticalLayout_8 is a vertical spacer that takes the free height.
    QCOMPARE(ui->verticalLayout_8->itemAt(1)->spacerItem()->sizePolicy().verticalPolicy(),
             QSizePolicy::Expanding);
}

void TestForm::firmwareFieldsAreWide()
{
    // minimum 260 over a smaller maximum of 200: the minimum wins
    ui->tw_Config->setCurrentIndex(3);
    // Real widths exist only once the window is laid out and shown. Switching to index 3, the
    // firmware page tab_2, makes those fields visible first, and qWaitForWindowExposed fails the
    // test if the window never appears.
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    for (QLineEdit *e : {ui->le_SKU, ui->le_SN, ui->le_SoftVersion, ui->le_FirmwarePath}) {
        QCOMPARE(e->width(), 260);
        QCOMPARE(e->height(), 27);
    }
}

void TestForm::aboutTab()
{
    QCOMPARE(ui->tabAbout->layout(), static_cast<QLayout *>(ui->layAbout));
    QCOMPARE(ui->layAbout->contentsMargins(), QMargins(0, 0, 0, 0));
    QCOMPARE(ui->layAbout->spacing(), 6);
    // The form puts no item into the About page layout, which has zero margins.
    QCOMPARE(ui->layAbout->count(), 0);
}

// A window with a few slots named after form objects: the form connects them
// by name when it is set up.
class SlotHost : public QWidget
{
    Q_OBJECT
public:
    // Each counter starts at 0 and goes up by one per slot call.
    int openConnect = 0;
    int linSend3 = 0;
    // -1 marks that no currentChanged call has reached the slot yet.
    int lastConfigIndex = -1;
    // Collects each text passed to the slot, in call order.
    QStringList linDataTexts;

private slots:
    // Slot names follow on_<objectName>_<signal>, the pattern that connection by name matches; a
    // slot whose object name is not in the form gets no connection.
    void on_pb_OpenConnect_clicked() { ++openConnect; }
    void on_pb_LinSend_3_clicked() { ++linSend3; }
    void on_tw_Config_currentChanged(int index) { lastConfigIndex = index; }
    void on_le_LinData_textChanged(const QString &text) { linDataTexts << text; }
};

void TestForm::slotsByName()
{
    SlotHost host;
    Ui_Widget form;
    form.setupUi(&host);
    QCOMPARE(host.lastConfigIndex, -1); // the form's own index settings come before the wiring

    form.pb_OpenConnect->click();
    QCOMPARE(host.openConnect, 1);
    form.pb_LinSend_3->click();
    // pb_LinSend_2 matches no slot here, so its click leaves linSend3 at 1.
    form.pb_LinSend_2->click();
    QCOMPARE(host.linSend3, 1);
    // Index 3 differs from the initial index 0, so currentChanged fires and the slot records 3.
    form.tw_Config->setCurrentIndex(3);
    QCOMPARE(host.lastConfigIndex, 3);

    // only the first row's data field has a slot
    form.le_LinData_2->setText("01");
    QVERIFY(host.linDataTexts.isEmpty());
    // setText emits textChanged once, so the slot receives exactly the new text.
    form.le_LinData->setText("02");
    QCOMPARE(host.linDataTexts, QStringList({"02"}));
}

QTEST_MAIN(TestForm)
#include "tst_form.moc"
