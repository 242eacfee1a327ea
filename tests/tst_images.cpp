// The pictures built into the program: the generated table against its catalogue, the colour table
// of the button face, exact lookup by name, decoding once, registration, and the form wearing them.
#include "form/backup.h"
#include "images/embeddedimages.h"
#include "testsupport.h"

#include <QApplication>
#include <QPushButton>
#include <QSet>
#include <QtEndian>

// Registered before main runs, as the program does.
static EmbeddedImagesRegistration embeddedImagesRegistration;

namespace {

const EmbeddedImage *record(const QString &name)
{
    for (const EmbeddedImage *r = embeddedImages; r->compressedData; ++r) {
        if (QString::fromUtf8(r->name) == name)
            return r;
    }
    return nullptr;
}

} // namespace

class tst_images : public QObject
{
    Q_OBJECT

private slots:

    void tableHoldsTheCatalogueInOrder();
    void eachPictureMatchesItsCatalogueRow_data();
    void eachPictureMatchesItsCatalogueRow();
    void iconHasATransparentSurroundAndSoftEdges();
    void buttonFaceColourTableKeepsItsInvariants();
    void lookupMatchesNamesExactly_data();
    void lookupMatchesNamesExactly();
    void nullNameIsNotSearchedButAnEmptyOneIs();
    void tableWithOnlyTheTerminatorFindsNothing();
    void eachNameIsDecodedOnce();
    void registrationAndCleanUpCanBeRepeated();
    void formShowsItsBackgroundIconButtonFacesAndRedQuit();
    void formDrawsAtTheScaleFactorWithItsPicturesWhole();

private:
    testsupport::SettingsSandbox m_settings;
};

void tst_images::tableHoldsTheCatalogueInOrder()
{
    QStringList names;
    const EmbeddedImage *r = embeddedImages;
    for (; r->compressedData; ++r)
        names << QString::fromUtf8(r->name);
    QCOMPARE(names,
             (QStringList{"background1.png", "smallbutton.png", "quonhead1.png", "squarewhitelg.png"}));
    QCOMPARE(r->width, 0);
    QCOMPARE(r->compressedSize, 0);
    QVERIFY(!r->colorTable && !r->name);
}

void tst_images::eachPictureMatchesItsCatalogueRow_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("depth");
    QTest::addColumn<int>("colours");
    QTest::addColumn<bool>("alpha");
    QTest::addColumn<int>("bytes");

    QTest::newRow("background") << "background1.png" << QSize(800, 600) << 32 << 0 << false << 1920000;
    QTest::newRow("small button") << "smallbutton.png" << QSize(110, 31) << 32 << 0 << false << 13640;
    QTest::newRow("icon") << "quonhead1.png" << QSize(48, 48) << 32 << 0 << true << 9216;
    QTest::newRow("button face") << "squarewhitelg.png" << QSize(90, 35) << 8 << 256 << false << 3220;
}

void tst_images::eachPictureMatchesItsCatalogueRow()
{
    QFETCH(QString, name);
    QFETCH(QSize, size);
    QFETCH(int, depth);
    QFETCH(int, colours);
    QFETCH(bool, alpha);
    QFETCH(int, bytes);

    const EmbeddedImage *r = record(name);
    QVERIFY(r);
    QCOMPARE(QSize(r->width, r->height), size);
    QCOMPARE(r->depth, depth);
    QCOMPARE(r->numColors, colours);
    QCOMPARE(r->colorTable != nullptr, colours > 0);
    QCOMPARE(r->hasAlpha, alpha);

    // A big-endian length, then one zlib stream that ends exactly at the end of the block.
    QCOMPARE(qFromBigEndian<quint32>(r->compressedData), quint32(bytes));
    QCOMPARE(r->compressedData[4] & 0x0F, 8); // deflate
    const QByteArray pixels = qUncompress(r->compressedData, r->compressedSize);
    QCOMPARE(pixels.size(), bytes);
    QCOMPARE(qsizetype(bytes), qsizetype(r->height) * ((r->width * r->depth + 31) / 32 * 4));

    const QImage image = findEmbeddedImage(name);
    QCOMPARE(image.size(), size);
    QCOMPARE(image.depth(), depth);
    QCOMPARE(image.hasAlphaChannel(), alpha);
    if (!alpha && depth == 32) {
        for (int i = 0; i < bytes; i += 4)
            QCOMPARE(uchar(pixels[i + 3]), uchar(255));
    }
    // Served through the image source too, whether or not the form ever asks for it.
    QCOMPARE(embeddedPixmap(name).size(), size);
}

