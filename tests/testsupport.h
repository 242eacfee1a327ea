#pragma once

#include "settings/settingsstore.h"

#include <QSettings>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

namespace testsupport {

// Points every settings scope into a private directory so that no test ever reads or writes the
// operator's real settings. Must run before the first settings object is made.
inline void redirectSettings(const QTemporaryDir &dir)
{
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.filePath(QStringLiteral("user")));
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, dir.filePath(QStringLiteral("system")));
}

struct StoredInputs
{
    QString outlineedit;
    QString netnamelineEdit;
    QString drnamelineEdit;
    bool netcheckBox = false;
};

inline void writeStore(const StoredInputs &inputs)
{
    const auto settings = settingsstore::open();
    settings->clear();
    settings->setValue(QStringLiteral("Setting/outlineedit"), inputs.outlineedit);
    settings->setValue(QStringLiteral("Setting/netnamelineEdit"), inputs.netnamelineEdit);
    settings->setValue(QStringLiteral("Setting/drnamelineEdit"), inputs.drnamelineEdit);
    settings->setValue(QStringLiteral("Setting/netcheckBox"), inputs.netcheckBox);
}

inline void clearStore()
{
    settingsstore::open()->clear();
}

} // namespace testsupport
