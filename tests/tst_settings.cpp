// Remembering the four inputs and choosing the mode: what start-up restores, which scripts and buttons
// each mode gives, what Quit and closing the window store, and the exit status they end with.
#include "app/processwide.h"
#include "form/backup.h"
#include "testsupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

class tst_settings : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void scriptNamesAreEmptyUntilTheFormIsBuilt();
    void emptyStoreStartsInLocalModeWithEmptyFields();
    void storedBoxChoosesTheModeItsScriptsAndButtons_data();
    void storedBoxChoosesTheModeItsScriptsAndButtons();
    void inputsComeBackVerbatimAtTheNextStart_data();
    void inputsComeBackVerbatimAtTheNextStart();
    void inputsAreStoredUnderTheirKeys();
    void boxChangedDuringARunTakesEffectAtTheNextStart_data();
    void boxChangedDuringARunTakesEffectAtTheNextStart();
    void quitAndClosingTheWindowSaveAndEndWithStatusZero_data();
    void quitAndClosingTheWindowSaveAndEndWithStatusZero();

private:
    testsupport::SettingsSandbox m_settings;
};

void tst_settings::init()
{
    testsupport::clearStore();
}

void tst_settings::scriptNamesAreEmptyUntilTheFormIsBuilt()
{
    QVERIFY(backupScript.isEmpty());
    QVERIFY(restoreScript.isEmpty());
    backup form;
    QCOMPARE(backupScript, QStringLiteral("backup.bat"));
    QCOMPARE(restoreScript, QStringLiteral("restore.bat"));
}

void tst_settings::emptyStoreStartsInLocalModeWithEmptyFields()
{
    backup form;
    QVERIFY(form.outLineEdit->text().isEmpty());
    QVERIFY(form.netnamelineEdit->text().isEmpty());
    QVERIFY(form.drnamelineEdit->text().isEmpty());
    QVERIFY(!form.netcheckBox->isChecked());
    QCOMPARE(backupScript, QStringLiteral("backup.bat"));
    QVERIFY(!form.scriptProcess);
}

void tst_settings::storedBoxChoosesTheModeItsScriptsAndButtons_data()
{
    QTest::addColumn<bool>("checked");
    QTest::addColumn<QString>("backupName");
    QTest::addColumn<QString>("restoreName");
    QTest::addColumn<QStringList>("disabled");

    QTest::newRow("local") << false << "backup.bat"
                           << "restore.bat" << QStringList{"netsaveButton", "pushButton6"};
    QTest::newRow("network") << true << "networkbackup.bat"
                             << "networkrestore.bat" << QStringList{"restoreButton", "saveButton"};
}

void tst_settings::storedBoxChoosesTheModeItsScriptsAndButtons()
{
    QFETCH(bool, checked);
    QFETCH(QString, backupName);
    QFETCH(QString, restoreName);
    QFETCH(QStringList, disabled);

    testsupport::writeStore({{}, {}, {}, checked});
    backup form;
    QCOMPARE(form.netcheckBox->isChecked(), checked);
    QCOMPARE(backupScript, backupName);
    QCOMPARE(restoreScript, restoreName);

    QStringList actuallyDisabled;
    for (QPushButton *button : form.findChildren<QPushButton *>()) {
        if (!button->isEnabled())
            actuallyDisabled << button->objectName();
    }
    actuallyDisabled.sort();
    QCOMPARE(actuallyDisabled, disabled);
    for (QWidget *input :
         {static_cast<QWidget *>(form.outLineEdit), static_cast<QWidget *>(form.netnamelineEdit),
          static_cast<QWidget *>(form.drnamelineEdit), static_cast<QWidget *>(form.netcheckBox)})
        QVERIFY2(input->isEnabled(), qPrintable(input->objectName() + " should stay usable in both modes"));
}

void tst_settings::inputsComeBackVerbatimAtTheNextStart_data()
{
    QTest::addColumn<QString>("drive");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("driveName");
    QTest::addColumn<bool>("checked");

    QTest::newRow("ordinary") << "E"
                              << "fileserver"
                              << "backups" << true;
    QTest::newRow("empty") << ""
                           << ""
                           << "" << false;
    QTest::newRow("blanks kept") << "  E "
                                 << " host "
                                 << "\tshare " << false;
    QTest::newRow("not ascii") << QString::fromUtf8("Ü") << QString::fromUtf8("sérveur") << "d;=#" << true;
}

