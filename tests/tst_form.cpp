// The window as the operator meets it: every child in its place with its font, cursor and text, the
// class's slot table, what each button click reaches, Escape, the mode and fields it starts with, what
// Quit and closing the window store, and that Save and Reset show what they did; what a screen reader
// is told of each control, and what the keyboard reaches.
#include "accessiblecontrols.h"
#include "form/backup.h"
#include "settings/mode.h"
#include "testsupport.h"

#include <algorithm>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaMethod>
#include <QPushButton>
#include <QScopeGuard>
#include <QTextEdit>
#include <QTimer>

namespace {

// Counts the slots that clicks reach instead of running them, so no script runs and no event loop ends.
class CountingForm : public backup
{
public:
    // The count for each slot name. An empty map means no click reached a slot. Clicks land here
    // because the form's connections reach these slots through the overrides.
    QMap<QString, int> calls;

    void browse() override { ++calls["browse"]; }
    void outbrowse() override { ++calls["outbrowse"]; }
    void convert() override { ++calls["convert"]; }
    void fileExit() override { ++calls["fileExit"]; }
    void savenet() override { ++calls["savenet"]; }
    void reset() override { ++calls["reset"]; }
};

} // namespace

class tst_form : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void formIsNamedBackupUnlessGivenAName();
    void shownFormHasItsCaptionAndSize();
    void eachChildHasItsClassPlaceFontCursorAndText_data();
    void eachChildHasItsClassPlaceFontCursorAndText();
    void onlyQuitDrawsItsTextInRed();
    void outputPanelIsEditableAndShowsPlainText();
    void metaObjectDeclaresTheTenSlotsInOrder();
    void formAnswersCastsByClassName();
    void clickRunsItsSlotOnceOnlyWhenEnabled_data();
    void clickRunsItsSlotOnceOnlyWhenEnabled();
    void languageChangeThroughTheSlotTableSetsTheTextsAgain();
    void escapeKeepsTheWindowOpenAndSavesNothing();

    void scriptNamesAreEmptyUntilAFormIsBuilt();
    void emptyStoreStartsInLocalModeWithEmptyFields();
    void storedBoxChoosesTheModeItsScriptsAndButtons_data();
    void storedBoxChoosesTheModeItsScriptsAndButtons();
    void fieldsComeBackAtTheNextStart();
    void boxChangedDuringARunTakesEffectAtTheNextStart_data();
    void boxChangedDuringARunTakesEffectAtTheNextStart();
    void quitAndClosingTheWindowSaveAndEndWithStatusZero_data();
    void quitAndClosingTheWindowSaveAndEndWithStatusZero();
    void saveAndResetShowWhatTheyDid_data();
    void saveAndResetShowWhatTheyDid();
    void quitTellsWhenTheInputsCannotBeStoredAndStillEnds_data();
    void quitTellsWhenTheInputsCannotBeStoredAndStillEnds();

    void greetingNamesTheFolderAndWhatIsMissing_data();
    void greetingNamesTheFolderAndWhatIsMissing();
    void greetingSaysWhenTheEntriesCouldNotBeRead();
    void checkBoxSaysWhenTheModeChanges();
    void keyPressesOnlyTheFocusedButton_data();
    void keyPressesOnlyTheFocusedButton();
    void enterInAFieldSavesWhatItBelongsToWhereThatSaveIsEnabled_data();
    void enterInAFieldSavesWhatItBelongsToWhereThatSaveIsEnabled();
    void keyboardStartsInTheActiveModesFirstField_data();
    void keyboardStartsInTheActiveModesFirstField();
    void tabFollowsReadingOrderAndLeavesThePanel_data();
    void tabFollowsReadingOrderAndLeavesThePanel();
    void windowKeepsItsSize();

    void fieldsPanelAndSavesAreNamedAndDescribed_data();
    void fieldsPanelAndSavesAreNamedAndDescribed();
    void everyControlIsNamedAndTabReachesIt_data();
    void everyControlIsNamedAndTabReachesIt();

private:
    testsupport::SettingsSandbox m_settings;
    // The two script names as they were before any form existed;
    // scriptNamesAreEmptyUntilAFormIsBuilt compares against them.
    QStringList m_scriptNamesAtStart;
};

// initTestCase runs once, before any test function and before any backup is built. Taking the
// names here keeps the check independent of the order in which the tests run.
void tst_form::initTestCase()
{
    // Runs before every test function, whichever are chosen and in whatever order.
    m_scriptNamesAtStart = {backupScript, restoreScript};
}

// Every test starts from an empty store; a test that needs stored fields or a mode writes them
// itself.
void tst_form::init()
{
    testsupport::clearStore();
}

void tst_form::formIsNamedBackupUnlessGivenAName()
{
    // A form built without a name calls itself backup.
    backup unnamed;
    QCOMPARE(unnamed.objectName(), QStringLiteral("backup"));
    backup named(nullptr, "mainForm");
    QCOMPARE(named.objectName(), QStringLiteral("mainForm"));
    // Not modal and without a parent, so it stands as a window of its own.
    QVERIFY(!unnamed.isModal());
    QVERIFY(!unnamed.parentWidget());
}

void tst_form::shownFormHasItsCaptionAndSize()
{
    backup form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.windowTitle(), QStringLiteral("Zelquin-Backup Utility"));
    // The caption and the fixed size of 320 by 547 are checked together once the window is shown.
    QCOMPARE(form.size(), QSize(320, 547));
}

