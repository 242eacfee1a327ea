#include "form/backup.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    backup form;
    form.show();
    return app.exec();
}
