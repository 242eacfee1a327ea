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
    // Only a stored yes means network mode: "no", "garbage" or a damaged entry start in local mode, as a
    // missing one does (QVariant::toBool would take "no" for true).
    const QString box = settings->value(QStringLiteral("/Setting/netcheckBox")).toString().trimmed();
    inputs.networkMode =
        box.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || box == QLatin1String("1");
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