void tst_form::eachChildHasItsClassPlaceFontCursorAndText_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QRect>("geometry");
    // A point size of 0 means the child keeps the form's own size.
    QTest::addColumn<int>("pointSize"); // 0: the form's own size
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("underline");
    // The cursor shape is stored as an int; the test compares it with the child's shape cast to
    // int.
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QString>("text");

    const int hand = Qt::PointingHandCursor;
    const int arrow = Qt::ArrowCursor;
    const int ibeam = Qt::IBeamCursor; // the line edits' own, left as it is
    // clang-format off
    QTest::newRow("Quit")        << "quitButton"      << "QPushButton" << QRect(225, 505, 90, 35)  << 12 << true  << false << hand << "Quit";
    QTest::newRow("Restore")     << "restoreButton"   << "QPushButton" << QRect(115, 505, 90, 35)  << 12 << true  << false << hand << "Restore";
    QTest::newRow("Backup")      << "backupButton"    << "QPushButton" << QRect(5, 505, 90, 35)    << 12 << true  << false << hand << "Backup";
    QTest::newRow("lower line")  << "line1"           << "QFrame"      << QRect(0, 490, 320, 16)   << 0  << false << false << arrow << "";
    QTest::newRow("drive label") << "textLabel3"      << "QLabel"      << QRect(0, 470, 140, 21)   << 10 << true  << false << arrow << "Enter drive location.";
    QTest::newRow("drive field") << "outLineEdit"     << "QLineEdit"   << QRect(150, 460, 70, 27)  << 12 << true  << false << ibeam << "";
    QTest::newRow("local Save")  << "saveButton"      << "QPushButton" << QRect(225, 455, 90, 35)  << 12 << true  << false << hand << "Save";
    QTest::newRow("upper line")  << "line1_2"         << "QFrame"      << QRect(0, 435, 320, 16)   << 0  << false << false << arrow << "";
    QTest::newRow("net Save")    << "netsaveButton"   << "QPushButton" << QRect(225, 365, 90, 35)  << 12 << true  << false << arrow << "Save";
    QTest::newRow("drive name")  << "drnamelineEdit"  << "QLineEdit"   << QRect(145, 370, 75, 26)  << 0  << false << false << ibeam << "";
    QTest::newRow("host label")  << "textLabel1_2"    << "QLabel"      << QRect(10, 350, 62, 20)   << 0  << true  << false << arrow << "Host name";
    QTest::newRow("host name")   << "netnamelineEdit" << "QLineEdit"   << QRect(5, 370, 130, 25)   << 0  << false << false << ibeam << "";
    QTest::newRow("drive lbl 2") << "textLabel2"      << "QLabel"      << QRect(150, 350, 71, 16)  << 0  << true  << false << arrow << "Drive name";
    QTest::newRow("heading")     << "textLabel1"      << "QLabel"      << QRect(15, 330, 295, 20)  << 10 << true  << true  << arrow << "Enter the full network drive location below:";
    QTest::newRow("check box")   << "netcheckBox"     << "QCheckBox"   << QRect(5, 310, 305, 16)   << 0  << true  << false << arrow << "THIS COMPUTER IS A CLIENT ON A NETWORK";
    QTest::newRow("panel")       << "textEdit1"       << "QTextEdit"   << QRect(6, 3, 308, 300)    << 0  << false << false << int(Qt::ForbiddenCursor) << "";
    QTest::newRow("Reset")       << "pushButton6"     << "QPushButton" << QRect(224, 403, 92, 35)  << 12 << true  << false << arrow << "Reset";
    // clang-format on
}

// Each named child must exist once, sit directly on the form, have exactly the listed class (a
// subclass would fail), and keep the form's font family.
void tst_form::eachChildHasItsClassPlaceFontCursorAndText()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QRect, geometry);
    QFETCH(int, pointSize);
    QFETCH(bool, bold);
    QFETCH(bool, underline);
    QFETCH(int, cursor);
    QFETCH(QString, text);

    backup form;
    const auto matches = form.findChildren<QWidget *>(name);
    QCOMPARE(matches.size(), 1);
    QWidget *widget = matches.first();
    QCOMPARE(widget->parentWidget(), &form);
    QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), className);
    QCOMPARE(widget->geometry(), geometry);

    const QFont font = widget->font();
    // For example, the panel's row holds 0, so its point size must equal the form's.
    QCOMPARE(font.pointSize(), pointSize ? pointSize : form.font().pointSize());
    QCOMPARE(font.bold(), bold);
    QCOMPARE(font.underline(), underline);
    QCOMPARE(font.family(), form.font().family());

    QCOMPARE(int(widget->cursor().shape()), cursor);

    QString shown;
    // QCheckBox is a QAbstractButton, so the check box's text is read here as well. Frames fall
    // through every cast and are compared as empty, which their rows expect.
    if (auto *button = qobject_cast<QAbstractButton *>(widget))
        shown = button->text();
    else if (auto *label = qobject_cast<QLabel *>(widget))
        shown = label->text();
    else if (auto *edit = qobject_cast<QLineEdit *>(widget))
        shown = edit->text();
    // The panel starts with a greeting, which has a test of its own.
    if (!qobject_cast<QTextEdit *>(widget))
        QCOMPARE(shown, text);

    // The member pointer and the child found by name are the same widget.
    const QHash<QString, QWidget *> members = {
        {"quitButton", form.quitButton},       {"restoreButton", form.restoreButton},
        {"backupButton", form.backupButton},   {"line1", form.line1},
        {"textLabel3", form.textLabel3},       {"outLineEdit", form.outLineEdit},
        {"saveButton", form.saveButton},       {"line1_2", form.line1_2},
        {"netsaveButton", form.netsaveButton}, {"drnamelineEdit", form.drnamelineEdit},
        {"textLabel1_2", form.textLabel1_2},   {"netnamelineEdit", form.netnamelineEdit},
        {"textLabel2", form.textLabel2},       {"textLabel1", form.textLabel1},
        {"netcheckBox", form.netcheckBox},     {"textEdit1", form.textEdit1},
        {"pushButton6", form.pushButton6}};
    // Each public member pointer must be the very widget found under that name.
    QCOMPARE(members.value(name), widget);
}

void tst_form::onlyQuitDrawsItsTextInRed()
{
    backup form;
    const auto buttons = form.findChildren<QPushButton *>();
    // Six push buttons: Quit, Restore, Backup, the two Saves and Reset.
    QCOMPARE(buttons.size(), 6);
    for (QPushButton *button : buttons) {
        // Pure red only, so a shade that differs slightly would count as not red.
        const bool red = button->palette().color(QPalette::ButtonText) == QColor(255, 0, 0);
        QVERIFY2(red == (button == form.quitButton), qPrintable(button->objectName()));
    }
}