void tst_settings::inputsComeBackVerbatimAtTheNextStart()
{
    QFETCH(QString, drive);
    QFETCH(QString, host);
    QFETCH(QString, driveName);
    QFETCH(bool, checked);

    {
        testsupport::writeStore({"old", "old", "old", !checked});
        backup form;
        form.outLineEdit->setText(drive);
        form.netnamelineEdit->setText(host);
        form.drnamelineEdit->setText(driveName);
        form.netcheckBox->setChecked(checked);
        form.fileExit();
    }
    backup next;
    QCOMPARE(next.outLineEdit->text(), drive);
    QCOMPARE(next.netnamelineEdit->text(), host);
    QCOMPARE(next.drnamelineEdit->text(), driveName);
    QCOMPARE(next.netcheckBox->isChecked(), checked);
}

void tst_settings::inputsAreStoredUnderTheirKeys()
{
    {
        backup form;
        form.outLineEdit->setText(QStringLiteral("F"));
        form.netnamelineEdit->setText(QStringLiteral("host"));
        form.drnamelineEdit->setText(QStringLiteral("share"));
        form.netcheckBox->setChecked(true);
        form.fileExit();
    }
    const auto settings = settingsstore::open();
    QCOMPARE(settings->childGroups(), QStringList{"Setting"});
    settings->beginGroup(QStringLiteral("Setting"));
    QStringList keys = settings->childKeys();
    keys.sort();
    QCOMPARE(keys, (QStringList{"drnamelineEdit", "netcheckBox", "netnamelineEdit", "outlineedit"}));
    QCOMPARE(settings->value("outlineedit").toString(), QStringLiteral("F"));
    QCOMPARE(settings->value("netnamelineEdit").toString(), QStringLiteral("host"));
    QCOMPARE(settings->value("drnamelineEdit").toString(), QStringLiteral("share"));
    QCOMPARE(settings->value("netcheckBox").toString(), QStringLiteral("true"));
}

void tst_settings::boxChangedDuringARunTakesEffectAtTheNextStart_data()
{
    QTest::addColumn<bool>("startChecked");
    QTest::newRow("checked during a local run") << false;
    QTest::newRow("cleared during a network run") << true;
}

void tst_settings::boxChangedDuringARunTakesEffectAtTheNextStart()
{
    QFETCH(bool, startChecked);
    testsupport::writeStore({{}, {}, {}, startChecked});
    {
        backup form;
        const QString scriptBefore = backupScript;
        const bool saveEnabledBefore = form.saveButton->isEnabled();
        form.netcheckBox->setChecked(!startChecked);
        QCOMPARE(backupScript, scriptBefore);
        QCOMPARE(form.saveButton->isEnabled(), saveEnabledBefore);
        QCOMPARE(form.netsaveButton->isEnabled(), !saveEnabledBefore);
        form.fileExit();
    }
    backup next;
    QCOMPARE(next.netcheckBox->isChecked(), !startChecked);
    QCOMPARE(backupScript, startChecked ? QStringLiteral("backup.bat") : QStringLiteral("networkbackup.bat"));
    QCOMPARE(next.saveButton->isEnabled(), startChecked);
}

void tst_settings::quitAndClosingTheWindowSaveAndEndWithStatusZero_data()
{
    QTest::addColumn<bool>("throughQuit");
    QTest::newRow("Quit button") << true;
    QTest::newRow("window closed") << false;
}

void tst_settings::quitAndClosingTheWindowSaveAndEndWithStatusZero()
{
    QFETCH(bool, throughQuit);
    backup form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.outLineEdit->setText(QStringLiteral("Q"));
    form.drnamelineEdit->setText(QStringLiteral(" share"));

    QTimer::singleShot(0, &form, [&] {
        if (throughQuit)
            QTest::mouseClick(form.quitButton, Qt::LeftButton);
        else
            form.close();
    });
    // A safety net: a loop that never ends would otherwise hang the suite.
    QTimer::singleShot(5000, qApp, [] { QApplication::exit(99); });
    QCOMPARE(QApplication::exec(), 0);

    QVERIFY2(form.isVisible(), "the window leaves only when the form is destroyed");
    const auto settings = settingsstore::open();
    QCOMPARE(settings->value("Setting/outlineedit").toString(), QStringLiteral("Q"));
    QCOMPARE(settings->value("Setting/drnamelineEdit").toString(), QStringLiteral(" share"));
    QCOMPARE(settings->value("Setting/netcheckBox").toBool(), false);
}

QTEST_MAIN(tst_settings)
#include "tst_settings.moc"
