#include <QIcon>
#include <QImage>
#include <QtTest>

// The compiled-in pictures: present under their resource paths, with the
// sizes and the alpha the style sheet and the window rely on.
class TestResources : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void arrow_data();
    void arrow();
    void programIcon();
};

void TestResources::initTestCase()
{
    Q_INIT_RESOURCE(resources);
}

void TestResources::arrow_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("pointsDown");
    QTest::newRow("down") << ":/pic/pic/arrow_down.png" << true;
    QTest::newRow("up") << ":/pic/pic/arrow_up.png" << false;
}

// Opaque pixels in one row of the picture.
static int opaqueInRow(const QImage &img, int y)
{
    int n = 0;
    for (int x = 0; x < img.width(); ++x)
        n += qAlpha(img.pixel(x, y)) >= 128;
    return n;
}

void TestResources::arrow()
{
    QFETCH(QString, path);
    QFETCH(bool, pointsDown);
    QImage img(path);
    QVERIFY2(!img.isNull(), qPrintable(path));
    QCOMPARE(img.size(), QSize(12, 8));
    QVERIFY(img.hasAlphaChannel());
    img = img.convertToFormat(QImage::Format_ARGB32);

    // transparent corners, a solid body in #51687B
    QCOMPARE(qAlpha(img.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(img.pixel(11, 7)), 0);
    int solid = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 12; ++x) {
            const QRgb p = img.pixel(x, y);
            if (qAlpha(p) == 255) {
                QCOMPARE(p & 0xFFFFFF, QRgb(0x51687B));
                ++solid;
            }
        }
    QVERIFY(solid >= 15);

    // the wide base sits opposite the direction the arrow points to
    const int top = opaqueInRow(img, 2), bottom = opaqueInRow(img, 5);
    if (pointsDown)
        QVERIFY2(top > bottom, qPrintable(QString("%1 %2").arg(top).arg(bottom)));
    else
        QVERIFY2(bottom > top, qPrintable(QString("%1 %2").arg(top).arg(bottom)));
}

void TestResources::programIcon()
{
    const QImage img(":/pic/pic/icon4.png");
    QVERIFY(!img.isNull());
    QCOMPARE(img.width(), img.height());
    QVERIFY(img.width() >= 64);
    QVERIFY(img.hasAlphaChannel());
    QVERIFY(!QIcon(":/pic/pic/icon4.png").isNull());
}

QTEST_MAIN(TestResources)
#include "tst_resources.moc"
