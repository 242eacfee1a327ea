#include "form/backup.h"
#include "form/formlook.h"
#include "images/embeddedimages.h"
#include "running/endrequest.h"
#include "settings/folderlock.h"

#include <QApplication>
#include <QScreen>

// The picture source the form asks for its pictures: set up before main runs, torn down after it
// returns.
static EmbeddedImagesRegistration embeddedImagesRegistration;

// A window opened while another window of the program is open goes a step down and to the right of
// where the first one opened, so that it is never exactly on top of it: the operator sees two windows.
// The first goes where Qt puts a window without parent, centred on the screen with room for a frame of
// 10 by 40 pixels; placing it here too places every window the same way.
static void placeAmongOtherWindows(QWidget &window, int place)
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

int main(int argc, char *argv[])
{
    // Neither moves a stored file: the settings and the logs are named where they are kept.
    QCoreApplication::setApplicationName(QStringLiteral("zqbackup"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ZQ_VERSION));
    QApplication app(argc, argv);
    // Decided once, before the form exists: every widget of the form inherits this font.
    QApplication::setFont(
        formlook::chooseFormFont(QApplication::font(), formlook::shippedFamily(), *QApplication::style()));
    FolderLock::setFrontEnd(QStringLiteral("the window"));
    backup form;
    const std::unique_ptr<WindowSlot> place = WindowSlot::take();
    placeAmongOtherWindows(form, place->number());
    // SIGTERM, SIGHUP and SIGINT end the program as Quit does, script and all, but ask nothing.
    onEndRequest(&form, [&form](int) { form.endOnRequest(); });
    form.show();
    return app.exec();
}
