#include "app/commandline.h"
#include "app/console.h"
#include "form/backup.h"
#include "form/formlook.h"
#include "images/embeddedimages.h"
#include "running/endrequest.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>

#include <cstdio>

// The picture source the form asks for its pictures: set up before main runs, torn down after it
// returns.
static EmbeddedImagesRegistration embeddedImagesRegistration;

namespace {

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
    return runWithoutWindow(parseCommandLine(QCoreApplication::arguments()));
}

int runWindow(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // What remains once Qt has taken its own options.
    const CommandLine commandLine = parseCommandLine(QCoreApplication::arguments());
    if (!commandLine.problem.isEmpty()) {
        std::fprintf(stderr, "zqbackup: %s\n", qPrintable(commandLine.problem));
        QMessageBox::warning(nullptr, formlook::formTitle(), commandLine.problem);
        return exitstatus::usage;
    }
    if (!commandLine.folder.isEmpty() && !QDir::setCurrent(commandLine.folder)) {
        const QString problem =
            QStringLiteral("The folder %1 cannot be opened, so the scripts in it cannot be "
                           "found.")
                .arg(QDir::toNativeSeparators(commandLine.folder));
        std::fprintf(stderr, "zqbackup: %s\n", qPrintable(problem));
        QMessageBox::warning(nullptr, formlook::formTitle(), problem);
        return exitstatus::usage;
    }
    // Decided once, before the form exists: every widget of the form inherits this font.
    QApplication::setFont(
        formlook::chooseFormFont(QApplication::font(), formlook::shippedFamily(), *QApplication::style()));
    backup form;
    // SIGTERM, SIGHUP and SIGINT end the program as Quit does, script and all, but ask nothing.
    onEndRequest(&form, [&form](int signal) { form.endOnRequest(signal); });
    form.show();
    return app.exec();
}

} // namespace

int main(int argc, char *argv[])
{
    // Neither moves a stored file: the settings and the logs are named where they are kept.
    QCoreApplication::setApplicationName(QStringLiteral("zqbackup"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ZQ_VERSION));
    if (opensWindow(argumentList(argc, argv)))
        return runWindow(argc, argv);
    return runCommandLine(argc, argv);
}
