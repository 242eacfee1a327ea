#pragma once

class QAbstractButton;
class backup;

// What the window tells assistive technology (a screen reader reads the names and descriptions), and
// what the keyboard reaches, beyond what the widgets do by themselves.
namespace accessibility {

// Enter (on either key) presses the button while it has the focus, as Space does, and no other
// button hears it. A push button of a QDialog does that only when it is auto-default, and then every
// one of them answers Enter from the fields as well.
void pressOnEnter(QAbstractButton *button);

// Names each field with the words of its label, so that speech control finds a field by what it
// shows. Again whenever the labels' texts are set.
void nameFields(backup &form);

// Describes the fields and names the panel, lets the labels stand for their fields, and makes Enter
// press a focused button. The visible texts stay as they are.
void makeAccessible(backup &form);

} // namespace accessibility