void tst_form::outputPanelIsEditableAndShowsPlainText()
{
    backup form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The panel stays editable even though its viewport shows the forbidden cursor.
    QVERIFY(!form.textEdit1->isReadOnly());
    QCOMPARE(form.textEdit1->viewport()->cursor().shape(), Qt::ForbiddenCursor);
    form.textEdit1->clear();
    form.textEdit1->setFocus();
    // Typed markup stays as plain characters because the panel does not accept rich text.
    QTest::keyClicks(form.textEdit1, QStringLiteral("<b>typed</b>"));
    QCOMPARE(form.textEdit1->toPlainText(), QStringLiteral("<b>typed</b>"));
    QVERIFY(!form.textEdit1->acceptRichText());
}

// methodOffset skips what QDialog declares, so only the slots of backup itself are counted:
// exactly ten, in this order, all void, with languageChange protected and the rest public.
void tst_form::metaObjectDeclaresTheTenSlotsInOrder()
{
    const QMetaObject &meta = backup::staticMetaObject;
    QCOMPARE(QByteArray(meta.className()), QByteArray("backup"));
    QCOMPARE(meta.superClass(), &QDialog::staticMetaObject);

    struct Slot
    {
        const char *signature;
        QMetaMethod::Access access;
    };
    // clang-format off
    const Slot expected[] = {
        {"browse()", QMetaMethod::Public},
        {"outbrowse()", QMetaMethod::Public},
        {"convert()", QMetaMethod::Public},
        {"updateOutputTextEdit()", QMetaMethod::Public},
        {"processExited()", QMetaMethod::Public},
        {"closeEvent(QCloseEvent*)", QMetaMethod::Public},
        {"fileExit()", QMetaMethod::Public},
        {"savenet()", QMetaMethod::Public},
        {"reset()", QMetaMethod::Public},
        {"languageChange()", QMetaMethod::Protected},
    };
    // clang-format on
    QCOMPARE(meta.methodCount() - meta.methodOffset(), int(std::size(expected)));
    for (int i = 0; i < int(std::size(expected)); ++i) {
        const QMetaMethod method = meta.method(meta.methodOffset() + i);
        QCOMPARE(method.methodSignature(), QByteArray(expected[i].signature));
        QCOMPARE(method.methodType(), QMetaMethod::Slot);
        QCOMPARE(method.access(), expected[i].access);
        QCOMPARE(method.returnType(), int(QMetaType::Void));
    }
    // Besides the slots, backup declares no properties, enums or class info of its own.
    QCOMPARE(meta.propertyCount(), meta.propertyOffset());
    QCOMPARE(meta.enumeratorCount(), meta.enumeratorOffset());
    QCOMPARE(meta.classInfoCount(), meta.classInfoOffset());
}

void tst_form::formAnswersCastsByClassName()
{
    backup form;
    // inherits matches class names exactly and with case, so "Backup" must not match.
    QVERIFY(form.inherits("backup"));
    QVERIFY(form.inherits("QDialog"));
    QVERIFY(form.inherits("QWidget"));
    QVERIFY(!form.inherits("Backup"));
    QVERIFY(!form.inherits("QLineEdit"));
    QCOMPARE(qobject_cast<backup *>(static_cast<QObject *>(&form)), &form);
}

void tst_form::clickRunsItsSlotOnceOnlyWhenEnabled_data()
{
    QTest::addColumn<bool>("networkMode");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("slot");
    QTest::addColumn<int>("runs");

    const struct
    {
        // Each button with the slot its click must reach, and whether it is enabled in local and
        // in network mode.
        const char *button;
        const char *slot;
        bool enabledLocal;
        bool enabledNetwork;
    } wiring[] = {
        {"quitButton", "fileExit", true, true},    {"backupButton", "convert", true, true},
        {"saveButton", "outbrowse", true, false},  {"restoreButton", "browse", true, false},
        {"netsaveButton", "savenet", false, true}, {"pushButton6", "reset", false, true},
    };
    for (const auto &w : wiring) {
        // Two rows per button. runs is 1 where the button is enabled and 0 where it is not, so a
        // click on a disabled button must reach no slot.
        QTest::addRow("local %s", w.button) << false << w.button << w.slot << int(w.enabledLocal);
        QTest::addRow("network %s", w.button) << true << w.button << w.slot << int(w.enabledNetwork);
    }
}

void tst_form::clickRunsItsSlotOnceOnlyWhenEnabled()
{
    QFETCH(bool, networkMode);
    QFETCH(QString, button);
    QFETCH(QString, slot);
    QFETCH(int, runs);

    // Three empty fields and the mode under test.
    testsupport::writeStore({{}, {}, {}, networkMode});
    CountingForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto *pushButton = form.findChild<QPushButton *>(button);
    QVERIFY(pushButton);
    QTest::mouseClick(pushButton, Qt::LeftButton);

    QCOMPARE(form.calls.value(slot), runs);
    // The sum over every slot catches a click that reaches a slot other than its own.
    int total = 0;
    for (int count : std::as_const(form.calls))
        total += count;
    QVERIFY2(total == runs, "a click reached a slot other than its own");
}

void tst_form::languageChangeThroughTheSlotTableSetsTheTextsAgain()
{
    backup form;
    form.quitButton->setText(QStringLiteral("changed"));
    form.setWindowTitle(QStringLiteral("changed"));
    // Invoked by name through the meta-object, which reaches the protected slot, just as the slot
    // table allows.
    QVERIFY(QMetaObject::invokeMethod(&form, "languageChange"));
    QCOMPARE(form.quitButton->text(), QStringLiteral("Quit"));
    QCOMPARE(form.windowTitle(), QStringLiteral("Zelquin-Backup Utility"));
}

