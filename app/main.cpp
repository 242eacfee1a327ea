#include "form/backup.h"
#include "form/formlook.h"
#include "images/embeddedimages.h"
#include "running/endrequest.h"

#include <QApplication>

// The picture source the form asks for its pictures: set up before main runs, torn down after it
// returns.
static EmbeddedImagesRegistration embeddedImagesRegistration;

int main(int argc, char *argv[])
{
    // Neither moves a stored file: the settings and the logs are named where they are kept.
    QCoreApplication::setApplicationName(QStringLiteral("zqbackup"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ZQ_VERSION));
    QApplication app(argc, argv);
    // Decided once, before the form exists: every widget of the form inherits this font.
    QApplication::setFont(
        formlook::chooseFormFont(QApplication::font(), formlook::shippedFamily(), *QApplication::style()));
    backup form;
    // SIGTERM, SIGHUP and SIGINT end the program as Quit does, script and all, but ask nothing.
    onEndRequest(&form, [&form](int signal) { form.endOnRequest(signal); });
    form.show();
    return app.exec();
}
