#include "form/formlook.h"

#include "settings/program.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QStyle>
#include <QStyleOptionButton>

#include <cmath>

namespace formlook {

namespace {
QString translated(const char *text)
{
    return QCoreApplication::translate("backup", text);
}
} // namespace

QString formTitle()
{
    return translated(program::title);
}

QList<FormText> formTexts()
{
    const auto tr = translated;
    using H = TextHolder;
    // clang-format off
    return {
        {QStringLiteral("quitButton"),    tr("Quit"),    H::Button, {225, 505, 90, 35}, 12, false},
        {QStringLiteral("restoreButton"), tr("Restore"), H::Button, {115, 505, 90, 35}, 12, false},
        {QStringLiteral("backupButton"),  tr("Backup"),  H::Button, {5, 505, 90, 35}, 12, false},
        {QStringLiteral("textLabel3"),    tr("Enter drive location."), H::Label, {0, 470, 140, 21}, 10, false},
        {QStringLiteral("saveButton"),    tr("Save"),    H::Button, {225, 455, 90, 35}, 12, false},
        {QStringLiteral("netsaveButton"), tr("Save"),    H::Button, {225, 365, 90, 35}, 12, false},
        {QStringLiteral("textLabel1_2"),  tr("Host name"),  H::Label, {10, 350, 62, 20}, 0, false},
        {QStringLiteral("textLabel2"),    tr("Drive name"), H::Label, {150, 350, 71, 16}, 0, false},
        {QStringLiteral("textLabel1"),    tr("Enter the full network drive location below:"), H::Label, {15, 330, 295, 20}, 10, true},
        {QStringLiteral("netcheckBox"),   tr("THIS COMPUTER IS A CLIENT ON A NETWORK"), H::CheckBox, {5, 310, 305, 16}, 0, false},
        {QStringLiteral("pushButton6"),   tr("Reset"),   H::Button, {224, 403, 92, 35}, 12, false},
    };
    // clang-format on
}

FormText formText(const QString &objectName)
{
    for (const FormText &text : formTexts()) {
        if (text.objectName == objectName)
            return text;
    }
    Q_ASSERT_X(false, "formText", "no such widget in the table");
    return {};
}

QFont textFont(const QFont &formFont, int pointSize, bool underline)
{
    QFont font = formFont;
    if (pointSize > 0)
        font.setPointSize(pointSize);
    font.setBold(true);
    if (underline)
        font.setUnderline(true);
    return font;
}

QFont textFont(const QFont &formFont, const FormText &text)
{
    return textFont(formFont, text.pointSize, text.underline);
}

QRect textRoom(const FormText &text, const QFont &font, const QStyle &style)
{
    QStyleOptionButton option;
    option.rect = QRect(QPoint(0, 0), text.geometry.size());
    option.text = text.text;
    option.fontMetrics = QFontMetrics(font);
    option.state = QStyle::State_Enabled;
    switch (text.holder) {
    case TextHolder::Label:
        // Without a frame, margin or indent, a label's text has the whole widget.
        return option.rect;
    case TextHolder::CheckBox:
        return style.subElementRect(QStyle::SE_CheckBoxContents, &option);
    case TextHolder::Button:
        option.features = QStyleOptionButton::AutoDefaultButton | QStyleOptionButton::DefaultButton;
        return style.subElementRect(QStyle::SE_PushButtonContents, &option);
    }
    return option.rect;
}

QSizeF shortfall(const QString &text, const QFont &font, const QSize &room, Qt::Alignment alignment)
{
    const QFontMetricsF metrics(font);
    const qreal advance = metrics.horizontalAdvance(text);
    const QRectF ink = metrics.tightBoundingRect(text);
    const qreal start = alignment & Qt::AlignHCenter ? (room.width() - advance) / 2 : 0;
    // Ink may reach before the start or past the advance where a glyph overhangs; an underline runs
    // along the advance.
    const qreal first = start + qMin<qreal>(0, ink.left());
    const qreal last = start + qMax(advance, ink.right());
    const qreal before = qMax<qreal>(0, -std::floor(first));
    const qreal after = qMax<qreal>(0, std::ceil(last) + 1 - room.width());
    return {before + after, qMax<qreal>(0, metrics.height() - room.height())};
}

QStringList textsThatDoNotFit(const QFont &formFont, const QStyle &style)
{
    QStringList misfits;
    for (const FormText &text : formTexts()) {
        const QFont font = textFont(formFont, text);
        const Qt::Alignment alignment = text.holder == TextHolder::Button ? Qt::AlignHCenter : Qt::AlignLeft;
        if (!shortfall(text.text, font, textRoom(text, font, style).size(), alignment).isNull())
            misfits << text.text;
    }
    misfits.removeDuplicates();
    return misfits;
}

QString shippedFamily()
{
    static const QString family = [] {
        QString name;
        for (const char *file : {":/fonts/Carlito-Regular.ttf", ":/fonts/Carlito-Bold.ttf"}) {
            const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(file));
            const QStringList families = QFontDatabase::applicationFontFamilies(id);
            // Without both faces, bold would be smeared out of the regular one.
            if (families.isEmpty())
                return QString();
            name = families.first();
        }
        return name;
    }();
    return family;
}

