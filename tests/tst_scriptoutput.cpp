// The pieces of the runner that need no window: how a script is turned into a command line on each
// platform and when that command could run another file, how output bytes become panel text, the
// queue that bounds what waits to be shown, and the end of the error output that a failure report
// quotes. The Windows rows run here too: they are pure functions.
#include "scripts/platform.h"
#include "scripts/scriptoutput.h"

#include <QTest>

Q_DECLARE_METATYPE(ScriptHost)

class tst_scriptoutput : public QObject
{
    Q_OBJECT

private slots:
    void scriptIsRunByItsInterpreterUnderItsFullPath_data();
    void scriptIsRunByItsInterpreterUnderItsFullPath();
    void pathThatCmdWouldExpandIsRefusedNamingTheCharacter_data();
    void pathThatCmdWouldExpandIsRefusedNamingTheCharacter();
    void outputBytesBecomeLatin1TextCutAtZero_data();
    void outputBytesBecomeLatin1TextCutAtZero();
    void errorTailGivesItsLastCompleteLines_data();
    void errorTailGivesItsLastCompleteLines();
    void queueGivesTextBackInOrderInLineSlices();
    void queueKeepsOnlyTheNewestLinesAndSaysSo();
};

void tst_scriptoutput::scriptIsRunByItsInterpreterUnderItsFullPath_data()
{
    QTest::addColumn<ScriptHost>("host");
    QTest::addColumn<QString>("interpreter");
    QTest::addColumn<QString>("directory");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("nativeArguments");

    const ScriptHost posix = ScriptHost::PosixShell;
    QTest::newRow("posix") << posix << "/bin/sh"
                           << "/home/op/backups"
                           << "backup.bat"
                           << "/bin/sh" << QStringList{"/home/op/backups/backup.bat"} << QString();
    QTest::newRow("posix root directory") << posix << "/bin/sh"
                                          << "/"
                                          << "restore.bat"
                                          << "/bin/sh" << QStringList{"/restore.bat"} << QString();
    QTest::newRow("posix current directory") << posix << "/bin/sh"
                                             << "."
                                             << "backup.bat"
                                             << "/bin/sh" << QStringList{"./backup.bat"} << QString();
    QTest::newRow("posix blanks, dashes and cmd's specials kept whole")
        << posix << "/bin/sh"
        << "/tmp/R&D (x86) %PATH% !x!"
        << "-n.bat"
        << "/bin/sh" << QStringList{"/tmp/R&D (x86) %PATH% !x!/-n.bat"} << QString();

    // cmd.exe reads everything after /s /c, takes away the outer quotes and runs "<path>".
    const ScriptHost windows = ScriptHost::WindowsCommandInterpreter;
    const QString cmd = QStringLiteral("C:\\Windows\\system32\\cmd.exe");
    QTest::newRow("windows") << windows << cmd << "C:/Users/op/Backup"
                             << "networkbackup.bat" << cmd << QStringList()
                             << "/d /s /c \"\"C:\\Users\\op\\Backup\\networkbackup.bat\"\"";
    QTest::newRow("windows drive root") << windows << "cmd"
                                        << "D:/"
                                        << "restore.bat"
                                        << "cmd" << QStringList() << "/d /s /c \"\"D:\\restore.bat\"\"";
    QTest::newRow("windows native separators")
        << windows << cmd << "C:\\Users\\op"
        << "backup.bat" << cmd << QStringList() << "/d /s /c \"\"C:\\Users\\op\\backup.bat\"\"";
    QTest::newRow("windows blanks and parentheses")
        << windows << cmd << "C:/Program Files (x86)/Zelquin Backup"
        << "backup.bat" << cmd << QStringList()
        << "/d /s /c \"\"C:\\Program Files (x86)\\Zelquin Backup\\backup.bat\"\"";
    QTest::newRow("windows & ^ , ; =")
        << windows << cmd << "C:/R&D/a^b,c;d=e"
        << "backup.bat" << cmd << QStringList() << "/d /s /c \"\"C:\\R&D\\a^b,c;d=e\\backup.bat\"\"";
    QTest::newRow("windows letters beyond ASCII")
        << windows << cmd
        << QString::fromUtf16(u"C:/Users/Jos\u00E9/\u0420\u0435\u0437\u0435\u0440\u0432 \u30D0\u30C3\u30AF")
        << "backup.bat" << cmd << QStringList()
        << QString::fromUtf16(u"/d /s /c \"\"C:\\Users\\Jos\u00E9\\\u0420\u0435\u0437\u0435\u0440\u0432 "
                              u"\u30D0\u30C3\u30AF\\backup.bat\"\"");
    QTest::newRow("windows network folder")
        << windows << cmd << "//fileserver/scripts"
        << "backup.bat" << cmd << QStringList() << "/d /s /c \"\"\\\\fileserver\\scripts\\backup.bat\"\"";
}

void tst_scriptoutput::scriptIsRunByItsInterpreterUnderItsFullPath()
{
    QFETCH(ScriptHost, host);
    QFETCH(QString, interpreter);
    QFETCH(QString, directory);
    QFETCH(QString, script);
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(QString, nativeArguments);

    const ScriptCommand command = scriptCommand(host, interpreter, directory, script);
    QCOMPARE(command.program, program);
    QCOMPARE(command.arguments, arguments);
    QCOMPARE(command.nativeArguments, nativeArguments);
    QVERIFY2(scriptCommandProblem(host, directory, script).isEmpty(),
             "a script whose command names exactly it was refused");
}