void tst_images::iconHasATransparentSurroundAndSoftEdges()
{
    const QImage icon = findEmbeddedImage("quonhead1.png");
    int transparent = 0;
    int opaque = 0;
    for (int y = 0; y < icon.height(); ++y) {
        for (int x = 0; x < icon.width(); ++x) {
            const int a = qAlpha(icon.pixel(x, y));
            transparent += a == 0;
            opaque += a == 255;
        }
    }
    const double all = icon.width() * icon.height();
    QVERIFY2(transparent / all > 0.3 && transparent / all < 0.5,
             qPrintable(QString::number(transparent / all)));
    QVERIFY2(opaque / all > 0.3 && opaque / all < 0.5, qPrintable(QString::number(opaque / all)));
    QVERIFY((all - transparent - opaque) / all > 0.1);
    QCOMPARE(qAlpha(icon.pixel(0, 47)), 0);
    // The face is warm: more red than blue at its centre.
    const QRgb face = icon.pixel(24, 30);
    QCOMPARE(qAlpha(face), 255);
    QVERIFY(qRed(face) > qBlue(face) + 80);

    // A fully transparent pixel is stored as an all-zero word.
    const EmbeddedImage *r = record("quonhead1.png");
    const QByteArray pixels = qUncompress(r->compressedData, r->compressedSize);
    for (int i = 0; i < pixels.size(); i += 4) {
        if (pixels[i + 3] == 0)
            QCOMPARE(qFromLittleEndian<quint32>(pixels.constData() + i), 0u);
    }
}

void tst_images::buttonFaceColourTableKeepsItsInvariants()
{
    const EmbeddedImage *r = record("squarewhitelg.png");
    QVERIFY(r);
    QSet<QRgb> distinct;
    for (int i = 0; i < 256; ++i) {
        const QRgb c = r->colorTable[i];
        QCOMPARE(qAlpha(c), 255);
        if (i > 202) {
            QCOMPARE(c, qRgb(0, 0, 0));
            continue;
        }
        distinct.insert(c);
        if (i > 0)
            QVERIFY2(qRed(c) <= qRed(r->colorTable[i - 1]), "red must never rise");
        QVERIFY2(qRed(c) <= qGreen(c) && qRed(c) <= qBlue(c), "red is the lowest channel of every grey");
    }
    QCOMPARE(distinct.size(), 203);
    QCOMPARE(r->colorTable[0], qRgb(255, 255, 255));
    QCOMPARE(r->colorTable[202], qRgb(70, 70, 70));

    const QByteArray pixels = qUncompress(r->compressedData, r->compressedSize);
    for (int y = 0; y < r->height; ++y) {
        const QByteArray line = pixels.mid(y * 92, 92);
        for (int x = 0; x < 90; ++x)
            QVERIFY2(uchar(line[x]) <= 202, "a pixel uses an unused colour");
        QCOMPARE(line.mid(90), QByteArray(2, '\0'));
    }
    // The padding never shows: the decoded picture is exactly 90 wide.
    QCOMPARE(findEmbeddedImage("squarewhitelg.png").width(), 90);
}

void tst_images::lookupMatchesNamesExactly_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("found");

    QTest::newRow("exact") << "squarewhitelg.png" << true;
    QTest::newRow("letter case") << "Background1.png" << false;
    QTest::newRow("all capitals") << "QUONHEAD1.PNG" << false;
    QTest::newRow("leading blank") << " smallbutton.png" << false;
    QTest::newRow("trailing blank") << "smallbutton.png " << false;
    QTest::newRow("without extension") << "background1" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("unknown") << "missing.png" << false;
}

void tst_images::lookupMatchesNamesExactly()
{
    QFETCH(QString, name);
    QFETCH(bool, found);
    QCOMPARE(!findEmbeddedImage(name).isNull(), found);
    BackupImageFactory factory;
    QCOMPARE(!factory.data(name).isNull(), found);
    QCOMPARE(!embeddedPixmap(name).isNull(), found);
}