// Escape is sent both to the form and to the focused field. QDialog would normally reject and hide
// on Escape; here the window must stay, Quit must not run, and no drive letter may be stored.
void tst_form::escapeKeepsTheWindowOpenAndSavesNothing()
{
    CountingForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.outLineEdit->setText(QStringLiteral("E"));
    form.outLineEdit->setFocus();
    QTest::keyClick(&form, Qt::Key_Escape);
    QTest::keyClick(form.outLineEdit, Qt::Key_Escape);
    // Lets any close that Escape might have queued happen before the checks.
    QCoreApplication::processEvents();

    QVERIFY2(form.isVisible(), "Escape hid the window");
    QCOMPARE(form.calls.value("fileExit"), 0);
    QVERIFY(!settingsstore::open()->contains(QStringLiteral("Setting/outlineedit")));
}

void tst_form::scriptNamesAreEmptyUntilAFormIsBuilt()
{
    // Before any form is built, both names are empty.
    QCOMPARE(m_scriptNamesAtStart, (QStringList{QString(), QString()}));
    backup form;
    // Building one form with an empty store sets the local names.
    QCOMPARE(backupScript, QStringLiteral("backup.bat"));
    QCOMPARE(restoreScript, QStringLiteral("restore.bat"));
}

void tst_form::emptyStoreStartsInLocalModeWithEmptyFields()
{
    backup form;
    QVERIFY(form.outLineEdit->text().isEmpty());
    QVERIFY(form.netnamelineEdit->text().isEmpty());
    QVERIFY(form.drnamelineEdit->text().isEmpty());
    QVERIFY(!form.netcheckBox->isChecked());
    QCOMPARE(backupScript, QStringLiteral("backup.bat"));
    // Building the form starts no script.
    QVERIFY(!form.scriptProcess);
}

void tst_form::storedBoxChoosesTheModeItsScriptsAndButtons_data()
{
    QTest::addColumn<bool>("checked");
    QTest::addColumn<QString>("backupName");
    QTest::addColumn<QString>("restoreName");
    QTest::addColumn<QStringList>("disabled");

    // The lists are in sorted order because the disabled names found are sorted before comparison;
    // for example, netsaveButton sorts before pushButton6.
    QTest::newRow("local") << false << "backup.bat"
                           << "restore.bat" << QStringList{"netsaveButton", "pushButton6"};
    QTest::newRow("network") << true << "networkbackup.bat"
                             << "networkrestore.bat" << QStringList{"restoreButton", "saveButton"};
}

// The stored check box alone chooses the mode: the check box state, both script names, and which
// push buttons are disabled.
void tst_form::storedBoxChoosesTheModeItsScriptsAndButtons()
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
    // Both fields of each mode and the check box stay enabled in either mode.
    for (QWidget *input :
         {static_cast<QWidget *>(form.outLineEdit), static_cast<QWidget *>(form.netnamelineEdit),
          static_cast<QWidget *>(form.drnamelineEdit), static_cast<QWidget *>(form.netcheckBox)})
        QVERIFY2(input->isEnabled(), qPrintable(input->objectName() + " should stay usable in both modes"));
}

void tst_form::fieldsComeBackAtTheNextStart()
{
    // Stored values that differ from what the form sets, so the next start must show the new ones.
    testsupport::writeStore({"old", "old", "old", false});
    {
        backup form;
        QCOMPARE(form.outLineEdit->text(), QStringLiteral("old"));
        // Leading and trailing spaces are stored and come back as typed.
        form.outLineEdit->setText(QStringLiteral(" E"));
        form.netnamelineEdit->setText(QStringLiteral("fileserver"));
        form.drnamelineEdit->setText(QStringLiteral("backups "));
        form.netcheckBox->setChecked(true);
        // fileExit stores the fields. The form is destroyed at the end of this block, before the
        // next one is built.
        form.fileExit();
    }
    backup next;
    QCOMPARE(next.outLineEdit->text(), QStringLiteral(" E"));
    QCOMPARE(next.netnamelineEdit->text(), QStringLiteral("fileserver"));
    QCOMPARE(next.drnamelineEdit->text(), QStringLiteral("backups "));
    QVERIFY(next.netcheckBox->isChecked());
}

void tst_form::boxChangedDuringARunTakesEffectAtTheNextStart_data()
{
    QTest::addColumn<bool>("startChecked");
    QTest::newRow("checked during a local run") << false;
    QTest::newRow("cleared during a network run") << true;
}

void tst_form::boxChangedDuringARunTakesEffectAtTheNextStart()
{
    QFETCH(bool, startChecked);
    testsupport::writeStore({{}, {}, {}, startChecked});
    {
        backup form;
        const QString scriptBefore = backupScript;
        const bool saveEnabledBefore = form.saveButton->isEnabled();
        // Changing the box swaps which Save is enabled but keeps the script names. For example,
        // checking it in local mode leaves backup.bat in use until the next start, which then uses
        // networkbackup.bat.
        form.netcheckBox->setChecked(!startChecked);
        QCOMPARE(backupScript, scriptBefore);
        QCOMPARE(form.saveButton->isEnabled(), saveEnabledBefore);
        QCOMPARE(form.netsaveButton->isEnabled(), !saveEnabledBefore);
        form.fileExit();
    }
    backup next;
    QCOMPARE(next.netcheckBox->isChecked(), !startChecked);
    QCOMPARE(backupScript, startChecked ? QStringLiteral("backup.bat") : QStringLiteral("networkbackup.bat"));
    // The local Save is enabled only in local mode, which is the mode the box chose before.
    QCOMPARE(next.saveButton->isEnabled(), startChecked);
}

void tst_form::quitAndClosingTheWindowSaveAndEndWithStatusZero_data()
{
    QTest::addColumn<bool>("throughQuit");
    QTest::newRow("Quit button") << true;
    QTest::newRow("window closed") << false;
}

