// How the window reads on any desktop: the built-in font, what a text needs to be drawn whole, the
// choice between the platform's font and the built-in one, every text of the form whole in the room
// its widget gives it under Fusion and under the Windows style's metrics, and every text readable on
// its background under a dark desktop palette, and the focus mark of every button plain on its face.
// CTest runs it with only DejaVu visible to fontconfig,
// as on a fresh Debian machine. Not covered: the fonts of real Windows and macOS machines; the Windows
// style here lends its metrics, not the fonts.
#include "darkdesktop.h"
#include "form/backup.h"
#include "form/formlook.h"
#include "images/embeddedimages.h"
#include "testsupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextEdit>

#include <algorithm>
#include <cmath>
#include <optional>

// The form asks for its pictures by name, as in the program.
static EmbeddedImagesRegistration embeddedImagesRegistration;

namespace {

// Their style options are protected; a pointer to the member is the lawful way to reach them.
struct PushButtonAccess : QPushButton
{
    using QPushButton::initStyleOption;
};
struct CheckBoxAccess : QCheckBox
{
    using QCheckBox::initStyleOption;
};

// The part of the widget in which its style draws its text.
QRect textRoomOf(const QWidget *widget)
{
    QStyleOptionButton option;
    if (auto *button = qobject_cast<const QPushButton *>(widget)) {
        const auto init = &PushButtonAccess::initStyleOption;
        (button->*init)(&option);
        return button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    }
    if (auto *box = qobject_cast<const QCheckBox *>(widget)) {
        const auto init = &CheckBoxAccess::initStyleOption;
        (box->*init)(&option);
        return box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
    }
    return qobject_cast<const QLabel *>(widget)->contentsRect();
}

QString shownText(const QWidget *widget)
{
    if (auto *button = qobject_cast<const QAbstractButton *>(widget))
        return button->text();
    if (auto *label = qobject_cast<const QLabel *>(widget))
        return label->text();
    if (auto *edit = qobject_cast<const QLineEdit *>(widget))
        return edit->text();
    return qobject_cast<const QTextEdit *>(widget)->toPlainText();
}

void setShownText(QWidget *widget, const QString &text)
{
    if (auto *button = qobject_cast<QAbstractButton *>(widget))
        button->setText(text);
    else if (auto *label = qobject_cast<QLabel *>(widget))
        label->setText(text);
    else if (auto *edit = qobject_cast<QLineEdit *>(widget))
        edit->setText(text);
    else
        qobject_cast<QTextEdit *>(widget)->setPlainText(text);
}

// Relative luminance and contrast ratio as the Web Content Accessibility Guidelines define them.
double luminance(QRgb colour)
{
    const auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(qRed(colour)) + 0.7152 * linear(qGreen(colour)) + 0.0722 * linear(qBlue(colour));
}

double contrast(QRgb a, QRgb b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct TextContrast
{
    int pixels = 0;
    double ratio = 1;
};

// The pixels a text changes, and the contrast its strokes reach against what is behind them: the
// contrast that the most distinct tenth of its pixels reach, so that the soft edges of the letters do
// not count against it and a stray pixel does not count for it.
TextContrast textContrast(const QImage &withText, const QImage &withoutText, const QRect &area)
{
    QList<double> ratios;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb drawn = withText.pixel(x, y);
            const QRgb behind = withoutText.pixel(x, y);
            if (drawn != behind)
                ratios << contrast(drawn, behind);
        }
    }
    if (ratios.isEmpty())
        return {};
    std::sort(ratios.begin(), ratios.end());
    return {int(ratios.size()), ratios.at(int(ratios.size() * 0.9))};
}

// Where a stretch of pixels that the focus mark changed lies on a line from a button's edge inwards,
// and the face on either side of it.
struct MarkCrossing
{
    QList<QRgb> marked;
    std::optional<QRgb> outside; // none when the mark reaches the edge
    QRgb inside = 0;
};

