#pragma once

#include <QApplication>
#include <QPalette>

namespace testsupport {

// As a dark desktop theme hands it to the application: light text on dark windows, fields and
// buttons, for the application and for each kind of widget the form and its questions hold.
inline void useDarkDesktopPalette()
{
    QPalette dark(QColor(53, 53, 53), QColor(36, 36, 36));
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        dark.setColor(group, QPalette::Text, Qt::white);
        dark.setColor(group, QPalette::WindowText, Qt::white);
        dark.setColor(group, QPalette::ButtonText, Qt::white);
    }
    QApplication::setPalette(dark);
    for (const char *className : {"QLabel", "QAbstractButton", "QPushButton", "QCheckBox", "QLineEdit",
                                  "QTextEdit", "QMessageBox", "QDialog"})
        QApplication::setPalette(dark, className);
}

} // namespace testsupport
