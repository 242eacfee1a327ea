#pragma once

#include "settings/inputs.h"

#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace testsupport {

// Points every settings scope, and the home folder under which the program keeps its data (the run
// logs), into a private directory for as long as it lives, so that no test or benchmark ever reads or
// writes the operator's real settings or files. A member of each test object: it is in place before the
// first settings object is made. Tests hold the store's lock on purpose, so storing gives up on it
// sooner than for an operator.
class SettingsSandbox
{
public:
    SettingsSandbox()
    {
        if (!m_dir.isValid()) {
            std::fprintf(stderr, "cannot create a temporary directory for the settings\n");
            std::abort();
        }
        QStandardPaths::setTestModeEnabled(true);
        const QByteArray home = QFile::encodeName(m_dir.filePath(QStringLiteral("home")));
        qputenv("HOME", home);
        qputenv("USERPROFILE", home);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           m_dir.filePath(QStringLiteral("user")));
        QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope,
                           m_dir.filePath(QStringLiteral("system")));
        settingsstore::setLockWait(std::chrono::milliseconds(250));
    }

    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

} // namespace testsupport
