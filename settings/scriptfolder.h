#pragma once

#include <QFileInfo>
#include <QString>
#include <QStringList>

// The folder that holds the scripts and the template folder: the program's current directory. On the
// POSIX systems it is ".", so that a folder name that is not valid text never decides which file is
// run or written; Windows paths are whole UTF-16 text, and there it is the full path.
QString scriptFolder();

// Why nothing can be done in the folder (it has been deleted, or cannot be read), for the operator, or
// an empty string when all is well.
QString folderProblem(const QString &folder);

// The path itself, or the nearest folder above it that can be seen: why a path cannot be reached or
// made shows there (a file in the way, a folder that may not be entered or written).
QFileInfo nearestExisting(const QString &path);

// What stands at the path when that is something other than a regular file ("a directory", "a named
// pipe (FIFO)", ...), or an empty string, also when nothing is there.
QString notARegularFile(const QString &path);

// What the panel says at the start: the folder the scripts are looked for in, and which of the active
// mode's scripts are missing there.
QStringList greeting(const QString &folder, bool networkMode);
