#pragma once

#include <QProxyStyle>

// Draws a push button whose palette gives its face a picture (a texture brush for the Button role)
// with that picture, under whichever style the platform uses. Styles paint the face in a colour of
// their own, which for a picture brush comes out as a flat black face.
//
// The focus is marked on the face by two rings, a dark one and a white one inside it, so that the
// mark stands out from a light face and from a dark one alike; the style's own focus frame is left
// out, as it would only blur it.
class PictureButtonStyle : public QProxyStyle
{
    Q_OBJECT

public:
    // One for the application's style, owned by the application, so that it outlives every button
    // drawn with it. The buttons follow the application's style, also when a test chooses another.
    static PictureButtonStyle *instance();

    explicit PictureButtonStyle(QStyle *base);

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
};