void tst_form::quitAndClosingTheWindowSaveAndEndWithStatusZero()
{
    QFETCH(bool, throughQuit);
    backup form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.outLineEdit->setText(QStringLiteral("Q"));
    form.drnamelineEdit->setText(QStringLiteral(" share"));

    // Queued with zero delay, so the click or close happens inside the event loop that exec runs
    // below.
    QTimer::singleShot(0, &form, [&] {
        if (throughQuit)
            QTest::mouseClick(form.quitButton, Qt::LeftButton);
        else
            form.close();
    });
    // A safety net: a loop that never ends would otherwise hang the suite.
    QTimer::singleShot(5000, qApp, [] { QApplication::exit(99); });
    // 0 means Quit or closing ended the loop with status 0; 99 would mean the safety net fired.
    QCOMPARE(QApplication::exec(), 0);

    // Ending the loop neither hides nor destroys the form; the stored values are read afterwards.
    QVERIFY2(form.isVisible(), "the window leaves only when the form is destroyed");
    const auto settings = settingsstore::open();
    QCOMPARE(settings->value("Setting/outlineedit").toString(), QStringLiteral("Q"));
    QCOMPARE(settings->value("Setting/drnamelineEdit").toString(), QStringLiteral(" share"));
    QCOMPARE(settings->value("Setting/netcheckBox").toBool(), false);
}

void tst_form::quitTellsWhenTheInputsCannotBeStoredAndStillEnds_data()
{
    QTest::addColumn<QString>("obstacle");
    // <lock> stands for the store's lock file. nextStart is the end of the message and differs by
    // what is left to read at the next start.
    QTest::addColumn<QString>("because"); // <lock>: the lock file
    QTest::addColumn<QString>("nextStart");
    QTest::newRow("a lock file that can never be taken")
        << "lock"
        << "its lock file <lock> is a folder"
        << "at the next start the fields show what was saved before.";
    // What was saved before could not be read either: the next start is no better than this one.
    QTest::newRow("a folder in the file's place")
        << "folder"
        << "a folder has its name"
        << "at the next start the fields start empty again, as they did this time.";
}

void tst_form::quitTellsWhenTheInputsCannotBeStoredAndStillEnds()
{
    QFETCH(QString, obstacle);
    QFETCH(QString, because);
    QFETCH(QString, nextStart);
#ifdef Q_OS_WIN
    QSKIP("the store is the registry here");
#endif
    // A drive letter is stored first, so "what was saved before" exists in the lock row.
    testsupport::writeStore({"E", {}, {}, false});
    const QString file = settingsstore::open()->fileName();
    const QString lock = file + ".lock";
    // A folder with the lock file's name means the store's lock can never be taken. A folder with
    // the store's own name means the store can be neither read nor written.
    if (obstacle == "lock") {
        QVERIFY(QDir().mkdir(lock));
    } else {
        QVERIFY(QFile::remove(file));
        QVERIFY(QDir().mkdir(file));
    }
    // Both folders are removed afterwards whichever row ran; rmdir on a path that is not there
    // just fails.
    const auto cleanUp = qScopeGuard([&] {
        QDir().rmdir(lock);
        QDir().rmdir(file);
    });
    backup form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.outLineEdit->setText(QStringLiteral("F"));

    QString message;
    QTimer answer;
    // Every 50 ms, an open message box has its text recorded and is accepted, so Quit can go on
    // and end the loop.
    connect(&answer, &QTimer::timeout, &form, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            message = box->text();
            box->accept();
        }
    });
    answer.start(50);
    QTimer::singleShot(0, &form, [&] { QTest::mouseClick(form.quitButton, Qt::LeftButton); });
    QTimer::singleShot(20000, qApp, [] { QApplication::exit(99); });
    const int status = QApplication::exec();

    // The program still ends with status 0 although the entries were not stored.
    QCOMPARE(status, 0);
    // replace changes because in place; the paths are shown with the platform's separators.
    QCOMPARE(message, "Your entries could not be saved in\n" + QDir::toNativeSeparators(file) +
                          "\n\nbecause " + because.replace("<lock>", QDir::toNativeSeparators(lock)) +
                          ".\n\nThe program ends now; " + nextStart);
}

void tst_form::saveAndResetShowWhatTheyDid_data()
{
    QTest::addColumn<bool>("networkMode");
    QTest::addColumn<QString>("button");
    // changed names the script whose bytes must differ after the click; panel is the exact text
    // the panel must then show.
    QTest::addColumn<QString>("changed");
    QTest::addColumn<QString>("panel");

    QTest::newRow("local Save")
        << false << "saveButton"
        << "backup.bat"
        << "Your drive name has been saved\nYou are now read to use the backup utility.";
    QTest::newRow("network Save")
        << true << "netsaveButton"
        << "networkbackup.bat"
        << "Your new Information has been Saved\n\nYou are now read to use the backup utility.\n";
    QTest::newRow("Reset") << true << "pushButton6"
                           << "networkbackup.bat"
                           << "The backup utility has been Reset\n\nNow enter your host name and drive name "
                              "then click Save\n";
}

void tst_form::saveAndResetShowWhatTheyDid()
{
    QFETCH(bool, networkMode);
    QFETCH(QString, button);
    QFETCH(QString, changed);
    QFETCH(QString, panel);

    testsupport::ScriptDir dir;
    dir.write("backup.bat", "REMC: backup\r\n");
    dir.write("restore.bat", "REMC: restore\r\n");
    dir.write("networkbackup.bat", "\\\\aaa\\bbb\r\n");
    dir.write("networkrestore.bat", "::Z:\\saved\\\r\n");
    QVERIFY(QDir(dir.path()).mkdir("reportfiles"));
    // Reset shows a change only where the script is not the template; a network Save fills the script
    // only while it is.
    dir.write("reportfiles/networkbackup.bat",
              button == "netsaveButton" ? "\\\\aaa\\bbb\r\n" : "template\r\n");
    // Kept to check afterwards that the click really changed the script.
    const QByteArray before = dir.read(changed);

    // The mode under test and a drive letter, host and drive name for the Save to write.
    testsupport::writeStore({"E", "host", "share", networkMode});
    backup form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTest::mouseClick(form.findChild<QPushButton *>(button), Qt::LeftButton);
    QCOMPARE(form.textEdit1->toPlainText(), panel);
    QVERIFY2(dir.read(changed) != before, "the script should have changed");

    // A failure shows its own report in the same place.
    QVERIFY(QFile::remove(dir.filePath("reportfiles/networkbackup.bat")));
    QVERIFY(QFile::remove(dir.filePath("restore.bat")));
    QVERIFY(QFile::remove(dir.filePath("networkrestore.bat")));
    QTest::mouseClick(form.findChild<QPushButton *>(button), Qt::LeftButton);
    QVERIFY2(form.textEdit1->toPlainText().endsWith("No script was changed."),
             qPrintable(form.textEdit1->toPlainText()));
}

