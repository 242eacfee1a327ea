#pragma once

#include <QProxyStyle>

// Draws a push button whose palette gives its face a picture (a texture brush for the Button role)
// with that picture, under whichever style the platform uses. Styles paint the face in a colour of
// their own, which for a picture brush comes out as a flat black face.
class PictureButtonStyle : public QProxyStyle
{
    Q_OBJECT

public:
    // One for the whole application, which owns it, so that it outlives every button drawn with it.
    static PictureButtonStyle *instance();

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
};
