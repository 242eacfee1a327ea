#include "app/notify.h"

#include "settings/program.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QFileInfo>
#include <QVariantMap>

#include <unistd.h>

namespace {

// A run started by cron gets no address of the session bus; where the operator's session keeps its
// bus in the usual place, that is where their desktop listens.
QDBusConnection sessionBus()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return QDBusConnection::sessionBus();
    const QString socket = QStringLiteral("/run/user/%1/bus").arg(::getuid());
    if (!QFileInfo(socket).exists())
        return QDBusConnection::sessionBus();
    return QDBusConnection::connectToBus(QStringLiteral("unix:path=") + socket,
                                         QStringLiteral("zqbackup-session"));
}

} // namespace

QString notifyDesktop(const QString &summary, const QString &body)
{
    QDBusConnection bus = sessionBus();
    if (!bus.isConnected())
        return QStringLiteral("no desktop session bus can be reached");
    // org.freedesktop.Notifications: app name, replaces id, icon, summary, body, actions, hints, timeout.
    QDBusMessage notify = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("urgency"), QVariant::fromValue(uchar(2))}};
    notify << QString::fromLatin1(program::title) << uint(0) << QStringLiteral("zqbackup") << summary << body
           << QStringList() << hints << -1;
    // A notification service that hangs must not hold up the end of a run.
    const QDBusReply<uint> reply = bus.call(notify, QDBus::Block, 5000);
    if (!reply.isValid())
        return reply.error().message();
    return {};
}
