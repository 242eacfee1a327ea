#pragma once

// Checks that a window, the main one or a dialog, is complete for an operator who uses the keyboard
// or a screen reader: every control it shows is named for assistive technology, and Tab reaches each
// one. For the tests of every window and dialog of the program.

#include <QAccessible>
#include <QApplication>
#include <QList>
#include <QStringList>
#include <QTest>
#include <QWidget>

namespace testsupport {

// What a screen reader says of a widget.
inline QString accessibleName(QWidget *widget)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
    return iface ? iface->text(QAccessible::Name) : QString();
}

inline QString accessibleDescription(QWidget *widget)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
    return iface ? iface->text(QAccessible::Description) : QString();
}

inline QString describe(const QWidget *widget)
{
    return QStringLiteral("%1 (%2)").arg(widget->objectName(),
                                         QString::fromLatin1(widget->metaObject()->className()));
}

// The controls of the window that the keyboard should reach: shown, enabled, and taking the focus by
// Tab. Labels and the window's own inner parts (scroll bars, viewports) take none, and a part that
// hands the focus on (the editor inside a spin box) is its control.
inline QList<QWidget *> keyboardControls(QWidget *window)
{
    QList<QWidget *> controls;
    for (QWidget *widget : window->findChildren<QWidget *>()) {
        if (widget->window() == window && widget->isVisibleTo(window) && widget->isEnabled() &&
            (widget->focusPolicy() & Qt::TabFocus) && !widget->focusProxy())
            controls << widget;
    }
    return controls;
}

// The controls that a screen reader could name only as "text" or "button": empty if all have names.
inline QStringList unnamedControls(QWidget *window)
{
    QStringList unnamed;
    for (QWidget *control : keyboardControls(window)) {
        if (accessibleName(control).trimmed().isEmpty())
            unnamed << describe(control);
    }
    return unnamed;
}

// The widgets that Tab visits from the one that has the focus now, in order, until it comes back to
// it; empty when the focus is not in the window. The window must be the active one.
inline QList<QWidget *> tabCycle(QWidget *window)
{
    QList<QWidget *> visited;
    QWidget *start = QApplication::focusWidget();
    if (!start || start->window() != window)
        return visited;
    visited << start;
    // A cycle never holds more widgets than the window has.
    const qsizetype bound = window->findChildren<QWidget *>().size() + 1;
    while (visited.size() <= bound) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *now = QApplication::focusWidget();
        if (!now || now == start)
            break;
        visited << now;
    }
    return visited;
}

// The keyboard controls of the window that Tab never reaches from where the focus is now.
inline QStringList unreachableControls(QWidget *window)
{
    const QList<QWidget *> reached = tabCycle(window);
    QStringList unreachable;
    for (QWidget *control : keyboardControls(window)) {
        if (!reached.contains(control))
            unreachable << describe(control);
    }
    return unreachable;
}

} // namespace testsupport
