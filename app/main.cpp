#include "form/backup.h"
#include "images/embeddedimages.h"

#include <QApplication>

// The picture source the form asks for its pictures: set up before main runs, torn down after it
// returns.
static EmbeddedImagesRegistration embeddedImagesRegistration;

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    backup form;
    form.show();
    return app.exec();
}