QFont chooseFormFont(const QFont &platformFont, const QString &fallbackFamily, const QStyle &style)
{
    if (fallbackFamily.isEmpty() || textsThatDoNotFit(platformFont, style).isEmpty())
        return platformFont;

    QFont font = platformFont;
    font.setFamily(fallbackFamily);
    // A face named by the platform (its "Regular", say) would overrule bold.
    font.setStyleName(QString());
    const qreal platformSize =
        platformFont.pointSizeF() > 0 ? platformFont.pointSizeF() : QFontInfo(platformFont).pointSizeF();
    // Where the desktop's font is larger than the form was drawn for, the texts of the form's own
    // size shrink until they fit; the texts with sizes of their own keep them.
    const qreal smallest = 6;
    for (qreal size = platformSize; size > smallest; size -= 0.5) {
        font.setPointSizeF(size);
        if (textsThatDoNotFit(font, style).isEmpty())
            return font;
    }
    font.setPointSizeF(smallest);
    return font;
}

QPalette formPalette()
{
    const QColor face(239, 239, 239);
    const QColor ink(Qt::black);
    // Dimmer than enabled text, yet readable on the washed-out face of a disabled button.
    const QColor dimmed(112, 112, 112);
    struct Role
    {
        QPalette::ColorRole role;
        QColor normal;
        QColor disabled;
    };
    const Role roles[] = {
        {QPalette::Window, face, face},
        {QPalette::WindowText, ink, dimmed},
        {QPalette::Base, Qt::white, face},
        {QPalette::AlternateBase, QColor(247, 247, 247), face},
        {QPalette::Text, ink, dimmed},
        {QPalette::PlaceholderText, dimmed, dimmed},
        {QPalette::Button, face, face},
        {QPalette::ButtonText, ink, dimmed},
        {QPalette::BrightText, Qt::white, Qt::white},
        {QPalette::Light, Qt::white, Qt::white},
        {QPalette::Midlight, QColor(227, 227, 227), QColor(227, 227, 227)},
        {QPalette::Mid, QColor(184, 184, 184), QColor(184, 184, 184)},
        {QPalette::Dark, QColor(159, 159, 159), QColor(190, 190, 190)},
        {QPalette::Shadow, QColor(118, 118, 118), QColor(177, 177, 177)},
        {QPalette::Highlight, QColor(48, 140, 198), QColor(145, 141, 126)},
        {QPalette::HighlightedText, Qt::white, Qt::white},
        {QPalette::Link, QColor(0, 0, 238), dimmed},
        {QPalette::LinkVisited, QColor(85, 26, 139), dimmed},
        {QPalette::ToolTipBase, QColor(255, 255, 220), QColor(255, 255, 220)},
        {QPalette::ToolTipText, ink, ink},
    };
    QPalette palette;
    for (const Role &r : roles) {
        palette.setColor(QPalette::Active, r.role, r.normal);
        palette.setColor(QPalette::Inactive, r.role, r.normal);
        palette.setColor(QPalette::Disabled, r.role, r.disabled);
    }
    return palette;
}

QColor failureColour()
{
    return QColor(0xB0, 0x00, 0x00);
}

} // namespace formlook
