#pragma once

// What the program tells assistive technology as it happens, caught on any platform, the offscreen
// one included. Needs Qt's private GUI headers (Qt6::GuiPrivate): only the platform's accessibility
// can be switched on, and Qt tells nobody of a change while it is off.

#include <private/qguiapplication_p.h>
#include <QAccessible>
#include <QList>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>
#include <QPointer>
#include <QString>

namespace testsupport {

// The platform's accessibility, switched on or off as a screen reader's arrival or departure does it.
inline QPlatformAccessibility *platformAccessibility()
{
    QPlatformIntegration *platform = QGuiApplicationPrivate::platformIntegration();
    return platform ? platform->accessibility() : nullptr;
}

struct AccessibleEventRecord
{
    QAccessible::Event type;
    QPointer<QObject> object;
    int position = -1;    // where text was inserted or removed
    QString textInserted; // line ends as in QTextEdit::toPlainText()
};

// Switches accessibility on while it lives, and keeps every event Qt would send to assistive
// technology meanwhile, in place of sending it.
class AccessibleEventLog
{
public:
    AccessibleEventLog() : m_previous(QAccessible::installUpdateHandler(&AccessibleEventLog::keep))
    {
        current() = this;
        m_wasOn = QAccessible::isActive();
        if (QPlatformAccessibility *accessibility = platformAccessibility())
            accessibility->setActive(true);
    }
    ~AccessibleEventLog()
    {
        if (QPlatformAccessibility *accessibility = platformAccessibility(); accessibility && !m_wasOn)
            accessibility->setActive(false);
        QAccessible::installUpdateHandler(m_previous);
        current() = nullptr;
    }
    AccessibleEventLog(const AccessibleEventLog &) = delete;
    AccessibleEventLog &operator=(const AccessibleEventLog &) = delete;

    // False where the platform cannot switch accessibility on: then nothing is kept.
    bool isOn() const { return QAccessible::isActive(); }

    const QList<AccessibleEventRecord> &events() const { return m_events; }

    // The texts inserted into the object, in the order they came.
    QList<AccessibleEventRecord> insertionsInto(const QObject *object) const
    {
        QList<AccessibleEventRecord> found;
        for (const AccessibleEventRecord &event : m_events) {
            if (event.object == object && !event.textInserted.isEmpty())
                found << event;
        }
        return found;
    }

private:
    static AccessibleEventLog *&current()
    {
        static AccessibleEventLog *log = nullptr;
        return log;
    }

    static void keep(QAccessibleEvent *event)
    {
        AccessibleEventLog *log = current();
        if (!log)
            return;
        AccessibleEventRecord record{event->type(), event->object(), -1, {}};
        if (event->type() == QAccessible::TextInserted) {
            const auto *inserted = static_cast<QAccessibleTextInsertEvent *>(event);
            record.position = inserted->changePosition();
            record.textInserted = inserted->textInserted();
        } else if (event->type() == QAccessible::TextUpdated) {
            const auto *updated = static_cast<QAccessibleTextUpdateEvent *>(event);
            record.position = updated->changePosition();
            record.textInserted = updated->textInserted();
        }
        // A text document separates paragraphs with U+2029.
        record.textInserted.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
        log->m_events << record;
    }

    QAccessible::UpdateHandler m_previous;
    bool m_wasOn = false;
    QList<AccessibleEventRecord> m_events;
};

} // namespace testsupport
