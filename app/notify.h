#pragma once

#include <QString>

// Tells the operator on the desktop, where the desktop can be reached from here: a scheduled run has
// nobody watching it. Gives why it could not, or an empty string.
QString notifyDesktop(const QString &summary, const QString &body);