void tst_images::nullNameIsNotSearchedButAnEmptyOneIs()
{
    // A table with a picture under the empty name shows whether a name was looked up at all.
    const EmbeddedImage *face = record("squarewhitelg.png");
    EmbeddedImage table[] = {*face, {0, 0, 0, nullptr, 0, 0, nullptr, false, nullptr}};
    table[0].name = "";
    BackupImageFactory factory(table);
    QVERIFY(factory.data(QString()).isNull());
    QCOMPARE(factory.data(QStringLiteral("")).size(), QSize(90, 35));
}

void tst_images::tableWithOnlyTheTerminatorFindsNothing()
{
    const EmbeddedImage empty[] = {{0, 0, 0, nullptr, 0, 0, nullptr, false, nullptr}};
    for (const char *name : {"background1.png", "", "x"})
        QVERIFY(findEmbeddedImage(empty, QString::fromLatin1(name)).isNull());
    QVERIFY(BackupImageFactory(empty).data("background1.png").isNull());
}

void tst_images::eachNameIsDecodedOnce()
{
    BackupImageFactory factory;
    const QImage first = factory.data("background1.png");
    const QImage second = factory.data("background1.png");
    QVERIFY(!first.isNull());
    QCOMPARE(second.cacheKey(), first.cacheKey());
    // A decoding of its own gives other pixels in memory, equal in value.
    const QImage fresh = findEmbeddedImage("background1.png");
    QVERIFY(fresh.cacheKey() != first.cacheKey());
    QCOMPARE(fresh, first);
}

void tst_images::registrationAndCleanUpCanBeRepeated()
{
    QVERIFY2(embeddedImageFactory, "the image source is registered before main runs");
    BackupImageFactory *registered = embeddedImageFactory;
    initEmbeddedImages();
    QCOMPARE(embeddedImageFactory, registered);

    cleanupEmbeddedImages();
    QVERIFY(!embeddedImageFactory);
    QVERIFY(embeddedPixmap("background1.png").isNull());
    cleanupEmbeddedImages();
    QVERIFY(!embeddedImageFactory);

    initEmbeddedImages();
    QVERIFY(embeddedImageFactory);
    QVERIFY(!embeddedPixmap("background1.png").isNull());
}

void tst_images::formShowsItsBackgroundIconButtonFacesAndRedQuit()
{
    backup form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QImage shot = form.grab().toImage();
    const QImage background = findEmbeddedImage("background1.png");

    // Where no widget covers the form, between the panel and the check box, and beside a label.
    for (const QPoint &p : {QPoint(160, 306), QPoint(300, 350), QPoint(2, 420)})
        QCOMPARE(QColor(shot.pixel(p)), QColor(background.pixel(p)));

    const QImage icon = findEmbeddedImage("quonhead1.png");
    const auto premultiplied = QImage::Format_ARGB32_Premultiplied; // as pixmaps hold it
    QCOMPARE(form.windowIcon().pixmap(icon.size()).toImage().convertToFormat(premultiplied),
             icon.convertToFormat(premultiplied));

    const QImage face = findEmbeddedImage("squarewhitelg.png");
    for (QPushButton *button : form.findChildren<QPushButton *>()) {
        const QRect r = button->geometry();
        // Inside the face, clear of the text: the picture's own light grey, not a style's black.
        const QColor near(shot.pixel(r.left() + 5, r.top() + 5));
        QVERIFY2(near.lightness() > 150, qPrintable(button->objectName() + " shows a dark face"));
        if (button->isEnabled() && r.width() == face.width())
            QCOMPARE(near, QColor(face.pixel(5, 5)));
        int red = 0;
        for (int y = r.top(); y <= r.bottom(); ++y) {
            for (int x = r.left(); x <= r.right(); ++x) {
                const QColor c(shot.pixel(x, y));
                red += c.red() > 180 && c.green() < 90 && c.blue() < 90;
            }
        }
        QVERIFY2((red > 20) == (button == form.quitButton), qPrintable(button->objectName()));
    }
}