void tst_form::greetingNamesTheFolderAndWhatIsMissing_data()
{
    QTest::addColumn<bool>("networkMode");
    // Paths relative to the script folder. A "fifo:" prefix makes a named pipe under the rest of
    // the name instead of a file.
    QTest::addColumn<QStringList>("present");
    // The greeting's second line. The first line always names the folder.
    QTest::addColumn<QString>("second");

    QTest::newRow("local, all there")
        << false << QStringList{"backup.bat", "restore.bat"} << "The scripts of local mode are all there.";
    QTest::newRow("local, restore.bat missing") << false << QStringList{"backup.bat", "networkbackup.bat"}
                                                << "Missing there for local mode: restore.bat.";
    QTest::newRow("local, none there")
        << false << QStringList() << "Missing there for local mode: backup.bat, restore.bat.";
    QTest::newRow("network, all there")
        << true << QStringList{"networkbackup.bat", "networkrestore.bat", "reportfiles/networkbackup.bat"}
        << "The scripts of network mode are all there.";
#ifdef Q_OS_UNIX
    QTest::newRow("local, a named pipe for restore.bat")
        << false << QStringList{"backup.bat", "fifo:restore.bat"}
        << "restore.bat is a named pipe (FIFO), not a script.";
#endif
    // Without reportfiles/networkbackup.bat, network mode reports it missing even though both
    // network scripts exist.
    QTest::newRow("network, no template")
        << true << QStringList{"networkbackup.bat", "networkrestore.bat", "backup.bat"}
        << "Missing there for network mode: " + QDir::toNativeSeparators("reportfiles/networkbackup.bat") +
               ".";
}

void tst_form::greetingNamesTheFolderAndWhatIsMissing()
{
    QFETCH(bool, networkMode);
    QFETCH(QStringList, present);
    QFETCH(QString, second);

    testsupport::ScriptDir dir;
    // reportfiles is made in every row, so only the template file itself decides whether the
    // template is there.
    QVERIFY(QDir(dir.path()).mkdir("reportfiles"));
    for (const QString &name : present) {
#ifdef Q_OS_UNIX
        if (name.startsWith("fifo:")) {
            // mid(5) drops the "fifo:" prefix.
            QVERIFY(::mkfifo(QFile::encodeName(dir.filePath(name.mid(5))).constData(), 0644) == 0);
            continue;
        }
#endif
        dir.write(name, "#  E:\n");
    }
    testsupport::writeStore({{}, {}, {}, networkMode});
    backup form;
    // The panel holds exactly two lines: the folder, then what is missing or that all is there.
    QCOMPARE(form.textEdit1->toPlainText(),
             "The scripts are looked for in " + QDir::toNativeSeparators(dir.path()) + ".\n" + second);
    QVERIFY(!form.textEdit1->acceptRichText());
}

// The store file is written and then replaced by a folder, so the entries cannot be read. The
// greeting adds a third line and the fields start empty, as the check on the drive letter shows.
void tst_form::greetingSaysWhenTheEntriesCouldNotBeRead()
{
#ifdef Q_OS_WIN
    QSKIP("the store is the registry here");
#endif
    testsupport::ScriptDir dir;
    dir.write("backup.bat", "#  E:\n");
    dir.write("restore.bat", "#  E:\n");
    testsupport::writeStore({"E", "host", "share", false});
    const QString file = settingsstore::open()->fileName();
    QVERIFY(QFile::remove(file));
    QVERIFY(QDir().mkdir(file));
    // The folder is removed even if a check fails, so later tests can write the store.
    const auto cleanUp = qScopeGuard([&file] { QDir().rmdir(file); });
    backup form;
    QCOMPARE(form.textEdit1->toPlainText(),
             "The scripts are looked for in " + QDir::toNativeSeparators(dir.path()) +
                 ".\nThe scripts of local mode are all there.\nYour entries could not be read from " +
                 QDir::toNativeSeparators(file) + ": a folder has its name. The fields start empty.");
    QCOMPARE(form.outLineEdit->text(), QString());
}

void tst_form::checkBoxSaysWhenTheModeChanges()
{
    testsupport::ScriptDir dir;
    backup form;
    // Cleared so that only the lines the check box adds are left to compare.
    form.textEdit1->clear();
    form.netcheckBox->setChecked(true);
    QTRY_COMPARE(form.textEdit1->toPlainText(),
                 QStringLiteral("The program starts in network mode the next time.\n"));
    // Each change of the box adds a line, so the panel then holds both lines in the order of the
    // changes.
    form.netcheckBox->setChecked(false);
    QTRY_COMPARE(form.textEdit1->toPlainText(),
                 QStringLiteral("The program starts in network mode the next time.\n"
                                "The program stays in local mode.\n"));
}