// Walks from `from` by `step`, `length` pixels: the first stretch that differs between the two
// pictures, if there is one with face after it.
std::optional<MarkCrossing> crossMark(const QImage &focused, const QImage &unfocused, QPoint from,
                                      QPoint step, int length)
{
    MarkCrossing crossing;
    QPoint at = from;
    int i = 0;
    for (; i < length && focused.pixel(at) == unfocused.pixel(at); ++i, at += step)
        crossing.outside = focused.pixel(at);
    for (; i < length && focused.pixel(at) != unfocused.pixel(at); ++i, at += step)
        crossing.marked << focused.pixel(at);
    if (crossing.marked.isEmpty() || i == length)
        return std::nullopt;
    crossing.inside = focused.pixel(at);
    return crossing;
}

// The most pixels in a row of the mark that stand out 3 : 1 from the face on both sides of it.
int strongWidth(const MarkCrossing &crossing)
{
    int longest = 0;
    int run = 0;
    for (const QRgb pixel : crossing.marked) {
        const bool strong = contrast(pixel, crossing.inside) >= 3.0 &&
                            (!crossing.outside || contrast(pixel, *crossing.outside) >= 3.0);
        run = strong ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

} // namespace

class tst_formlook : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void builtInFamilyComesFromTheProgramWithBothFaces();
    void shortfallLeavesRoomForAllTheInkAndAPixelToSpare_data();
    void shortfallLeavesRoomForAllTheInkAndAPixelToSpare();
    void textsThatDoNotFitAreNamed_data();
    void textsThatDoNotFitAreNamed();
    void formFontIsThePlatformsWhereAllFitsOtherwiseTheBuiltIn_data();
    void formFontIsThePlatformsWhereAllFitsOtherwiseTheBuiltIn();
    void textTableDescribesTheFormsWidgets();
    void everyTextFitsTheRoomItsWidgetGivesIt_data();
    void everyTextFitsTheRoomItsWidgetGivesIt();
    void formPaletteLeavesNoColourToTheDesktop();
    void everyTextStaysReadableUnderADarkDesktopPalette_data();
    void everyTextStaysReadableUnderADarkDesktopPalette();
    void focusMarkStandsOutFromTheButtonFace_data();
    void focusMarkStandsOutFromTheButtonFace();

private:
    // Sets the application up as the program does at start, under the style named.
    void startAs(const QString &styleName);

    testsupport::SettingsSandbox m_settings;
    QFont m_platformFont;
    QPalette m_platformPalette;
    QString m_platformStyle;
    QStringList m_systemFamilies;
};

void tst_formlook::initTestCase()
{
    m_platformFont = QApplication::font();
    m_platformPalette = QApplication::palette();
    m_platformStyle = QApplication::style()->name();
    // Before the program adds its own.
    m_systemFamilies = QFontDatabase::families();
}

void tst_formlook::cleanup()
{
    QApplication::setStyle(m_platformStyle);
    QApplication::setFont(m_platformFont);
    QApplication::setPalette(m_platformPalette);
    for (const char *className :
         {"QLabel", "QAbstractButton", "QPushButton", "QCheckBox", "QLineEdit", "QTextEdit"})
        QApplication::setPalette(m_platformPalette, className);
    testsupport::clearStore();
}

void tst_formlook::startAs(const QString &styleName)
{
    QVERIFY2(QApplication::setStyle(styleName), qPrintable("there is no style " + styleName));
    QApplication::setFont(m_platformFont);
    QApplication::setFont(
        formlook::chooseFormFont(m_platformFont, formlook::shippedFamily(), *QApplication::style()));
}

