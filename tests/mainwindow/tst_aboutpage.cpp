// The About page as built, and the version every place shows: the project's
// (the generated header), which is the one the program ships as.

#include "mainwindow/aboutpage.h"
#include "mainwindow/version.h"

#include <QFrame>
#include <QHash>
#include <QLabel>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QtTest>

#include <memory>

namespace {

// A rich-text label's text as the user reads it, and the look its `part` is
// shown in; the markup that gets there is the page's own business.
struct ShownText
{
    QString text;
    QString colourOf(const QString &part) const
    {
        return formats.value(part).foreground().color().name().toUpper();
    }
    QTextCharFormat formatOf(const QString &part) const { return formats.value(part); }
    QHash<QString, QTextCharFormat> formats;
};

ShownText shown(const QLabel *label)
{
    QTextDocument doc;
    doc.setHtml(label->text());
    ShownText out;
    out.text = doc.toRawText(); // keeps the non-breaking spaces
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it)
            out.formats.insert(it.fragment().text(), it.fragment().charFormat());
    }
    return out;
}

// A label's own text without its markup, before the rich-text parser folds
// its white space (the ideographic gaps too) into single spaces.
QString unmarkedText(const QLabel *label)
{
    return label->text().remove(QRegularExpression(QStringLiteral("<[^>]*>")));
}

} // namespace

class TestAboutPage : public QObject
{
    Q_OBJECT

private slots:
    void projectVersionIsTheShippedOne();
    void headCardShowsTheVersion();
    void versionCards_data();
    void versionCards();
};

// A version bump in CMakeLists.txt is a release: it comes with its About entry.
void TestAboutPage::projectVersionIsTheShippedOne()
{
    QCOMPARE(QString::fromUtf8(kAppVersion), QStringLiteral("V1.2.0"));
    QCOMPARE(QString::fromUtf8(kAppVersionDate), QStringLiteral("2026-11-10"));
}

void TestAboutPage::headCardShowsTheVersion()
{
    std::unique_ptr<QWidget> page(buildAboutPage());
    auto *head = page->findChild<QFrame *>(QStringLiteral("aboutHead"));
    QVERIFY(head);
    const QList<QLabel *> labels = head->findChildren<QLabel *>();
    QCOMPARE(labels.size(), 2);
    QCOMPARE(shown(labels.at(0)).text, QStringLiteral("CAN/LIN/485 协议转换器配置软件"));
    const QString line = shown(labels.at(1)).text;
    // Split at any white space, the ideographic gaps included.
    const QRegularExpression gaps(QStringLiteral("\\s+"),
                                  QRegularExpression::UseUnicodePropertiesOption);
    QCOMPARE(line.split(gaps),
             QStringList({QStringLiteral("当前版本"), QString::fromUtf8(kAppVersion),
                          QStringLiteral("发布日期"), QString::fromUtf8(kAppVersionDate),
                          QStringLiteral("配套固件"), QStringLiteral("1.0.x"),
                          QStringLiteral("系列")}));
    // The gaps as the label holds them: one ideographic space before the
    // date, two before the firmware.
    QCOMPARE(unmarkedText(labels.at(1)),
             QStringLiteral("当前版本 ") + QString::fromUtf8(kAppVersion)
                     + QStringLiteral("\u3000发布日期 ") + QString::fromUtf8(kAppVersionDate)
                     + QStringLiteral("\u3000\u3000配套固件 1.0.x 系列"));
    const QTextCharFormat version = shown(labels.at(1)).formatOf(QString::fromUtf8(kAppVersion));
    QCOMPARE(version.foreground().color().name().toUpper(), QStringLiteral("#1E6FD9"));
    QCOMPARE(version.fontWeight(), int(QFont::Bold));
    QCOMPARE(version.property(QTextFormat::FontPixelSize).toInt(), 15);
}

void TestAboutPage::versionCards_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("colour");
    QTest::newRow("current") << 0 << "aboutCardCur"
                             << QString::fromUtf8(kAppVersion) + QStringLiteral("（当前版本）")
                             << QString::fromUtf8(kAppVersionDate) << "#1E6FD9";
    QTest::newRow("V1.1.0") << 1 << "aboutCard"
                            << "V1.1.0"
                            << "2026-11"
                            << "#0B2A47";
    QTest::newRow("V1.0.0") << 2 << "aboutCard"
                            << "V1.0.0"
                            << "2026-03"
                            << "#0B2A47";
}

void TestAboutPage::versionCards()
{
    QFETCH(int, index);
    QFETCH(QString, name);
    QFETCH(QString, title);
    QFETCH(QString, date);
    QFETCH(QString, colour);
    std::unique_ptr<QWidget> page(buildAboutPage());
    QList<QFrame *> cards;
    for (QFrame *frame : page->findChildren<QFrame *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (frame->objectName().startsWith(QStringLiteral("aboutCard")))
            cards << frame;
    }
    QCOMPARE(cards.size(), 3);
    QFrame *card = cards.at(index);
    QCOMPARE(card->objectName(), name);
    const QLabel *head = card->findChildren<QLabel *>().value(0);
    QVERIFY(head);
    // The date follows the title after four non-breaking spaces.
    const ShownText text = shown(head);
    QCOMPARE(text.text, title + QString(4, QChar::Nbsp) + date);
    QCOMPARE(text.colourOf(title), colour);
}

QTEST_MAIN(TestAboutPage)
#include "tst_aboutpage.moc"