void tst_form::keyPressesOnlyTheFocusedButton_data()
{
    QTest::addColumn<bool>("networkMode");
    QTest::addColumn<QString>("focused");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    // Qt::KeyboardModifiers and Qt::Key are stored as ints and cast back when the key is sent.
    QTest::addColumn<QString>("slot"); // empty: the key presses nothing

    const struct
    {
        const char *button;
        const char *slot;
        bool enabledLocal;
        bool enabledNetwork;
    } buttons[] = {
        {"quitButton", "fileExit", true, true},    {"backupButton", "convert", true, true},
        {"saveButton", "outbrowse", true, false},  {"restoreButton", "browse", true, false},
        {"netsaveButton", "savenet", false, true}, {"pushButton6", "reset", false, true},
    };
    const struct
    {
        const char *name;
        int key;
        int modifiers;
    } keys[] = {
        {"Return", Qt::Key_Return, Qt::NoModifier},
        {"Enter", Qt::Key_Enter, Qt::KeypadModifier},
        {"Space", Qt::Key_Space, Qt::NoModifier},
    };
    // Per mode: six buttons times three keys, plus the panel and the check box, makes 20 rows, and
    // 40 in all.
    for (const bool network : {false, true}) {
        const char *mode = network ? "network" : "local";
        for (const auto &b : buttons) {
            const bool enabled = network ? b.enabledNetwork : b.enabledLocal;
            for (const auto &k : keys) {
                // A key on a disabled button must reach nothing; on an enabled one, only that
                // button's slot.
                QTest::addRow("%s: %s on %s%s", mode, k.name, b.button, enabled ? "" : ", disabled")
                    << network << b.button << k.key << k.modifiers << (enabled ? b.slot : "");
            }
        }
        // Enter there types a line break or does nothing; it never quits.
        QTest::addRow("%s: Return on the panel", mode)
            << network << "textEdit1" << int(Qt::Key_Return) << int(Qt::NoModifier) << "";
        QTest::addRow("%s: Return on the check box", mode)
            << network << "netcheckBox" << int(Qt::Key_Return) << int(Qt::NoModifier) << "";
    }
}

void tst_form::keyPressesOnlyTheFocusedButton()
{
    QFETCH(bool, networkMode);
    QFETCH(QString, focused);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, slot);

    testsupport::writeStore({"E", "host", "share", networkMode});
    CountingForm form;
    form.show();
    // Active rather than only exposed, because setFocus and key events need the window to have
    // focus.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // In a dialog a default button would answer Enter from every field.
    for (QPushButton *button : form.findChildren<QPushButton *>()) {
        // Neither default nor autoDefault on any push button, so Enter in a field does not press
        // some other button.
        QVERIFY2(!button->autoDefault() && !button->isDefault(),
                 qPrintable(button->objectName() + " would answer Enter from anywhere"));
    }
    auto *widget = form.findChild<QWidget *>(focused);
    QVERIFY(widget);
    widget->setFocus();
    // A disabled button takes no focus; the key is sent to it all the same.
    QCOMPARE(widget->hasFocus(), widget->isEnabled());
    QTest::keyClick(widget, Qt::Key(key), Qt::KeyboardModifiers(modifiers));

    // Exactly one call of the expected slot, or no call at all; any other slot in the map fails
    // the comparison.
    const QMap<QString, int> expected = slot.isEmpty() ? QMap<QString, int>() : QMap<QString, int>{{slot, 1}};
    QCOMPARE(form.calls, expected);
}

void tst_form::enterInAFieldSavesWhatItBelongsToWhereThatSaveIsEnabled_data()
{
    QTest::addColumn<bool>("networkMode");
    QTest::addColumn<QString>("field");
    // A field's Enter reaches the Save of its own mode, and only where that Save is enabled: the
    // drive letter belongs to the local Save, and host and drive name to the network Save.
    QTest::addColumn<QString>("slot"); // empty: Enter does nothing there

    QTest::newRow("local: drive letter") << false << "outLineEdit"
                                         << "outbrowse";
    QTest::newRow("local: host name") << false << "netnamelineEdit" << QString();
    QTest::newRow("local: drive name") << false << "drnamelineEdit" << QString();
    QTest::newRow("network: drive letter") << true << "outLineEdit" << QString();
    QTest::newRow("network: host name") << true << "netnamelineEdit"
                                        << "savenet";
    QTest::newRow("network: drive name") << true << "drnamelineEdit"
                                         << "savenet";
}

void tst_form::enterInAFieldSavesWhatItBelongsToWhereThatSaveIsEnabled()
{
    QFETCH(bool, networkMode);
    QFETCH(QString, field);
    QFETCH(QString, slot);

    testsupport::writeStore({"E", "host", "share", networkMode});
    CountingForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    auto *edit = form.findChild<QLineEdit *>(field);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClick(edit, Qt::Key_Enter); // the one on the number pad

    // Return and number-pad Enter each reach the Save, hence a count of 2.
    const QMap<QString, int> expected = slot.isEmpty() ? QMap<QString, int>() : QMap<QString, int>{{slot, 2}};
    QCOMPARE(form.calls, expected);
    // Enter in a field does not accept or close the dialog.
    QVERIFY(form.isVisible());
}

void tst_form::keyboardStartsInTheActiveModesFirstField_data()
{
    QTest::addColumn<bool>("networkMode");
    QTest::addColumn<QString>("field");
    QTest::newRow("local") << false << "outLineEdit";
    // Where the keyboard starts depends on the stored mode: the drive letter in local mode, the
    // host name in network mode.
    QTest::newRow("network") << true << "netnamelineEdit";
}

void tst_form::keyboardStartsInTheActiveModesFirstField()
{
    QFETCH(bool, networkMode);
    QFETCH(QString, field);

    testsupport::writeStore({{}, {}, {}, networkMode});
    CountingForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QCOMPARE(QApplication::focusWidget()->objectName(), field);
    // Space or Enter right after the start types or saves; it never quits.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(form.calls.value("fileExit"), 0);
}

void tst_form::tabFollowsReadingOrderAndLeavesThePanel_data()
{
    QTest::addColumn<bool>("networkMode");
    QTest::addColumn<QStringList>("order");

    // Each order starts and ends on the panel, so one full round is checked. Buttons disabled in
    // the mode are left out, since Tab skips them.
    QTest::newRow("local") << false
                           << QStringList{"textEdit1",   "netcheckBox", "netnamelineEdit", "drnamelineEdit",
                                          "outLineEdit", "saveButton",  "backupButton",    "restoreButton",
                                          "quitButton",  "textEdit1"};
    QTest::newRow("network") << true << QStringList{"textEdit1",      "netcheckBox",   "netnamelineEdit",
                                                    "drnamelineEdit", "netsaveButton", "pushButton6",
                                                    "outLineEdit",    "backupButton",  "quitButton",
                                                    "textEdit1"};
}

