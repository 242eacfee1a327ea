#include "app/commandline.h"
#include "app/console.h"
#include "form/backup.h"
#include "form/formlook.h"
#include "images/embeddedimages.h"
#include "running/endrequest.h"
#include "running/runlog.h"
#include "settings/folderlock.h"
#include "settings/program.h"

#include <QApplication>
#include <QByteArrayList>
#include <QDir>
#include <QMessageBox>
#include <QScreen>

#include <cstdio>
#include <vector>

// The picture source the form asks for its pictures: set up before main runs, torn down after it
// returns.
static EmbeddedImagesRegistration embeddedImagesRegistration;

namespace {

// A window opened while another window of the program is open goes a step down and to the right of
// where the first one opened, so that it is never exactly on top of it: the operator sees two windows.
// The first goes where Qt puts a window without parent, centred on the screen with room for a frame of
// 10 by 40 pixels; placing it here too places every window the same way.
void placeAmongOtherWindows(QWidget &window, int place)
{
    constexpr int frameWidth = 10;
    constexpr int frameHeight = 40;
    constexpr int step = 40;
    const QRect desk = window.screen()->availableGeometry();
    const QSize framed = window.size() + QSize(frameWidth, frameHeight);
    const QPoint centred(desk.x() + desk.width() / 2 - window.width() / 2 - frameWidth,
                         desk.y() + desk.height() / 2 - window.height() / 2 - frameHeight);
    QPoint at = centred + QPoint(step, step) * place;
    // Past the screen's edge the steps start again from its top left corner.
    if (place > 0 && !desk.contains(QRect(at, framed))) {
        const int fit =
            qMax(1, qMin(desk.width() - framed.width(), desk.height() - framed.height()) / step + 1);
        at = desk.topLeft() + QPoint(step, step) * (place % fit);
    }
    window.move(qMax(at.x(), desk.x()), qMax(at.y(), desk.y()));
}

QStringList argumentList(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

// Without a window: no display is needed, and nothing of the widgets is set up.
int runCommandLine(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    prepareConsole();
    FolderLock::setFrontEnd(QStringLiteral("the command line"));
    return runWithoutWindow(parseCommandLine(QCoreApplication::arguments()));
}

// Without a display the window cannot open; Qt would abort. Said plainly instead.
QString noDisplay(const QStringList &arguments)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    const bool platformNamed = !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ||
                               arguments.contains(QStringLiteral("-platform")) ||
                               arguments.contains(QStringLiteral("--platform"));
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        !platformNamed)
        return QStringLiteral("the window needs a display, and there is none (neither DISPLAY nor "
                              "WAYLAND_DISPLAY is set). Without a window: zqbackup --backup, --restore or "
                              "--schedule; see zqbackup --help.");
#else
    Q_UNUSED(arguments);
#endif
    return {};
}

int runWindow(int argc, char *argv[])
{
    if (const QString problem = noDisplay(argumentList(argc, argv)); !problem.isEmpty()) {
        std::fprintf(stderr, "zqbackup: %s\n", qPrintable(problem));
        return exitstatus::failure;
    }
    // Kept for as long as the application object, which holds on to them.
    static QByteArrayList joined;
    static std::vector<char *> joinedArgv;
    QByteArrayList given;
    for (int i = 0; i < argc; ++i)
        given << QByteArray(argv[i]);
    joined = joinFolderValues(given);
    for (QByteArray &argument : joined)
        joinedArgv.push_back(argument.data());
    joinedArgv.push_back(nullptr);
    int joinedArgc = int(joined.size());
    QApplication app(joinedArgc, joinedArgv.data());
    // What remains once Qt has taken its own options.
    const CommandLine commandLine = parseCommandLine(QCoreApplication::arguments());
    if (!commandLine.problem.isEmpty()) {
        std::fprintf(stderr, "zqbackup: %s\n", qPrintable(commandLine.problem));
        QMessageBox::warning(nullptr, formlook::formTitle(), commandLine.problem);
        return exitstatus::usage;
    }
    // Checked as the command line checks it: a name that is not text could lead to another folder.
    if (const QString reason = enterFolder(commandLine.folder); !reason.isEmpty()) {
        const QString problem =
            QStringLiteral("The scripts cannot be looked for there, because %1.").arg(reason);
        std::fprintf(stderr, "zqbackup: %s\n", qPrintable(problem));
        QMessageBox::warning(nullptr, formlook::formTitle(), problem);
        return exitstatus::usage;
    }
    // Decided once, before the form exists: every widget of the form inherits this font.
    QApplication::setFont(
        formlook::chooseFormFont(QApplication::font(), formlook::shippedFamily(), *QApplication::style()));
    FolderLock::setFrontEnd(QStringLiteral("the window"));
    backup form;
    const std::unique_ptr<WindowSlot> place = WindowSlot::take();
    placeAmongOtherWindows(form, place->number());
    // SIGTERM, SIGHUP and SIGINT end the program as Quit does, script and all, but ask nothing.
    onEndRequest(&form, [&form](int signal) { form.endOnRequest(signal); });
    form.show();
    return app.exec();
}

} // namespace

int main(int argc, char *argv[])
{
    keepStandardStreamsOpen();
    // Neither moves a stored file: the settings and the logs are named where they are kept.
    QCoreApplication::setApplicationName(QStringLiteral("zqbackup"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ZQ_VERSION));
    // The settings and the logs alike: a file size limit fails a write, it does not end the program.
    failWritesPastFileSizeLimit();
    if (argc > 0)
        program::setFileFromStart(QString::fromLocal8Bit(argv[0]));
    if (opensWindow(argumentList(argc, argv)))
        return runWindow(argc, argv);
    return runCommandLine(argc, argv);
}
