#include "form/accessibility.h"

#include "form/backup.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>

namespace accessibility {

namespace {

class EnterPressesButton : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            (key->modifiers() & ~Qt::KeypadModifier))
            return false;
        auto *button = static_cast<QAbstractButton *>(watched);
        // Held down, Enter would press it again and again: Backup, then Stop.
        if (!key->isAutoRepeat() && button->isEnabled() && button->hasFocus())
            button->click();
        // Taken here, it never reaches the dialog, which would look for a default button.
        return true;
    }
};

} // namespace

void pressOnEnter(QAbstractButton *button)
{
    if (button->findChild<EnterPressesButton *>(QString(), Qt::FindDirectChildrenOnly))
        return;
    button->installEventFilter(new EnterPressesButton(button));
}

void nameFields(backup &form)
{
    const std::pair<QLabel *, QWidget *> labelled[] = {{form.textLabel3, form.outLineEdit},
                                                       {form.textLabel1_2, form.netnamelineEdit},
                                                       {form.textLabel2, form.drnamelineEdit}};
    for (const auto &[label, field] : labelled) {
        QString name = label->text();
        // A name is no sentence: "Enter drive location." names its field without the full stop.
        if (name.endsWith(QLatin1Char('.')))
            name.chop(1);
        field->setAccessibleName(name);
    }
}

void makeAccessible(backup &form)
{
    const auto tr = [](const char *text) { return QCoreApplication::translate("backup", text); };

    // A screen reader names a field by its label, and relates the two.
    form.textLabel3->setBuddy(form.outLineEdit);
    form.textLabel1_2->setBuddy(form.netnamelineEdit);
    form.textLabel2->setBuddy(form.drnamelineEdit);

    form.textEdit1->setAccessibleName(tr("Output"));
    // What each field takes, as Save checks it; two buttons read Save.
    const std::pair<QWidget *, QString> described[] = {
        {form.outLineEdit, tr("The letter of the backup drive: a single letter, such as E")},
        {form.netnamelineEdit, tr("The computer that holds the backup drive: letters, digits and . - _")},
        {form.drnamelineEdit,
         tr("The backup drive's name on that computer: up to 80 letters, digits and . - _ $")},
        {form.textEdit1, tr("What the running script prints, and the program's reports")},
        {form.saveButton, tr("Writes the drive letter into backup.bat and restore.bat")},
        {form.netsaveButton, tr("Writes the host name and drive name into the network scripts")},
        {form.pushButton6, tr("Copies the template of the network backup script over it")},
    };
    for (const auto &[widget, description] : described)
        widget->setAccessibleDescription(description);

    for (QPushButton *button : form.findChildren<QPushButton *>(QString(), Qt::FindDirectChildrenOnly))
        pressOnEnter(button);
}

} // namespace accessibility