void tst_formlook::builtInFamilyComesFromTheProgramWithBothFaces()
{
    for (const char *file : {":/fonts/Carlito-Regular.ttf", ":/fonts/Carlito-Bold.ttf"})
        QVERIFY2(QFile::exists(QString::fromLatin1(file)), file);
    if (qEnvironmentVariableIsSet("FONTCONFIG_FILE"))
        QVERIFY2(!m_systemFamilies.contains(QStringLiteral("Carlito")),
                 "the system's Carlito is visible, so this run cannot tell the built-in one from it");

    const QString family = formlook::shippedFamily();
    QCOMPARE(family, QStringLiteral("Carlito"));
    QVERIFY(QFontDatabase::families().contains(family));
    const QStringList faces = QFontDatabase::styles(family);
    QVERIFY2(faces.contains("Regular") && faces.contains("Bold"), qPrintable(faces.join(", ")));
    QFont bold(family, 9);
    bold.setBold(true);
    QCOMPARE(QFontInfo(bold).family(), family);
    QVERIFY(QFontInfo(bold).bold());
    // Asked again, the same family, not a second copy.
    QCOMPARE(formlook::shippedFamily(), family);
    QCOMPARE(QFontDatabase::families().count(family), 1);
}

void tst_formlook::shortfallLeavesRoomForAllTheInkAndAPixelToSpare_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pointSize");
    QTest::addColumn<bool>("underline");
    QTest::addColumn<int>("alignment");
    QTest::addColumn<bool>("fitsSomewhere");

    const int left = Qt::AlignLeft;
    const int centred = Qt::AlignHCenter;
    for (const QString &family : {QStringLiteral("DejaVu Sans"), formlook::shippedFamily()}) {
        for (const formlook::FormText &t : formlook::formTexts()) {
            const bool button = t.holder == formlook::TextHolder::Button;
            QTest::addRow("%s, %s", qPrintable(family), qPrintable(t.text))
                << family << t.text << (t.pointSize ? t.pointSize : 9) << t.underline
                << (button ? centred : left) << true;
        }
        // A hook that reaches left of where the text starts is cut at the left of any room.
        QTest::addRow("%s, overhang at the left", qPrintable(family))
            << family << "jW/fy" << 12 << false << left << false;
        QTest::addRow("%s, overhang, centred", qPrintable(family))
            << family << "jW/fy" << 12 << false << centred << true;
        QTest::addRow("%s, trailing blanks underlined", qPrintable(family))
            << family << "Save   " << 12 << true << left << true;
        QTest::addRow("%s, centred and underlined", qPrintable(family))
            << family << "Enter the full network drive location below:" << 10 << true << centred << true;
    }
}

void tst_formlook::shortfallLeavesRoomForAllTheInkAndAPixelToSpare()
{
    QFETCH(QString, family);
    QFETCH(QString, text);
    QFETCH(int, pointSize);
    QFETCH(bool, underline);
    QFETCH(int, alignment);
    QFETCH(bool, fitsSomewhere);

    QFont font(family, pointSize);
    font.setBold(true);
    font.setUnderline(underline);
    QCOMPARE(QFontInfo(font).family(), family);
    const int height = int(std::ceil(QFontMetricsF(font).height()));
    const auto lacks = [&](int width, int h) {
        return formlook::shortfall(text, font, QSize(width, h), Qt::Alignment(alignment));
    };
    // The narrowest room the text fits.
    int width = 1;
    while (width < 1000 && !lacks(width, height).isNull())
        ++width;
    if (!fitsSomewhere) {
        QVERIFY2(width == 1000, qPrintable(QString::fromLatin1("fits %1 px wide").arg(width)));
        return;
    }
    QVERIFY2(width < 1000, "fits no room");
    QVERIFY2(lacks(width - 1, height).width() > 0, "a narrower room is not short");
    QVERIFY2(lacks(width, height - 1).height() > 0, "a lower room is not short");
    QCOMPARE(lacks(width + 50, height + 50), QSizeF(0, 0));

    // Drawn in that room as a label or a button draws it, in a picture with a margin all round where
    // ink outside the room would show.
    const int margin = 10;
    const QRect room(margin, margin, width, height);
    QImage picture(room.adjusted(-margin, -margin, margin, margin).size(), QImage::Format_RGB32);
    picture.fill(Qt::white);
    {
        QPainter painter(&picture);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(room, alignment | Qt::AlignVCenter, text);
    }
    QRect ink;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (picture.pixel(x, y) != qRgb(255, 255, 255))
                ink |= QRect(x, y, 1, 1);
        }
    }
    QVERIFY2(!ink.isEmpty(), "nothing was drawn");
    const QString where =
        QString::fromLatin1("ink from x %1 to %2, y %3 to %4; room from x %5 to %6, y %7 to %8")
            .arg(ink.left())
            .arg(ink.right())
            .arg(ink.top())
            .arg(ink.bottom())
            .arg(room.left())
            .arg(room.right())
            .arg(room.top())
            .arg(room.bottom());
    QVERIFY2(ink.left() >= room.left(), qPrintable("ink before the room: " + where));
    // The room's last column is the pixel to spare.
    QVERIFY2(ink.right() < room.right(), qPrintable("ink in the pixel to spare or beyond: " + where));
    QVERIFY2(ink.top() >= room.top() && ink.bottom() <= room.bottom(),
             qPrintable("ink above or below: " + where));
}

