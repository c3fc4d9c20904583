/*
 * Pins down the application style sheet from appStyleSheet: its exact length, its shape as a run
 * of unbroken rules, rules that must appear word for word, and its effect once applied. The text
 * checks need no widgets. parsesWithoutWarning and windowAndDisabledColours install the sheet on
 * the whole application and clear it again at their end, so later slots start unstyled. A message
 * handler gathers any warning Qt prints while the sheet is parsed and applied.
 */
#include "app/stylesheet.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>

// The application style sheet: its exact text, and that Qt takes it whole.
class TestStyleSheet : public QObject
{
    Q_OBJECT

private slots:
    void textShape();
    void holdsRule_data();
    void holdsRule();
    void parsesWithoutWarning();
    void windowAndDisabledColours();
};

void TestStyleSheet::textShape()
{
    const QString sheet = appStyleSheet();
    const QByteArray utf8 = sheet.toUtf8();
    // The exact length catches any added, removed or changed character, and comparing the UTF-8
    // size with the QString length shows that no character takes more than one byte.
    QCOMPARE(utf8.size(), 4268);
    QCOMPARE(sheet.size(), 4268); // all ASCII: one byte per character
    for (char c : utf8)
        QVERIFY2(uchar(c) >= 0x20 && uchar(c) < 0x7F, "only printable ASCII, no line breaks");

    // 52 rules "selector{declarations;...}", back to back, no blanks between them
    const QRegularExpression rule(QStringLiteral("([^{}]+)\\{([^{}]*)\\}"));
    int count = 0;
    int pos = 0;
    auto it = rule.globalMatch(sheet);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // Each match must start exactly where the previous one ended, so no stray text or blank
        // sits between rules; pos starts at 0, so the first rule must also open the sheet.
        QCOMPARE(m.capturedStart(), pos);
        // A selector that starts with a blank would mean a blank between a closing brace and the
        // next rule.
        QVERIFY2(!m.captured(1).startsWith(' '), qPrintable(m.captured(1)));
        // Every declaration list, the last one included, must end with a semicolon.
        QVERIFY2(m.captured(2).endsWith(';'), qPrintable(m.captured(0)));
        pos = m.capturedEnd();
        ++count;
    }
    // Reaching the full length shows that nothing trails the last closing brace.
    QCOMPARE(pos, sheet.size());
    QCOMPARE(count, 52);
    QVERIFY(sheet.startsWith(
            QLatin1String("QWidget#Widget{background:#F1F4F8;}QTabWidget::pane{")));
    QVERIFY(sheet.endsWith(QLatin1String(
            "QToolTip{background:#FFFDF0;color:#1C2B33;border:1px solid #9FB4C8;border-radius:3px;"
            "padding:5px 8px;font-size:12px;}")));
}

void TestStyleSheet::holdsRule_data()
{
    QTest::addColumn<QString>("rule");
    QTest::newRow("selected tab") << "QTabBar::tab:selected{background:#FFFFFF;color:#0B2A47;"
                                     "border-top:2px solid #1E6FD9;padding-top:3px;}";
    // Rows that span a closing brace also pin the order of neighbouring rules: QTabBar must follow
    // directly after some rule and be followed directly by QTabBar::tab.
    QTest::newRow("tab bar base") << "}QTabBar{qproperty-drawBase:0;}QTabBar::tab{";
    QTest::newRow("group box")
            << "QGroupBox{background:#FFFFFF;border:1px solid #C6D4E1;border-radius:8px;"
               "margin-top:9px;padding:6px 4px 4px 4px;font-weight:bold;color:#0B2A47;"
               "font-size:12px;}";
    QTest::newRow("combo arrow")
            << "QComboBox::down-arrow{image:url(:/pic/pic/arrow_down.png);width:10px;height:7px;}";
    QTest::newRow("spin hover")
            << "QSpinBox::up-button:hover,QSpinBox::down-button:hover{background:#E3EDF8;"
               "border-radius:2px;}";
    QTest::newRow("spin up arrow")
            << "QSpinBox::up-arrow{image:url(:/pic/pic/arrow_up.png);width:9px;height:6px;}";
    QTest::newRow("header section")
            << "QHeaderView::section{background:#E8EFF6;color:#33506A;border:none;"
               "border-right:1px solid #D4DEE8;border-bottom:1px solid #D4DEE8;"
               "padding:4px 6px;font-size:12px;}";
    QTest::newRow("text panes")
            << "QPlainTextEdit,QTextEdit{background:#FBFCFD;border:1px solid #E1E7EE;"
               "border-radius:4px;color:#37474F;font-size:12px;"
               "selection-background-color:#1565C0;}";
    // The horizontal scroll-line rule must be immediately followed by the QMessageBox rule.
    QTest::newRow("scroll lines")
            << "QScrollBar::add-line:horizontal,QScrollBar::sub-line:horizontal{width:0;}"
               "QMessageBox{background:#FFFFFF;}";
}

