#include "form/picturebuttonstyle.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QStyleFactory>
#include <QStyleOption>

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
    const QBrush face = option->palette.brush(QPalette::Button);
    if (element != CE_PushButtonBevel || face.style() != Qt::TexturePattern) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawPixmap(option->rect, face.texture());
    if (option->state & (State_Sunken | State_On))
        painter->fillRect(option->rect, QColor(0, 0, 0, 40));
    else if (!(option->state & State_Enabled))
        painter->fillRect(option->rect, QColor(255, 255, 255, 90));
    else if (option->state & State_MouseOver)
        painter->fillRect(option->rect, QColor(255, 255, 255, 50));
    if (option->state & State_HasFocus) {
        painter->setPen(QPen(option->palette.color(QPalette::Highlight), 1));
        painter->drawRect(option->rect.adjusted(3, 3, -4, -4));
    }
    painter->restore();
}