void tst_formlook::textsThatDoNotFitAreNamed_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<qreal>("pointSize");
    QTest::addColumn<QStringList>("misfits");

    const QString builtIn = formlook::shippedFamily();
    // The five texts that DejaVu Sans cuts on a fresh Debian machine.
    QTest::newRow("DejaVu Sans, 9 points") << "DejaVu Sans" << 9.0
                                           << QStringList{"Enter drive location.", "Host name", "Drive name",
                                                          "Enter the full network drive location below:",
                                                          "THIS COMPUTER IS A CLIENT ON A NETWORK"};
    QTest::newRow("built-in, 9 points") << builtIn << 9.0 << QStringList{};
    QTest::newRow("built-in, 10 points") << builtIn << 10.0 << QStringList{};
    // Too wide for their labels, and too high for the 16 pixels of the drive name label and the box.
    QTest::newRow("built-in, 11 points")
        << builtIn << 11.0
        << QStringList{"Host name", "Drive name", "THIS COMPUTER IS A CLIENT ON A NETWORK"};
}

void tst_formlook::textsThatDoNotFitAreNamed()
{
    QFETCH(QString, family);
    QFETCH(qreal, pointSize);
    QFETCH(QStringList, misfits);

    QFont font(family);
    font.setPointSizeF(pointSize);
    QCOMPARE(QFontInfo(font).family(), family);
    QCOMPARE(formlook::textsThatDoNotFit(font, *QApplication::style()), misfits);
}

void tst_formlook::formFontIsThePlatformsWhereAllFitsOtherwiseTheBuiltIn_data()
{
    QTest::addColumn<QFont>("platform");
    QTest::addColumn<QString>("fallback");
    QTest::addColumn<QString>("family");
    QTest::addColumn<qreal>("pointSize"); // 0: the largest size below the platform's at which all fits

    const QString builtIn = formlook::shippedFamily();
    const auto font = [](const QString &family, qreal pointSize) {
        QFont f(family);
        f.setPointSizeF(pointSize);
        return f;
    };
    QFont pixels(QStringLiteral("DejaVu Sans"));
    pixels.setPixelSize(16);

    // The built-in family stands in for a platform font in which everything fits, DejaVu Sans for
    // one that cuts texts.
    QTest::newRow("a platform font that fits is kept") << font(builtIn, 9) << "DejaVu Sans" << builtIn << 9.0;
    QTest::newRow("a cutting font gives way, its size kept")
        << font("DejaVu Sans", 9) << builtIn << builtIn << 9.0;
    QTest::newRow("at 10 points as well") << font("DejaVu Sans", 10) << builtIn << builtIn << 10.0;
    QTest::newRow("at 11 points the form's own size shrinks")
        << font("DejaVu Sans", 11) << builtIn << builtIn << 0.0;
    QTest::newRow("a size in pixels shrinks too") << pixels << builtIn << builtIn << 0.0;
    QTest::newRow("without a fallback the platform's stays") << font("DejaVu Sans", 9) << ""
                                                             << "DejaVu Sans" << 9.0;
}