void tst_scriptoutput::pathThatCmdWouldExpandIsRefusedNamingTheCharacter_data()
{
    QTest::addColumn<QString>("directory");
    QTest::addColumn<QString>("character");

    QTest::newRow("percent in the folder") << "C:/Users/op/100% sure"
                                           << "%";
    QTest::newRow("a variable's name between percents") << "C:/Backup/%USERNAME%"
                                                        << "%";
    QTest::newRow("exclamation mark in the folder") << "C:/Backup/Now!"
                                                    << "!";
    QTest::newRow("the first of both is named") << "C:/a!b%c"
                                                << "!";
}

void tst_scriptoutput::pathThatCmdWouldExpandIsRefusedNamingTheCharacter()
{
    QFETCH(QString, directory);
    QFETCH(QString, character);

    const QString problem =
        scriptCommandProblem(ScriptHost::WindowsCommandInterpreter, directory, QStringLiteral("backup.bat"));
    const QString path = QString(directory + QStringLiteral("/backup.bat")).replace('/', '\\');
    QCOMPARE(problem,
             QStringLiteral("its path %1 holds the character \"%2\", which the command interpreter "
                            "would read as the start of a variable's name, so it could run another "
                            "file; keep the scripts in a folder whose path has no \"%\" and no \"!\"")
                 .arg(path, character));
    QVERIFY2(scriptCommandProblem(ScriptHost::PosixShell, directory, QStringLiteral("backup.bat")).isEmpty(),
             "/bin/sh was refused a path that it takes as one argument");
}

void tst_scriptoutput::outputBytesBecomeLatin1TextCutAtZero_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("plain") << QByteArray("copying a.txt\r\n") << QStringLiteral("copying a.txt\r\n");
    QTest::newRow("zero cuts the rest") << QByteArray("ab\0cd", 5) << QStringLiteral("ab");
    QTest::newRow("zero first") << QByteArray("\0abc", 4) << QString();
    QTest::newRow("high bytes") << QByteArray("\x80\xA0\xE9\xFF")
                                << QString::fromUtf16(u"\u0080\u00A0\u00E9\u00FF");
    QTest::newRow("utf-8 shown byte by byte")
        << QByteArray("\xC3\xA9") << QString::fromUtf16(u"\u00C3\u00A9");
    QTest::newRow("markup stays text") << QByteArray("<b>x</b> &amp;") << QStringLiteral("<b>x</b> &amp;");
}

void tst_scriptoutput::outputBytesBecomeLatin1TextCutAtZero()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(decodeOutputPiece(bytes), text);
}

void tst_scriptoutput::errorTailGivesItsLastCompleteLines_data()
{
    QTest::addColumn<QByteArray>("tail");
    QTest::addColumn<bool>("truncated");
    QTest::addColumn<int>("maxLines");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("none") << QByteArray() << false << 10 << QStringList();
    QTest::newRow("whole") << QByteArray("first\nsecond\n") << false << 10 << QStringList{"first", "second"};
    QTest::newRow("no final line end") << QByteArray("only") << false << 10 << QStringList{"only"};
    QTest::newRow("cut first line left out")
        << QByteArray("rst\nsecond\n") << true << 10 << QStringList{"second"};
    QTest::newRow("windows line ends") << QByteArray("a\r\nb\r\n") << false << 10 << QStringList{"a", "b"};
    QTest::newRow("only the last ones") << QByteArray("1\n2\n3\n4\n") << false << 2 << QStringList{"3", "4"};
    QTest::newRow("trailing blank lines") << QByteArray("x\n\n \n") << false << 10 << QStringList{"x"};
}

void tst_scriptoutput::errorTailGivesItsLastCompleteLines()
{
    QFETCH(QByteArray, tail);
    QFETCH(bool, truncated);
    QFETCH(int, maxLines);
    QFETCH(QStringList, lines);
    QCOMPARE(lastLines(tail, truncated, maxLines), lines);
}

void tst_scriptoutput::queueGivesTextBackInOrderInLineSlices()
{
    OutputTail queue(100);
    queue.append(QStringLiteral("alpha\nbeta\n"));
    queue.append(QStringLiteral("gamma"));
    QCOMPARE(queue.last(), QLatin1Char('a'));
    // A slice ends after a line end when one falls in its second half.
    QCOMPARE(queue.take(8), QStringLiteral("alpha\n"));
    QCOMPARE(queue.take(3), QStringLiteral("bet"));
    QCOMPARE(queue.take(100), QStringLiteral("a\ngamma"));
    QVERIFY(queue.isEmpty());
    QVERIFY(!queue.takeDroppedFlag());
}

void tst_scriptoutput::queueKeepsOnlyTheNewestLinesAndSaysSo()
{
    OutputTail queue(10);
    QString all;
    for (int i = 1; i <= 25; ++i) {
        const QString line = QString::number(i) + QLatin1Char('\n');
        queue.append(line);
        all += line;
    }
    QVERIFY(queue.takeDroppedFlag());
    QVERIFY(!queue.takeDroppedFlag());
    const QString kept = queue.take(queue.size());
    QVERIFY2(all.endsWith(kept), "the queue must keep a contiguous end of the output");
    const qsizetype keptLines = kept.count(QLatin1Char('\n'));
    QVERIFY2(keptLines >= 10 && keptLines <= 20, qPrintable(QString::number(keptLines)));
    QVERIFY(kept.startsWith(QString::number(26 - keptLines) + QLatin1Char('\n')));
}

QTEST_APPLESS_MAIN(tst_scriptoutput)
#include "tst_scriptoutput.moc"