void tst_images::formDrawsAtTheScaleFactorWithItsPicturesWhole()
{
    // CTest runs this once more at QT_SCALE_FACTOR=2, as on a high-density screen.
    const qreal factor =
        qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble() : 1;
    const auto device = [factor](int logical) { return int(logical * factor); };
    backup form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.devicePixelRatioF(), factor);
    // The focus frame would cross the faces.
    if (QWidget *focused = QApplication::focusWidget())
        focused->clearFocus();
    const QImage shot = form.grab().toImage();
    QCOMPARE(shot.size(), QSize(device(320), device(547)));

    // Where no widget covers the form, every device pixel of a form pixel shows that pixel of the
    // background picture, give or take the rounding of an enlargement.
    const QImage background = findEmbeddedImage("background1.png");
    const auto near = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) <= 2 && std::abs(qGreen(a) - qGreen(b)) <= 2 &&
               std::abs(qBlue(a) - qBlue(b)) <= 2;
    };
    for (const QPoint &p : {QPoint(160, 306), QPoint(300, 350), QPoint(2, 420), QPoint(318, 545)}) {
        for (int dy = 0; dy < device(1); ++dy) {
            for (int dx = 0; dx < device(1); ++dx) {
                const QPoint d(device(p.x()) + dx, device(p.y()) + dy);
                QVERIFY2(near(shot.pixel(d), background.pixel(p)),
                         qPrintable(QString::fromLatin1("device pixel %1,%2 is %3, the picture's %4,%5 is %6")
                                        .arg(d.x())
                                        .arg(d.y())
                                        .arg(QColor(shot.pixel(d)).name(), QString::number(p.x()),
                                             QString::number(p.y()), QColor(background.pixel(p)).name())));
            }
        }
    }

    // Each face is the whole picture stretched over the whole button: its dark frame in the four
    // corners, and inside, clear of the text, the picture's own pixels, as far as smoothing the
    // enlargement allows.
    const QImage face = findEmbeddedImage("squarewhitelg.png");
    for (QPushButton *button : form.findChildren<QPushButton *>()) {
        if (!button->isEnabled() || button->width() != face.width())
            continue;
        const QRect r = button->geometry();
        const QRect d(device(r.x()), device(r.y()), device(r.width()), device(r.height()));
        for (const QPoint &corner : {d.topLeft(), d.topRight(), d.bottomLeft(), d.bottomRight()}) {
            QVERIFY2(QColor(shot.pixel(corner)).lightness() < 160,
                     qPrintable(QString::fromLatin1("%1 has no frame at device pixel %2,%3")
                                    .arg(button->objectName())
                                    .arg(corner.x())
                                    .arg(corner.y())));
        }
        double difference = 0;
        int compared = 0;
        for (int y : {4, 5, 6, 27, 28, 29}) {
            for (int x = 5; x < face.width() - 5; ++x) {
                const QColor drawn(
                    shot.pixel(device(r.x() + x) + device(1) / 2, device(r.y() + y) + device(1) / 2));
                const QColor own(face.pixel(x, y));
                difference += std::abs(drawn.red() - own.red()) + std::abs(drawn.green() - own.green()) +
                              std::abs(drawn.blue() - own.blue());
                compared += 3;
            }
        }
        QVERIFY2(difference / compared < 4,
                 qPrintable(QString::fromLatin1("%1's face differs from its picture by %2 levels on average")
                                .arg(button->objectName())
                                .arg(difference / compared)));
    }

    // The text grows with the rest: Quit's red letters span its font's width, in device pixels.
    const QRect quit = form.quitButton->geometry();
    int first = shot.width();
    int last = -1;
    for (int y = device(quit.top()); y < device(quit.bottom() + 1); ++y) {
        for (int x = device(quit.left()); x < device(quit.right() + 1); ++x) {
            const QColor c(shot.pixel(x, y));
            if (c.red() - c.green() > 60 && c.red() - c.blue() > 60) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
        }
    }
    const qreal inkWidth = QFontMetricsF(form.quitButton->font()).tightBoundingRect("Quit").width() * factor;
    QVERIFY2(std::abs((last - first + 1) - inkWidth) <= 2 * factor,
             qPrintable(QString::fromLatin1("Quit spans %1 device pixels, its font %2")
                            .arg(last - first + 1)
                            .arg(inkWidth)));
}

QTEST_MAIN(tst_images)
#include "tst_images.moc"
