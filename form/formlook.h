#pragma once

#include <QFont>
#include <QList>
#include <QPalette>
#include <QRect>
#include <QString>
#include <QStringList>

class QStyle;

// What makes the window read the same on every desktop: a font in which every text of the form fits
// the fixed room its widget gives it, and colours of the form's own, since its pictures are light
// whatever the desktop's palette is.
namespace formlook {

// The kind of widget that draws a text decides how much of the widget's rectangle the text gets.
enum class TextHolder
{
    Label,
    CheckBox,
    Button
};

// One text of the form as its widget draws it, and where. Every text of the form is bold.
struct FormText
{
    QString objectName;
    QString text;
    TextHolder holder;
    QRect geometry;
    int pointSize; // 0: the form's own size
    bool underline;
};

// The window's title when no script runs.
QString formTitle();

// The texts of the form with the places and fonts of the widgets that draw them: the one place the
// form's constructor, its texts and the look check read them from, known before the form exists, so
// that its font can be chosen first.
QList<FormText> formTexts();
// The row of the widget of that name.
FormText formText(const QString &objectName);

// The font a text is drawn in when the form's font is formFont: bold, at pointSize (0: the form's),
// underlined or not.
QFont textFont(const QFont &formFont, int pointSize, bool underline = false);
QFont textFont(const QFont &formFont, const FormText &text);

// The part of its widget in which the style draws the text, found before any widget exists. A button
// is measured as if it were the dialog's default button, which some styles draw with a wider frame.
QRect textRoom(const FormText &text, const QFont &font, const QStyle &style);

// What the room lacks for the text to be drawn whole in the font, placed as its widget places it
// (at the left, or centred): across, room for every pixel it inks or advances over and one more to
// spare after them; down, the height of its line. Nothing where it fits.
QSizeF shortfall(const QString &text, const QFont &font, const QSize &room, Qt::Alignment alignment);

// The texts of the form that would not be drawn whole if the form's font were formFont.
QStringList textsThatDoNotFit(const QFont &formFont, const QStyle &style);

// The family built into the program, added to the application's fonts from its resources on first
// use; empty if it could not be. Needs the application object.
QString shippedFamily();

// The font to build the form in: the platform's own where every text fits in it, otherwise the
// fallback family (the built-in one) at the platform's size, or at the largest smaller size at which
// every text fits. Without a fallback family, the platform's.
QFont chooseFormFont(const QFont &platformFont, const QString &fallbackFamily, const QStyle &style);

// Dark text on light faces and fields, in every state, whatever the desktop's palette.
QPalette formPalette();

// Text that tells of a failure, on the white of the form's fields and panel. Quit's pure red reads
// poorly there as text (4:1); this darker red reads as well as the form's other text does.
QColor failureColour();

} // namespace formlook