void tst_formlook::formFontIsThePlatformsWhereAllFitsOtherwiseTheBuiltIn()
{
    QFETCH(QFont, platform);
    QFETCH(QString, fallback);
    QFETCH(QString, family);
    QFETCH(qreal, pointSize);

    const QStyle &style = *QApplication::style();
    const QFont chosen = formlook::chooseFormFont(platform, fallback, style);
    qInfo("%s at %g pt (%g px)", qPrintable(QFontInfo(chosen).family()), chosen.pointSizeF(),
          QFontInfo(chosen).pixelSize() * 1.0);
    QCOMPARE(QFontInfo(chosen).family(), family);
    if (fallback.isEmpty())
        return;
    QVERIFY2(formlook::textsThatDoNotFit(chosen, style).isEmpty(),
             qPrintable("cut in the chosen font: " + formlook::textsThatDoNotFit(chosen, style).join(", ")));
    if (pointSize > 0) {
        QCOMPARE(chosen.pointSizeF(), pointSize);
        return;
    }
    const qreal platformSize = QFontInfo(platform).pointSizeF();
    QVERIFY2(chosen.pointSizeF() < platformSize, qPrintable(QString::number(chosen.pointSizeF())));
    QFont larger = chosen;
    larger.setPointSizeF(chosen.pointSizeF() + 0.5);
    QVERIFY2(!formlook::textsThatDoNotFit(larger, style).isEmpty(),
             "the form's size shrank further than it had to");
}

void tst_formlook::textTableDescribesTheFormsWidgets()
{
    backup form;
    const QList<formlook::FormText> texts = formlook::formTexts();
    QStringList described;
    for (const formlook::FormText &t : texts) {
        auto *widget = form.findChild<QWidget *>(t.objectName);
        QVERIFY2(widget, qPrintable(t.objectName));
        described << t.objectName;
        QCOMPARE(shownText(widget), t.text);
        QCOMPARE(widget->geometry(), t.geometry);
        const char *className = t.holder == formlook::TextHolder::Label      ? "QLabel"
                                : t.holder == formlook::TextHolder::CheckBox ? "QCheckBox"
                                                                             : "QPushButton";
        QCOMPARE(widget->metaObject()->className(), className);
        const QFont expected = formlook::textFont(form.font(), t);
        QCOMPARE(widget->font().family(), expected.family());
        QCOMPARE(widget->font().pointSizeF(), expected.pointSizeF());
        QCOMPARE(widget->font().bold(), expected.bold());
        QCOMPARE(widget->font().underline(), expected.underline());
    }
    // No text of the form is left out.
    for (QWidget *widget : form.findChildren<QWidget *>()) {
        if (qobject_cast<QLabel *>(widget) || qobject_cast<QAbstractButton *>(widget))
            QVERIFY2(described.contains(widget->objectName()), qPrintable(widget->objectName()));
    }
}

void tst_formlook::everyTextFitsTheRoomItsWidgetGivesIt_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<QString>("objectName");
    for (const char *style : {"Fusion", "Windows"}) {
        for (const formlook::FormText &t : formlook::formTexts())
            QTest::addRow("%s, %s", style, qPrintable(t.objectName)) << style << t.objectName;
    }
}