void TestStyleSheet::holdsRule()
{
    QFETCH(QString, rule);
    // A plain substring search, so each row must match the sheet byte for byte, spacing and case
    // included.
    QVERIFY2(appStyleSheet().contains(rule), qPrintable(rule));
}

// Filled by collectWarnings while it is the installed handler, and cleared at the start of
// parsesWithoutWarning.
static QStringList g_warnings;
static void collectWarnings(QtMsgType type, const QMessageLogContext &, const QString &msg)
{
    // Debug and info messages are ignored, while warning, critical and fatal messages are kept.
    if (type != QtDebugMsg && type != QtInfoMsg)
        g_warnings << msg;
}

void TestStyleSheet::parsesWithoutWarning()
{
    g_warnings.clear();
    // The handler is installed before the sheet is set, because Qt reports parse problems when a
    // sheet is set or first applied to a widget.
    QtMessageHandler old = qInstallMessageHandler(collectWarnings);
    qApp->setStyleSheet(appStyleSheet());
    QWidget w;
    w.setObjectName("Widget");
    QPushButton b(&w);
    // Polishing applies the sheet now, so any warning it causes arrives while the handler is still
    // collecting.
    w.ensurePolished();
    b.ensurePolished();
    // The old handler comes back before the check, so QtTest's own output is not swallowed.
    qInstallMessageHandler(old);
    QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    // Clearing the application sheet keeps it from affecting later slots.
    qApp->setStyleSheet(QString());
}

static QRgb centrePixel(QWidget &w)
{
    const QImage img = w.grab().toImage();
    // The mask drops the alpha byte, so the result compares with plain 0xRRGGBB values.
    return img.pixel(img.width() / 2, img.height() / 2) & 0xFFFFFF;
}

void TestStyleSheet::windowAndDisabledColours()
{
    qApp->setStyleSheet(appStyleSheet());
    {
        QWidget window;
        window.setObjectName("Widget");
        window.resize(40, 30);
        // The QWidget#Widget rule at the start of the sheet sets background #F1F4F8, and the pixel
        // comes from the widget's own grab, so the window need not be shown.
        QCOMPARE(centrePixel(window), QRgb(0xF1F4F8));

        QWidget other;
        other.setObjectName("SomethingElse");
        other.resize(40, 30);
        // A different object name does not match that ID selector, so the colour must differ.
        QVERIFY(centrePixel(other) != QRgb(0xF1F4F8));
    }
    {
        QPushButton enabled;
        enabled.resize(80, 30);
        // The test expects white for an enabled button, and #F2F4F7 for both a disabled button and
        // a disabled line edit.
        QCOMPARE(centrePixel(enabled), QRgb(0xFFFFFF));
        QPushButton disabled;
        disabled.setEnabled(false);
        disabled.resize(80, 30);
        QCOMPARE(centrePixel(disabled), QRgb(0xF2F4F7));
        QLineEdit edit;
        edit.setEnabled(false);
        edit.resize(80, 30);
        QCOMPARE(centrePixel(edit), QRgb(0xF2F4F7));
    }
    qApp->setStyleSheet(QString());
}

QTEST_MAIN(TestStyleSheet)
#include "tst_stylesheet.moc"