void tst_form::tabFollowsReadingOrderAndLeavesThePanel()
{
    QFETCH(bool, networkMode);
    QFETCH(QStringList, order);

    testsupport::writeStore({{}, {}, {}, networkMode});
    CountingForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.textEdit1->setFocus();
    const QString greeting = form.textEdit1->toPlainText();
    // Starts with the panel, which has the focus; each Tab then adds the widget that gains it.
    QStringList visited{QApplication::focusWidget()->objectName()};
    for (int i = 1; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(visited, order);
    // Tab moves focus away from the panel instead of typing a tab character into it.
    QVERIFY2(form.textEdit1->toPlainText() == greeting, "Tab typed into the panel");

    // Shift+Tab from the end must walk the same round backwards; after reversing, it must equal
    // order.
    QStringList backwards{QApplication::focusWidget()->objectName()};
    for (int i = 1; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        backwards << QApplication::focusWidget()->objectName();
    }
    std::reverse(backwards.begin(), backwards.end());
    QCOMPARE(backwards, order);
    QCOMPARE(form.textEdit1->toPlainText(), greeting);
}

void tst_form::windowKeepsItsSize()
{
    backup form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.minimumSize(), QSize(320, 547));
    QCOMPARE(form.maximumSize(), QSize(320, 547));
    // A request to resize is held to the fixed 320 by 547.
    form.resize(640, 700);
    QCOMPARE(form.size(), QSize(320, 547));
    QVERIFY(form.windowFlags().testFlag(Qt::MSWindowsFixedSizeDialogHint));
    QVERIFY2(!form.windowFlags().testFlag(Qt::WindowMaximizeButtonHint), "the window offers to maximise");
    QVERIFY(form.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(form.windowFlags().testFlag(Qt::WindowCloseButtonHint));
}

void tst_form::fieldsPanelAndSavesAreNamedAndDescribed_data()
{
    QTest::addColumn<QString>("widget");
    // Empty for the panel and the buttons, which have no label of their own.
    QTest::addColumn<QString>("label"); // the label shown for it, if any
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");

    const int field = QAccessible::EditableText;
    const int button = QAccessible::Button;
    // The names are the labels' words: speech control finds a field by what it shows.
    QTest::newRow("drive letter") << "outLineEdit"
                                  << "textLabel3" << field << "Enter drive location"
                                  << "The letter of the backup drive: a single letter, such as E";
    QTest::newRow("host name") << "netnamelineEdit"
                               << "textLabel1_2" << field << "Host name"
                               << "The computer that holds the backup drive: letters, digits and . - _";
    QTest::newRow("drive name")
        << "drnamelineEdit"
        << "textLabel2" << field << "Drive name"
        << "The backup drive's name on that computer: up to 80 letters, digits and . - _ $";
    QTest::newRow("panel") << "textEdit1" << QString() << field << "Output"
                           << "What the running script prints, and the program's reports";
    // Two buttons read Save; the descriptions tell them apart.
    QTest::newRow("local Save") << "saveButton" << QString() << button << "Save"
                                << "Writes the drive letter into backup.bat and restore.bat";
    QTest::newRow("network Save") << "netsaveButton" << QString() << button << "Save"
                                  << "Writes the host name and drive name into the network scripts";
    QTest::newRow("Reset") << "pushButton6" << QString() << button << "Reset"
                           << "Copies the template of the network backup script over it";
}

void tst_form::fieldsPanelAndSavesAreNamedAndDescribed()
{
    QFETCH(QString, widget);
    QFETCH(QString, label);
    QFETCH(int, role);
    QFETCH(QString, name);
    QFETCH(QString, description);

    backup form;
    auto *described = form.findChild<QWidget *>(widget);
    QVERIFY(described);
    // The interface the platform's screen reader would be given for this widget.
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(described);
    QVERIFY(iface);
    QCOMPARE(int(iface->role()), role);
    QCOMPARE(iface->text(QAccessible::Name), name);
    QCOMPARE(iface->text(QAccessible::Description), description);
    QVERIFY2(!description.contains('\n'), "a description is one line");
    if (label.isEmpty())
        return;

    auto *shown = form.findChild<QLabel *>(label);
    QVERIFY(shown);
    // The label's buddy is the field, so the label's mnemonic and the relation below point at it.
    QCOMPARE(shown->buddy(), described);
    QString words = shown->text();
    if (words.endsWith('.'))
        words.chop(1);
    QCOMPARE(name, words);
    // An ampersand would be shown as an underlined mnemonic letter instead of the text.
    QVERIFY2(!shown->text().contains('&'), "the label would show a mnemonic");
    // A screen reader relates the field to the label that names it.
    QAccessibleInterface *labelInterface = QAccessible::queryAccessibleInterface(shown);
    bool related = false;
    // Any one Label relation to the shown label is enough.
    for (const auto &relation : iface->relations(QAccessible::Label))
        related = related || relation.first == labelInterface;
    QVERIFY2(related, "the field is not labelled by its label");
}

void tst_form::everyControlIsNamedAndTabReachesIt_data()
{
    QTest::addColumn<bool>("networkMode");
    QTest::newRow("local") << false;
    QTest::newRow("network") << true;
}

void tst_form::everyControlIsNamedAndTabReachesIt()
{
    QFETCH(bool, networkMode);
    testsupport::writeStore({{}, {}, {}, networkMode});
    backup form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // Nine in either mode, the two buttons of the other mode being disabled: the checks below have
    // something to check.
    QCOMPARE(testsupport::keyboardControls(&form).size(), 9);
    QCOMPARE(testsupport::unnamedControls(&form), QStringList());
    QCOMPARE(testsupport::unreachableControls(&form), QStringList());
    // The window's accessible name is its caption.
    QCOMPARE(testsupport::accessibleName(&form), QStringLiteral("Zelquin-Backup Utility"));
}

QTEST_MAIN(tst_form)
#include "tst_form.moc"
