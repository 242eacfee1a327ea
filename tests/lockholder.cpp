// Another instance of the program, as far as the folder lock goes: takes a scripts folder's lock as the
// window or the command line does, says so on its output, and keeps it until it reads a line or the end
// of its input, or is killed.
//   lockholder LOCK_FOLDER SCRIPTS_FOLDER DOING FROM
// Prints "locked", then "released"; or "busy: <who holds it>" and ends with 75, or "failed: <why>" and
// ends with 1.
#include "settings/folderlock.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 5) {
        std::fputs("usage: lockholder LOCK_FOLDER SCRIPTS_FOLDER DOING FROM\n", stderr);
        return 2;
    }
    FolderLock::setLockFolder(arguments[1]);
    FolderLock::setFrontEnd(arguments[4]);
    QTextStream out(stdout);
    FolderLockTake taken = FolderLock::take(arguments[2], arguments[3]);
    if (!taken.lock) {
        out << (taken.busy ? "busy: " : "failed: ") << taken.problem << Qt::endl;
        return taken.busy ? 75 : 1;
    }
    out << "locked" << Qt::endl;
    QTextStream in(stdin);
    in.readLine();
    taken.lock.reset();
    out << "released" << Qt::endl;
    return 0;
}
