// The About page as built, and the version every place shows: the project's
// (the generated header), which is the one the program ships as.

#include "mainwindow/aboutpage.h"
#include "mainwindow/version.h"

#include <QFrame>
#include <QLabel>
#include <QtTest>

#include <memory>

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
    QCOMPARE(
            labels.at(1)->text(),
            QStringLiteral("当前版本 <span style='color:#1E6FD9;font-weight:bold;font-size:15px;'>")
                    + QString::fromUtf8(kAppVersion) + QStringLiteral("</span>\u3000发布日期 ")
                    + QString::fromUtf8(kAppVersionDate)
                    + QStringLiteral("\u3000\u3000配套固件 1.0.x 系列"));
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
    QCOMPARE(head->text(),
             QStringLiteral("<span style='font-size:15px;font-weight:bold;color:%1;'>%2</span>"
                            "<span style='font-size:12px;color:#7C8FA0;'>&nbsp;&nbsp;&nbsp;&nbsp;"
                            "%3</span>")
                     .arg(colour, title, date));
}

QTEST_MAIN(TestAboutPage)
#include "tst_aboutpage.moc"
