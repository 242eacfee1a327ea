#include "form/picturebuttonstyle.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOption>

namespace {

bool hasPictureFace(const QStyleOption *option)
{
    return option->palette.brush(QPalette::Button).style() == Qt::TexturePattern;
}

void fillRing(QPainter *painter, const QRect &outside, int width, const QColor &colour)
{
    const QRect inside = outside.adjusted(width, width, -width, -width);
    painter->fillRect(QRect(outside.topLeft(), QPoint(outside.right(), inside.top() - 1)), colour);
    painter->fillRect(QRect(QPoint(outside.left(), inside.bottom() + 1), outside.bottomRight()), colour);
    painter->fillRect(QRect(QPoint(outside.left(), inside.top()), QPoint(inside.left() - 1, inside.bottom())),
                      colour);
    painter->fillRect(
        QRect(QPoint(inside.right() + 1, inside.top()), QPoint(outside.right(), inside.bottom())), colour);
}

// The rings lie inside the picture's grey frame, with a line of the face between the two.
void drawFocusMark(QPainter *painter, const QRect &face, const QPalette &palette)
{
    const int dark = 2;
    const QRect mark = face.adjusted(4, 4, -4, -4);
    fillRing(painter, mark, dark, palette.color(QPalette::Highlight).darker(250));
    fillRing(painter, mark.adjusted(dark, dark, -dark, -dark), 1, Qt::white);
}

} // namespace

PictureButtonStyle::PictureButtonStyle(QStyle *base) : QProxyStyle(base) {}

PictureButtonStyle *PictureButtonStyle::instance()
{
    static QPointer<PictureButtonStyle> style;
    static QString styleName;
    const QString applicationStyle = QApplication::style()->name();
    if (!style || styleName != applicationStyle) {
        style = new PictureButtonStyle(QStyleFactory::create(applicationStyle));
        style->setParent(qApp);
        styleName = applicationStyle;
    }
    return style;
}

void PictureButtonStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                                     const QWidget *widget) const
{
    if (element != CE_PushButtonBevel || !hasPictureFace(option)) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawPixmap(option->rect, option->palette.brush(QPalette::Button).texture());
    if (option->state & (State_Sunken | State_On))
        painter->fillRect(option->rect, QColor(0, 0, 0, 40));
    else if (!(option->state & State_Enabled))
        painter->fillRect(option->rect, QColor(255, 255, 255, 90));
    else if (option->state & State_MouseOver)
        painter->fillRect(option->rect, QColor(255, 255, 255, 50));
    // Enter presses the button that has the focus, so the mark shows however the focus came there.
    if (option->state & State_HasFocus)
        drawFocusMark(painter, option->rect, option->palette);
    painter->restore();
}

void PictureButtonStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option,
                                       QPainter *painter, const QWidget *widget) const
{
    if (element == PE_FrameFocusRect && qobject_cast<const QPushButton *>(widget) && hasPictureFace(option))
        return;
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}