void tst_formlook::everyTextFitsTheRoomItsWidgetGivesIt()
{
    QFETCH(QString, style);
    QFETCH(QString, objectName);
    startAs(style);
    if (QTest::currentTestFailed())
        return;

    backup form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto *widget = form.findChild<QWidget *>(objectName);
    QVERIFY(widget);
    // The buttons' own style draws their faces and lends the rest to the application's.
    const QStyle *drawnBy = widget->style();
    if (auto *proxy = qobject_cast<const QProxyStyle *>(drawnBy))
        drawnBy = proxy->baseStyle();
    QCOMPARE(drawnBy->name().toLower(), style.toLower());

    const QString text = shownText(widget);
    const QFont font = widget->font();
    const QRect room = textRoomOf(widget);
    Qt::Alignment alignment = Qt::AlignLeft;
    if (auto *label = qobject_cast<QLabel *>(widget))
        alignment = label->alignment();
    else if (qobject_cast<QPushButton *>(widget))
        alignment = Qt::AlignHCenter;
    const QSizeF missing = formlook::shortfall(text, font, room.size(), alignment);
    const QFontMetricsF metrics(font);
    const QString report =
        QString::fromLatin1("\"%1\" in %2 %3 pt%4, %5 px wide with its ink, %6 px high, in a "
                            "%7 that gives it %8 x %9 px: %10 px short across, %11 down")
            .arg(text, QFontInfo(font).family())
            .arg(font.pointSizeF())
            .arg(font.bold() ? " bold" : "")
            .arg(std::max(metrics.horizontalAdvance(text), metrics.tightBoundingRect(text).right()), 0, 'f',
                 1)
            .arg(metrics.height(), 0, 'f', 1)
            .arg(QString::fromLatin1(widget->metaObject()->className()))
            .arg(room.width())
            .arg(room.height())
            .arg(missing.width())
            .arg(missing.height(), 0, 'f', 1);
    qInfo("%s", qPrintable(report));
    QVERIFY2(missing.isNull(), qPrintable(report));
}

void tst_formlook::formPaletteLeavesNoColourToTheDesktop()
{
    const QPalette palette = formlook::formPalette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            if (role == QPalette::NoRole)
                continue;
            QVERIFY2(
                palette.isBrushSet(group, QPalette::ColorRole(role)),
                qPrintable(
                    QString::fromLatin1("role %1 of group %2 is left to the desktop").arg(role).arg(group)));
        }
    }
}

void tst_formlook::everyTextStaysReadableUnderADarkDesktopPalette_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<bool>("networkMode");
    for (const char *style : {"Fusion", "Windows"}) {
        QTest::addRow("%s, local mode", style) << style << false;
        QTest::addRow("%s, network mode", style) << style << true;
    }
}

void tst_formlook::everyTextStaysReadableUnderADarkDesktopPalette()
{
    QFETCH(QString, style);
    QFETCH(bool, networkMode);
    testsupport::writeStore({"E", "fileserver", "backups", networkMode});
    startAs(style);
    if (QTest::currentTestFailed())
        return;
    testsupport::useDarkDesktopPalette();

    backup form;
    form.textEdit1->setPlainText(QStringLiteral("The Backup Utility has completed the requested operation."));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // A blinking text cursor would change between the pictures.
    if (QWidget *focused = QApplication::focusWidget())
        focused->clearFocus();

    QList<QWidget *> texts;
    for (QWidget *widget : form.findChildren<QWidget *>()) {
        if (qobject_cast<QLabel *>(widget) || qobject_cast<QAbstractButton *>(widget) ||
            qobject_cast<QLineEdit *>(widget) || qobject_cast<QTextEdit *>(widget))
            texts << widget;
    }
    QCOMPARE(texts.size(), 15);

    const QImage withText = form.grab().toImage();
    QHash<QWidget *, QString> kept;
    for (QWidget *widget : texts) {
        kept.insert(widget, shownText(widget));
        setShownText(widget, QString());
    }
    const QImage withoutText = form.grab().toImage();
    for (QWidget *widget : texts)
        setShownText(widget, kept.value(widget));

    QStringList faults;
    for (QWidget *widget : texts) {
        const TextContrast measured = textContrast(withText, withoutText, widget->geometry());
        // Red as it has always been, Quit can reach no more than 4 : 1 even on white; it is held to
        // the 3 : 1 asked of large text and of the parts of a control.
        const double asked = widget == form.quitButton ? 3.0 : 4.5;
        const QString what = QString::fromLatin1("\"%1\" (%2%3)")
                                 .arg(kept.value(widget), widget->objectName(),
                                      widget->isEnabled() ? QString() : QStringLiteral(", disabled"));
        qInfo("%s: %.2f : 1 over %d pixels", qPrintable(what), measured.ratio, measured.pixels);
        if (measured.pixels < 20)
            faults << what + " is not drawn";
        else if (measured.ratio < asked)
            faults << QString::fromLatin1("%1 stands out only %2 : 1 from its background, not %3 : 1")
                          .arg(what)
                          .arg(measured.ratio, 0, 'f', 2)
                          .arg(asked);
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join("\n")));
    QCOMPARE(form.quitButton->palette().color(QPalette::ButtonText), QColor(255, 0, 0));
}

