// How long Save and network Save take on scripts of the largest size the program reads (64 MB), each
// saved or refused, read and written on the disk as the window does it:
//   bench_save [ROUNDS]
// Prints, per case, what came of it, the time of each round, and the time of the costliest script's
// edit alone, in memory: the rest is reading, writing and flushing to the disk.
#include "editing/scriptfiles.h"
#include "editing/scriptops.h"
#include "editing/scripttext.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace {

// The first line, then the body repeated up to the bound.
QByteArray script(const QByteArray &firstLine, const QByteArray &body)
{
    QByteArray text = firstLine;
    text.reserve(maxScriptBytes);
    while (text.size() + body.size() <= maxScriptBytes)
        text += body;
    return text;
}

// The whole bound on one first line: the text repeated, cut at the bound.
QByteArray oneLine(const QByteArray &start, const QByteArray &repeated)
{
    QByteArray text = start + repeated.repeated((maxScriptBytes - start.size()) / repeated.size());
    return text;
}

struct Case
{
    const char *name;
    std::function<void(const QDir &)> lay;
    std::function<ScriptOpOutcome(const QString &)> save;
    // The script whose text costs the most, and that text's edit alone, in memory.
    QString script;
    std::function<EditResult(const QByteArray &)> edit;
};

void write(const QDir &dir, const QString &name, const QByteArray &bytes)
{
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
        std::exit(1);
    }
}

ScriptOpOutcome localSave(const QString &folder)
{
    return saveDriveLetter(folder, QStringLiteral("backup.bat"), QStringLiteral("restore.bat"),
                           QStringLiteral("F"));
}

ScriptOpOutcome networkSave(const QString &folder)
{
    return saveNetworkDetails(folder, QStringLiteral("networkbackup.bat"),
                              QStringLiteral("networkrestore.bat"), QStringLiteral("fileserver"),
                              QStringLiteral("BackupShare"));
}

EditResult localEdit(const QByteArray &text)
{
    return replaceDriveField(text, localDriveField, QStringLiteral("F:"));
}

EditResult networkEdit(const QByteArray &text)
{
    return fillNetworkBackup(text, QByteArray(text.constData(), text.size()),
                             QStringLiteral("reportfiles/networkbackup.bat"), QStringLiteral("fileserver"),
                             QStringLiteral("BackupShare"));
}

EditResult restoreEdit(const QByteArray &text)
{
    return replaceDriveField(text, networkDriveField, QStringLiteral("BackupShare:"));
}

void smallNetworkScripts(const QDir &dir)
{
    QDir(dir).mkdir(QStringLiteral("reportfiles"));
    write(dir, QStringLiteral("networkbackup.bat"), "\\\\aaa\\bbb\n");
    write(dir, QStringLiteral("reportfiles/networkbackup.bat"), "\\\\aaa\\bbb\n");
    write(dir, QStringLiteral("networkrestore.bat"), "# backups:\nshare=\"backups:\"\n");
}

const QList<Case> cases = {
    {"local Save: 64 MB of lines that name the drive",
     [](const QDir &dir) {
         write(dir, QStringLiteral("backup.bat"),
               script("REM E:\n", "xcopy C:\\data E:\\backup /s /y\nif not exist E:\\NUL goto nodrive\n"));
         write(dir, QStringLiteral("restore.bat"), "REM E:\nxcopy E:\\backup C:\\data\n");
     },
     localSave, "backup.bat", localEdit},
    {"local Save: a first line of 64 MB, not valid text before U+FFFD",
     [](const QDir &dir) {
         write(dir, QStringLiteral("backup.bat"), oneLine("#  \xFF", "\xEF\xBF\xBD"));
         write(dir, QStringLiteral("restore.bat"), "REM E:\n");
     },
     localSave, "backup.bat", localEdit},
    {"local Save: a first line of 64 MB, its field everywhere on it",
     [](const QDir &dir) {
         write(dir, QStringLiteral("backup.bat"), oneLine("REM", "\xE3\x82\xA2\xE3\x82\xA2: "));
         write(dir, QStringLiteral("restore.bat"), "REM E:\n");
     },
     localSave, "backup.bat", localEdit},
    {"network Save: a 64 MB template full of placeholders",
     [](const QDir &dir) {
         smallNetworkScripts(dir);
         const QByteArray text =
             script("@echo off\n", "net use \\\\aaa\\bbb\nxcopy C:\\data \\\\aaa\\bbb\\data\n");
         write(dir, QStringLiteral("networkbackup.bat"), text);
         write(dir, QStringLiteral("reportfiles/networkbackup.bat"), text);
     },
     networkSave, "networkbackup.bat", networkEdit},
    {"network Save: 64 MB of host placeholders and one drive placeholder at the end",
     [](const QDir &dir) {
         smallNetworkScripts(dir);
         QByteArray text = oneLine("", "aaa ");
         text.chop(4);
         text += "bbb";
         write(dir, QStringLiteral("networkbackup.bat"), text);
         write(dir, QStringLiteral("reportfiles/networkbackup.bat"), text);
     },
     networkSave, "networkbackup.bat", networkEdit},
    {"network Save: a 64 MB restore script with a grown share name",
     [](const QDir &dir) {
         smallNetworkScripts(dir);
         write(dir, QStringLiteral("networkrestore.bat"),
               script("# ExtraLongShareName:\n",
                      "share=\"ExtraLongShareName:\"; ls network/*/ExtraLongShareName:\n"));
     },
     networkSave, "networkrestore.bat", restoreEdit},
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? qMax(1, QByteArray(argv[1]).toInt()) : 1;
    std::printf("Scripts of %lld bytes (the largest read), %d round(s) each.\n", qlonglong(maxScriptBytes),
                rounds);
    for (const Case &benchCase : cases) {
        QString outcome;
        QStringList times;
        QStringList editTimes;
        for (int round = 0; round < rounds; ++round) {
            QTemporaryDir folder;
            benchCase.lay(QDir(folder.path()));
            {
                QFile file(QDir(folder.path()).filePath(benchCase.script));
                const QByteArray text = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
                QElapsedTimer timer;
                timer.start();
                benchCase.edit(text);
                editTimes << QStringLiteral("%1 ms").arg(timer.elapsed());
            }
            QElapsedTimer timer;
            timer.start();
            const ScriptOpOutcome result = benchCase.save(folder.path());
            times << QStringLiteral("%1 ms").arg(timer.elapsed());
            outcome = result.lines.value(0) == QLatin1String("Your drive name has been saved") ||
                              result.lines.value(0) == QLatin1String("Your new Information has been Saved")
                          ? QStringLiteral("saved")
                          : QStringLiteral("refused: ") + result.lines.value(1).left(90);
        }
        std::printf("%s\n    %s\n    Save, read and written on the disk: %s\n    the edit of %s alone, in "
                    "memory: %s\n",
                    benchCase.name, qPrintable(outcome), qPrintable(times.join(QStringLiteral(", "))),
                    qPrintable(benchCase.script), qPrintable(editTimes.join(QStringLiteral(", "))));
    }
    return 0;
}
