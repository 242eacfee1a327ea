#include "settings/inputs.h"

#include <QSettings>

std::unique_ptr<QSettings> settingsstore::open()
{
    return std::make_unique<QSettings>(QSettings::UserScope, QString::fromLatin1(organisation),
                                       QString::fromLatin1(product));
}

Inputs loadInputs()
{
    const auto settings = settingsstore::open();
    Inputs inputs;
    inputs.driveLetter = settings->value(QStringLiteral("/Setting/outlineedit"), QString()).toString();
    inputs.hostName = settings->value(QStringLiteral("/Setting/netnamelineEdit"), QString()).toString();
    inputs.driveName = settings->value(QStringLiteral("/Setting/drnamelineEdit"), QString()).toString();
    inputs.networkMode = settings->value(QStringLiteral("/Setting/netcheckBox"), false).toBool();
    return inputs;
}

void storeInputs(const Inputs &inputs)
{
    const auto settings = settingsstore::open();
    settings->beginGroup(QStringLiteral("/Setting"));
    settings->setValue(QStringLiteral("/outlineedit"), inputs.driveLetter);
    settings->setValue(QStringLiteral("/netcheckBox"), inputs.networkMode);
    settings->setValue(QStringLiteral("/netnamelineEdit"), inputs.hostName);
    settings->setValue(QStringLiteral("/drnamelineEdit"), inputs.driveName);
    settings->endGroup();
}
