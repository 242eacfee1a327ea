#include "settings/settingsstore.h"

#include "app/processwide.h"
#include "form/backup.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>

std::unique_ptr<QSettings> settingsstore::open()
{
    return std::make_unique<QSettings>(QSettings::UserScope, QString::fromLatin1(organisation),
                                       QString::fromLatin1(product));
}

void backup::init()
{
    scriptProcess = nullptr;
    const auto settings = settingsstore::open();
    outLineEdit->setText(settings->value(QStringLiteral("/Setting/outlineedit"), QString()).toString());
    netnamelineEdit->setText(
        settings->value(QStringLiteral("/Setting/netnamelineEdit"), QString()).toString());
    drnamelineEdit->setText(settings->value(QStringLiteral("/Setting/drnamelineEdit"), QString()).toString());
    if (settings->value(QStringLiteral("/Setting/netcheckBox"), false).toBool())
        netcheckBox->setChecked(true);

    // The mode is fixed here for the whole run; the check box only decides the next start.
    if (netcheckBox->isChecked()) {
        saveButton->setEnabled(false);
        restoreButton->setEnabled(false);
        backupScript = QStringLiteral("networkbackup.bat");
        restoreScript = QStringLiteral("networkrestore.bat");
    } else {
        backupScript = QStringLiteral("backup.bat");
        restoreScript = QStringLiteral("restore.bat");
        netsaveButton->setEnabled(false);
        pushButton6->setEnabled(false);
    }
}

void backup::fileExit()
{
    const auto settings = settingsstore::open();
    settings->beginGroup(QStringLiteral("/Setting"));
    settings->setValue(QStringLiteral("/outlineedit"), outLineEdit->text());
    settings->setValue(QStringLiteral("/netcheckBox"), netcheckBox->isChecked());
    settings->setValue(QStringLiteral("/netnamelineEdit"), netnamelineEdit->text());
    settings->setValue(QStringLiteral("/drnamelineEdit"), drnamelineEdit->text());
    settings->endGroup();
    QApplication::exit(0);
}