void tst_formlook::focusMarkStandsOutFromTheButtonFace_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<bool>("networkMode");
    QTest::addColumn<QString>("button");
    // Only an enabled button takes the focus.
    const QStringList local{"quitButton", "restoreButton", "backupButton", "saveButton"};
    const QStringList network{"quitButton", "backupButton", "netsaveButton", "pushButton6"};
    for (const char *style : {"Fusion", "Windows"}) {
        for (const QString &button : local)
            QTest::addRow("%s, local, %s", style, qPrintable(button)) << style << false << button;
        for (const QString &button : network)
            QTest::addRow("%s, network, %s", style, qPrintable(button)) << style << true << button;
    }
}

void tst_formlook::focusMarkStandsOutFromTheButtonFace()
{
    QFETCH(QString, style);
    QFETCH(bool, networkMode);
    QFETCH(QString, button);
    testsupport::writeStore({"E", "fileserver", "backups", networkMode});
    startAs(style);
    if (QTest::currentTestFailed())
        return;

    backup form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    auto *pushButton = form.findChild<QPushButton *>(button);
    QVERIFY(pushButton && pushButton->isEnabled());
    form.textEdit1->setFocus();
    const QImage unfocused = pushButton->grab().toImage();
    pushButton->setFocus();
    QVERIFY(pushButton->hasFocus());
    const QImage focused = pushButton->grab().toImage();
    QCOMPARE(focused.size(), unfocused.size());

    // Crossed from each side inwards, at a quarter, half and three quarters of its length, the mark
    // is at least two pixels thick that stand out 3 : 1 from the face beside them, as asked of the
    // parts of a control; the text in the middle is never reached.
    const int w = focused.width();
    const int h = focused.height();
    struct Line
    {
        const char *side;
        QPoint from;
        QPoint step;
        int length;
    };
    QList<Line> lines;
    for (const double at : {0.25, 0.5, 0.75}) {
        const int x = int(w * at);
        const int y = int(h * at);
        lines << Line{"top", {x, 0}, {0, 1}, h / 2} << Line{"bottom", {x, h - 1}, {0, -1}, h / 2}
              << Line{"left", {0, y}, {1, 0}, w / 2} << Line{"right", {w - 1, y}, {-1, 0}, w / 2};
    }
    QStringList faults;
    for (const Line &line : lines) {
        const QString where =
            QString::fromLatin1("%1 side at (%2, %3)").arg(line.side).arg(line.from.x()).arg(line.from.y());
        const std::optional<MarkCrossing> crossing =
            crossMark(focused, unfocused, line.from, line.step, line.length);
        if (!crossing) {
            faults << where + ": no focus mark";
            continue;
        }
        if (strongWidth(*crossing) < 2) {
            QStringList ratios;
            for (const QRgb pixel : crossing->marked)
                ratios << QString::number(contrast(pixel, crossing->inside), 'f', 2);
            faults << QString::fromLatin1(
                          "%1: the mark is %2 px thick, standing out %3 : 1 from the face inside it")
                          .arg(where)
                          .arg(crossing->marked.size())
                          .arg(ratios.join(", "));
        }
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join("\n")));
}

QTEST_MAIN(tst_formlook)
#include "tst_formlook.moc"
