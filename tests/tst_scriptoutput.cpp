// The pieces of the runner that need no window: how a script is turned into a command line on each
// platform and when that command could run another file, how output bytes become panel text in the
// console's encoding, the queue that bounds what waits to be shown, and the end of the error output
// that a failure report quotes. The Windows rows run here too: they are pure functions. What cmd.exe
// makes of the command line is checked under Wine by tools/windows.sh.
#include "scripts/consoledecoder.h"
#include "scripts/platform.h"
#include "scripts/scriptoutput.h"

#include <QTest>

Q_DECLARE_METATYPE(ScriptHost)

namespace {

// A made-up double-byte code page, small enough to check by eye: bytes below 0x80 are ASCII, 0xA0 to
// 0xDF single characters, 0x81 to 0x9F lead bytes whose second byte is 0x40 to 0xFC, the rest invalid.
// Like Windows' conversion it takes whole characters and refuses, with a null string, what is not
// valid.
QString testCodePage(QByteArrayView bytes)
{
    // Bytes are read one at a time, with i advanced again inside the lead-byte branch, so that a
    // pair is taken as one character and the loop's own ++i moves past it.
    QString text;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<uchar>(bytes[i]);
        if (byte < 0x80) {
            text += QLatin1Char(char(byte));
        } else if (byte >= 0xA0 && byte <= 0xDF) {
            // Single-byte characters map linearly from 0xA0. For example, byte 0xA1 gives 0xFF60 +
            // 1 = U+FF61, the character the "single bytes" row expects.
            text += QChar(0xFF60 + byte - 0xA0);
        } else if (byte >= 0x81 && byte <= 0x9F && i + 1 < bytes.size()) {
            // This branch is only entered when a second byte exists. A lead byte that is the last
            // byte given fails i + 1 < size, falls to the final else and makes the whole
            // conversion null.
            const auto second = static_cast<uchar>(bytes[++i]);
            if (second < 0x40 || second > 0xFC)
                return QString();
            // For example, lead 0x82 with second byte 0xA0 gives 0x4E00 + 1 * 0x100 + 0xA0 =
            // U+4FA0. testCharacter repeats this formula to build the expected text.
            text += QChar(0x4E00 + (byte - 0x81) * 0x100 + second);
        } else {
            // A null result for the whole input, rather than a partial string, is what the decoder
            // has to turn into replacement characters.
            return QString();
        }
    }
    return text;
}

// Builds a decoder over testCodePage. The bitset marks 0x81 to 0x9F, the same range the conversion
// treats as lead bytes, so the decoder knows which bytes need a partner.
std::unique_ptr<ConsoleDecoder> testCodePageDecoder()
{
    std::bitset<256> leadBytes;
    for (int byte = 0x81; byte <= 0x9F; ++byte)
        leadBytes.set(byte);
    return codePageDecoder(leadBytes, testCodePage);
}

// The text of a whole run's output, piece by piece through one decoder, as a run shows it.
QString decodeRun(ConsoleDecoder &decoder, const QList<QByteArray> &pieces)
{
    QString text;
    for (const QByteArray &piece : pieces)
        text += decodeOutputPiece(decoder, piece);
    // finish() is called once after the last piece, so a character still incomplete at the end of
    // the output shows up here; the rows expect a single replacement for it.
    return text + decoder.finish();
}

// Computes the expected character for a lead and second byte with the same arithmetic as
// testCodePage, so the rows need no literal code points.
QChar testCharacter(int lead, int second)
{
    return QChar(0x4E00 + (lead - 0x81) * 0x100 + second);
}

// U+FFFD, which the rows expect wherever bytes are invalid, cut short or ended by a zero.
const QChar replacement = QChar::ReplacementCharacter;

} // namespace

class tst_scriptoutput : public QObject
{
    Q_OBJECT

private slots:
    void scriptIsRunByItsInterpreterUnderItsFullPath_data();
    void scriptIsRunByItsInterpreterUnderItsFullPath();
    void pathThatCmdWouldExpandIsRefusedNamingTheCharacter_data();
    void pathThatCmdWouldExpandIsRefusedNamingTheCharacter();
    void utf8OutputIsDecodedWholeAcrossPiecesAndCutAtZero_data();
    void utf8OutputIsDecodedWholeAcrossPiecesAndCutAtZero();
    void codePageOutputIsDecodedWholeAcrossPiecesAndCutAtZero_data();
    void codePageOutputIsDecodedWholeAcrossPiecesAndCutAtZero();
#ifndef Q_OS_WIN
    void consoleOutputIsUtf8OnLinuxAndMacOs();
#endif
    void errorTailGivesItsLastCompleteLines_data();
    void errorTailGivesItsLastCompleteLines();
    void queueGivesTextBackInOrderInLineSlices();
    void queueKeepsOnlyTheNewestLinesAndSaysSo();
    void queueBreaksLinesLongerThanTheLineLength_data();
    void queueBreaksLinesLongerThanTheLineLength();
    void queueBoundHoldsForOutputWithoutLineEnds();
    void sliceNeverSplitsALineEndOrACharacter_data();
    void sliceNeverSplitsALineEndOrACharacter();
    void aFinalCrOrHalfPairWaitsForWhatFollows_data();
    void aFinalCrOrHalfPairWaitsForWhatFollows();
    void newestLinesStartAtTheLineEndBeforeThem_data();
    void newestLinesStartAtTheLineEndBeforeThem();
};

// Posix rows expect /bin/sh as the program and the joined path as its one argument. Windows rows
// expect no argument list; the whole command line goes in nativeArguments, with the path in
// backslashes inside two pairs of quotes after /d /s /c.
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
    // A relative directory is joined as given, not made absolute: "." gives "./backup.bat".
    QTest::newRow("posix current directory") << posix << "/bin/sh"
                                             << "."
                                             << "backup.bat"
                                             << "/bin/sh" << QStringList{"./backup.bat"} << QString();
    // The file name starts with a dash, but the argument starts with the directory, so /bin/sh
    // gets it as a path. cmd's special characters stay as they are, because no cmd.exe is
    // involved.
    QTest::newRow("posix blanks, dashes and cmd's specials kept whole")
        << posix << "/bin/sh"
        << "/tmp/R&D (x86) %PATH% !x!"
        << "-n.bat"
        << "/bin/sh" << QStringList{"/tmp/R&D (x86) %PATH% !x!/-n.bat"} << QString();

    // cmd.exe reads everything after /s /c, takes away the outer quotes and runs "<path>".
    const ScriptHost windows = ScriptHost::WindowsCommandInterpreter;
    const QString cmd = QStringLiteral("C:\\Windows\\system32\\cmd.exe");
    // Forward slashes in the directory become backslashes, and the program is the interpreter
    // passed in, unchanged.
    QTest::newRow("windows") << windows << cmd << "C:/Users/op/Backup"
                             << "networkbackup.bat" << cmd << QStringList()
                             << "/d /s /c \"\"C:\\Users\\op\\Backup\\networkbackup.bat\"\"";
    // A bare "cmd" is passed through as the program; nothing resolves it to a full path.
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
    // These characters sit inside the quotes and are expected unchanged. The check at the end of
    // the test also requires that they are not refused.
    QTest::newRow("windows & ^ , ; =")
        << windows << cmd << "C:/R&D/a^b,c;d=e"
        << "backup.bat" << cmd << QStringList() << "/d /s /c \"\"C:\\R&D\\a^b,c;d=e\\backup.bat\"\"";
    QTest::newRow("windows letters beyond ASCII")
        << windows << cmd
        << QString::fromUtf16(u"C:/Users/Jos\u00E9/\u0420\u0435\u0437\u0435\u0440\u0432 \u30D0\u30C3\u30AF")
        << "backup.bat" << cmd << QStringList()
        << QString::fromUtf16(u"/d /s /c \"\"C:\\Users\\Jos\u00E9\\\u0420\u0435\u0437\u0435\u0440\u0432 "
                              u"\u30D0\u30C3\u30AF\\backup.bat\"\"");
    // A network path given as "//fileserver" comes out with two leading backslashes.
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
    // Every row must also pass scriptCommandProblem, so no accepted path is both built and
    // refused.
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
    // In "C:/a!b%c" the "!" comes before the "%", so it is the character the message names.
    QTest::newRow("the first of both is named") << "C:/a!b%c"
                                                << "!";
}

void tst_scriptoutput::pathThatCmdWouldExpandIsRefusedNamingTheCharacter()
{
    QFETCH(QString, directory);
    QFETCH(QString, character);

    const QString problem =
        scriptCommandProblem(ScriptHost::WindowsCommandInterpreter, directory, QStringLiteral("backup.bat"));
    // The expected path joins the directory and file name and turns every "/" into "\". For
    // example, "C:/Backup/Now!" gives "C:\Backup\Now!\backup.bat".
    const QString path = QString(directory + QStringLiteral("/backup.bat")).replace('/', '\\');
    QCOMPARE(problem,
             QStringLiteral("its path %1 holds the character \"%2\", which the command interpreter "
                            "would read as the start of a variable's name, so it could run another "
                            "file; keep the scripts in a folder whose path has no \"%\" and no \"!\"")
                 .arg(path, character));
    // The same directory under PosixShell must give an empty problem, so the refusal applies only
    // to the Windows host.
    QVERIFY2(scriptCommandProblem(ScriptHost::PosixShell, directory, QStringLiteral("backup.bat")).isEmpty(),
             "/bin/sh was refused a path that it takes as one argument");
}

void tst_scriptoutput::utf8OutputIsDecodedWholeAcrossPiecesAndCutAtZero_data()
{
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<QString>("text");

    QTest::newRow("nothing") << QList<QByteArray>{} << QString();
    QTest::newRow("empty piece") << QList<QByteArray>{QByteArray()} << QString();
    QTest::newRow("plain") << QList<QByteArray>{"copying a.txt\r\n"} << QStringLiteral("copying a.txt\r\n");
    QTest::newRow("markup stays text")
        << QList<QByteArray>{"<b>x</b> &amp;"} << QStringLiteral("<b>x</b> &amp;");
    QTest::newRow("letters beyond ASCII") << QList<QByteArray>{"R\xC3\xA9sum\xC3\xA9.doc \xE2\x82\xAC"}
                                          << QString::fromUtf16(u"R\u00E9sum\u00E9.doc \u20AC");
    // "\xC3" ends the first piece and must be held until "\xA9" arrives, so "é" is produced once
    // and not as a replacement plus a stray byte.
    QTest::newRow("character split between two pieces")
        << QList<QByteArray>{"R\xC3", "\xA9sum\xC3\xA9"} << QString::fromUtf16(u"R\u00E9sum\u00E9");
    // F0 9F 98 80 over three pieces gives one character outside the BMP, which is a surrogate pair
    // in the QString.
    QTest::newRow("four bytes over three pieces")
        << QList<QByteArray>{"a\xF0\x9F", "\x98", "\x80!"} << QString::fromUtf16(u"a\U0001F600!");
    // 0x80 is a continuation byte with no lead, and 0xFF is never valid; each becomes one
    // replacement.
    QTest::newRow("invalid bytes shown as replacements")
        << QList<QByteArray>{"a\x80z\xFF"} << QString("a") + replacement + "z" + replacement;
    // When the held lead byte is not followed by a continuation byte, it gives one replacement,
    // and the next piece's "bc" is still decoded whole.
    QTest::newRow("character never completed, then text")
        << QList<QByteArray>{"a\xC3", "bc"} << QString("a") + replacement + "bc";
    // Two bytes of a three-byte character are left at the end; finish() turns them into one
    // replacement, not two.
    QTest::newRow("character cut by the end of the output")
        << QList<QByteArray>{"ab\xE2\x82"} << QString("ab") + replacement;
    QTest::newRow("invalid bytes at the ends of pieces")
        << QList<QByteArray>{"a\xFF", "b\xC0"} << QString("a") + replacement + "b" + replacement;
    // The first 0xC3 is followed by another lead, so it becomes a replacement; the second 0xC3
    // pairs with 0xA9 to give U+00E9.
    QTest::newRow("two leads in a row, the second completed")
        << QList<QByteArray>{"\xC3", "\xC3\xA9"} << QString(replacement) + QChar(0xE9);
    // A zero drops "cd", the rest of its piece, but decoding resumes with the next piece.
    QTest::newRow("zero cuts the rest of its piece")
        << QList<QByteArray>{QByteArray("ab\0cd", 5), "ef"} << QStringLiteral("abef");
    QTest::newRow("zero first") << QList<QByteArray>{QByteArray("\0abc", 4)} << QString();
    // The zero ends the pending lead byte, which gives a replacement, and drops the 0xA9 after it
    // in the same piece; "z" from the next piece is kept.
    QTest::newRow("zero after half a character")
        << QList<QByteArray>{"a\xC3", QByteArray("\0\xA9", 2), "z"} << QString("a") + replacement + "z";
    QTest::newRow("zero inside a piece ends a character begun there")
        << QList<QByteArray>{QByteArray("a\xC3\0\xA9", 4), "z"} << QString("a") + replacement + "z";
}

void tst_scriptoutput::utf8OutputIsDecodedWholeAcrossPiecesAndCutAtZero()
{
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(QString, text);
    // Each row gets a fresh decoder, so bytes held by one row cannot carry into the next.
    QCOMPARE(decodeRun(*utf8Decoder(), pieces), text);
}

void tst_scriptoutput::codePageOutputIsDecodedWholeAcrossPiecesAndCutAtZero_data()
{
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<QString>("text");

    QTest::newRow("single bytes") << QList<QByteArray>{"ab\xA1\r\n"}
                                  << QString("ab") + QChar(0xFF61) + "\r\n";
    QTest::newRow("two-byte character")
        << QList<QByteArray>{"\x82\xA0"} << QString(testCharacter(0x82, 0xA0));
    QTest::newRow("lead byte waits for its second byte")
        << QList<QByteArray>{"a\x82", "\xA0z"} << QString("a") + testCharacter(0x82, 0xA0) + "z";
    // The lead byte is held across a piece boundary even when it is the whole piece; 0x41 then
    // completes it.
    QTest::newRow("lead byte alone in a piece")
        << QList<QByteArray>{"a", "\x82", "\x41"} << QString("a") + testCharacter(0x82, 0x41);
    // The 0x81 here is the second byte of 0x82 and not a new lead, so the pair is decoded at once
    // and "b" follows. Looking only at the final byte of the piece would wrongly hold it.
    QTest::newRow("second byte that looks like a lead byte does not wait")
        << QList<QByteArray>{"\x82\x81", "b"} << testCharacter(0x82, 0x81) + QString("b");
    // "\n" (0x0A) is below 0x40, so it cannot be a second byte. Only the lead becomes a
    // replacement, and the line end is kept rather than swallowed.
    QTest::newRow("invalid second byte keeps the line end")
        << QList<QByteArray>{"a\x82\n", "b"} << QString("a") + replacement + "\nb";
    // 0xFF is neither ASCII, single nor lead, so it gives one replacement, and the pair after it
    // is still decoded.
    QTest::newRow("invalid byte among valid ones")
        << QList<QByteArray>{"a\xFF\x82\xA0"} << QString("a") + replacement + testCharacter(0x82, 0xA0);
    QTest::newRow("lead byte cut by the end of the output")
        << QList<QByteArray>{"ab\x82"} << QString("ab") + replacement;
    // As in UTF-8, a zero after a held lead byte gives a replacement and drops the rest of its
    // piece, including 0xA0.
    QTest::newRow("zero after a lead byte")
        << QList<QByteArray>{"a\x82", QByteArray("\0\xA0", 2), "z"} << QString("a") + replacement + "z";
    QTest::newRow("zero cuts the rest of its piece")
        << QList<QByteArray>{QByteArray("\x82\xA0\0\x82", 4), "b"}
        << testCharacter(0x82, 0xA0) + QString("b");
}

void tst_scriptoutput::codePageOutputIsDecodedWholeAcrossPiecesAndCutAtZero()
{
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(QString, text);
    QCOMPARE(decodeRun(*testCodePageDecoder(), pieces), text);
}

#ifndef Q_OS_WIN
void tst_scriptoutput::consoleOutputIsUtf8OnLinuxAndMacOs()
{
    // Outside Windows the console decoder must behave as UTF-8: the split "é" is joined and 0xFF
    // becomes U+FFFD.
    QCOMPARE(decodeRun(*consoleDecoder(), {"R\xC3", "\xA9sum\xC3\xA9 \xFF"}),
             QString::fromUtf16(u"R\u00E9sum\u00E9 \uFFFD"));
}
#endif

void tst_scriptoutput::errorTailGivesItsLastCompleteLines_data()
{
    QTest::addColumn<QByteArray>("tail");
    QTest::addColumn<bool>("truncated");
    QTest::addColumn<int>("maxLines");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("none") << QByteArray() << false << 10 << QStringList();
    QTest::newRow("whole") << QByteArray("first\nsecond\n") << false << 10 << QStringList{"first", "second"};
    QTest::newRow("no final line end") << QByteArray("only") << false << 10 << QStringList{"only"};
    // With truncated set, the first line is taken to be the cut end of a longer one, so "rst" is
    // dropped even though it ends in a line end.
    QTest::newRow("cut first line left out")
        << QByteArray("rst\nsecond\n") << true << 10 << QStringList{"second"};
    QTest::newRow("windows line ends") << QByteArray("a\r\nb\r\n") << false << 10 << QStringList{"a", "b"};
    // With maxLines 2, only "3" and "4" of the four lines remain.
    QTest::newRow("only the last ones") << QByteArray("1\n2\n3\n4\n") << false << 2 << QStringList{"3", "4"};
    // Trailing lines that are empty or only a blank are dropped, so only "x" is left.
    QTest::newRow("trailing blank lines") << QByteArray("x\n\n \n") << false << 10 << QStringList{"x"};
    QTest::newRow("letters beyond ASCII") << QByteArray("Laufwerk \xC3\x9C: fehlt\n") << false << 10
                                          << QStringList{QString::fromUtf16(u"Laufwerk \u00DC: fehlt")};
    // The tail starts inside a character; since its first line is dropped as truncated, the stray
    // 0xA9 never shows as a replacement.
    QTest::newRow("character cut at the front of the tail goes with its line")
        << QByteArray("\xA9sum\xC3\xA9\nnext\n") << true << 10 << QStringList{"next"};
    QTest::newRow("invalid byte shown as a replacement")
        << QByteArray("bad \xFF\n") << false << 10 << QStringList{QString("bad ") + replacement};
    // The size 14 counts the zero byte. Everything from the zero on is ignored, so "three" is
    // lost.
    QTest::newRow("zero ends the tail")
        << QByteArray("one\ntwo\0three\n", 14) << false << 10 << QStringList{"one", "two"};
}

void tst_scriptoutput::errorTailGivesItsLastCompleteLines()
{
    QFETCH(QByteArray, tail);
    QFETCH(bool, truncated);
    QFETCH(int, maxLines);
    QFETCH(QStringList, lines);
    QCOMPARE(lastLines(*utf8Decoder(), tail, truncated, maxLines), lines);
}

void tst_scriptoutput::queueGivesTextBackInOrderInLineSlices()
{
    // The arguments are the line bound, then the line length, as the later tests name them.
    OutputTail queue(100, 1000);
    queue.append(QStringLiteral("alpha\nbeta\n"));
    queue.append(QStringLiteral("gamma"));
    // last() is the final character held, the "a" of "gamma".
    QCOMPARE(queue.last(), QLatin1Char('a'));
    // Only line ends are counted, so "gamma", which has none yet, adds nothing: two lines.
    QCOMPARE(queue.lineCount(), 2);
    // A slice ends after a line end when one falls in its second half.
    QCOMPARE(queue.takeUntil(queue.sliceEnd(queue.begin(), 8, queue.end())), QStringLiteral("alpha\n"));
    // From 6 with at most 3 characters, no line end falls in "bet", so the slice is cut mid-line
    // at 9.
    QCOMPARE(queue.takeUntil(queue.sliceEnd(queue.begin(), 3, queue.end())), QStringLiteral("bet"));
    // Positions are offsets in the whole output since the queue was made; taking text moves begin
    // but does not renumber.
    QCOMPARE(queue.begin(), 9);
    QCOMPARE(queue.text(queue.begin(), queue.end()), QStringLiteral("a\ngamma"));
    QCOMPARE(queue.takeUntil(queue.sliceEnd(queue.begin(), 100, queue.end())), QStringLiteral("a\ngamma"));
    QVERIFY(queue.isEmpty());
    QCOMPARE(queue.lineCount(), 0);
    // end stays at 16, the 11 + 5 characters appended, after everything has been taken.
    QCOMPARE(queue.end(), 16);
    QVERIFY(!queue.takeDroppedFlag());
}

void tst_scriptoutput::queueKeepsOnlyTheNewestLinesAndSaysSo()
{
    // Line bound 10, against 25 appended lines.
    OutputTail queue(10, 1000);
    QString all;
    for (int i = 1; i <= 25; ++i) {
        const QString line = QString::number(i) + QLatin1Char('\n');
        queue.append(line);
        all += line;
    }
    // The flag reports dropped output once; taking it clears it, so the second call is false.
    QVERIFY(queue.takeDroppedFlag());
    QVERIFY(!queue.takeDroppedFlag());
    const QString kept = queue.text(queue.begin(), queue.end());
    // end still counts every character appended, including those dropped.
    QCOMPARE(queue.end(), all.size());
    QVERIFY2(all.endsWith(kept), "the queue must keep a contiguous end of the output");
    const qsizetype keptLines = kept.count(QLatin1Char('\n'));
    QCOMPARE(queue.lineCount(), keptLines);
    // Up to a few lines over the bound may be held until keepOnlyNewestLines trims to exactly the
    // bound.
    QVERIFY2(keptLines >= 10 && keptLines <= 13, qPrintable(QString::number(keptLines)));
    // Kept text starts at a line start. For example, with 12 lines kept the first is "14", since
    // 26 - 12 = 14.
    QVERIFY(kept.startsWith(QString::number(26 - keptLines) + QLatin1Char('\n')));

    queue.keepOnlyNewestLines();
    // After trimming, exactly the 10 newest lines, "16" to "25", remain.
    QCOMPARE(queue.text(queue.begin(), queue.end()), all.right(all.size() - all.indexOf("16\n")));
}

void tst_scriptoutput::queueBreaksLinesLongerThanTheLineLength_data()
{
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<QString>("queued");
    QTest::addColumn<int>("lines");

    // A line length of 3.
    QTest::newRow("short lines as they are") << QStringList{"ab\nc"} << "ab\nc" << 1;
    QTest::newRow("a full line needs no break") << QStringList{"abc\ndef"} << "abc\ndef" << 1;
    // Breaks go after every third character without a line end: "abc\ndef\ng\nhij\nk" holds three
    // inserted breaks and one real line end, four in all.
    QTest::newRow("longer lines broken") << QStringList{"abcdefg\nhijk"} << "abc\ndef\ng\nhij\nk" << 4;
    // The length count carries across pieces: "ab" then "cd" breaks after "c".
    QTest::newRow("the count goes on across pieces")
        << QStringList{"ab", "cd", "efghij"} << "abc\ndef\nghi\nj" << 3;
    // A lone CR resets the length count and counts as a line, so "def" needs no break and two
    // lines are counted.
    QTest::newRow("CR ends a line") << QStringList{"abc\rdef\rg"} << "abc\rdef\rg" << 2;
    // A CR ending one piece and the LF starting the next count as one line end, with no break
    // inserted between them.
    QTest::newRow("CR LF is one line end, also across pieces")
        << QStringList{"abc\r", "\ndef\r\n"} << "abc\r\ndef\r\n"
        << 2;
    // U+2029 counts as a line end, so "abc" followed by it needs no break and adds one line.
    QTest::newRow("paragraph separator ends a line")
        << QStringList{QString::fromUtf16(u"abc\u2029def")} << QString::fromUtf16(u"abc\u2029def") << 1;
    // U+2028 is an ordinary character here: "ab" plus it fills the length of 3, so a "\n" is
    // inserted after it.
    QTest::newRow("line separator does not")
        << QStringList{QString::fromUtf16(u"ab\u2028cd")} << QString::fromUtf16(u"ab\u2028\ncd") << 1;
    // "ab" plus the pair is four UTF-16 units; the break goes after the pair, not inside it, so
    // this line holds 4 units.
    QTest::newRow("a surrogate pair stays whole")
        << QStringList{QString::fromUtf16(u"ab\U0001F600cd")} << QString::fromUtf16(u"ab\U0001F600\ncd") << 1;
    // No break is inserted yet because nothing follows the completed pair, so no line is counted.
    QTest::newRow("a pair split between pieces stays whole")
        << QStringList{QString::fromUtf16(u"ab\xD83D"), QString::fromUtf16(u"\xDE00")}
        << QString::fromUtf16(u"ab\U0001F600") << 0;
    QTest::newRow("empty pieces change nothing") << QStringList{"", "abcd", ""} << "abc\nd" << 1;
}

void tst_scriptoutput::queueBreaksLinesLongerThanTheLineLength()
{
    QFETCH(QStringList, pieces);
    QFETCH(QString, queued);
    QFETCH(int, lines);

    OutputTail queue(100, 3);
    for (const QString &piece : pieces)
        queue.append(piece);
    QCOMPARE(queue.text(queue.begin(), queue.end()), queued);
    // The end position counts inserted breaks too, so it matches the queued text's size.
    QCOMPARE(queue.end(), queued.size());
    QCOMPARE(queue.lineCount(), lines);
}

void tst_scriptoutput::queueBoundHoldsForOutputWithoutLineEnds()
{
    // Progress dots, or words, with no line end at all: the bound in lines bounds the characters too.
    constexpr int lineLimit = 100;
    constexpr int lineLength = 1000;
    OutputTail queue(lineLimit, lineLength);
    QString all;
    for (int piece = 0; piece < 400; ++piece) {
        QString text;
        for (int word = 0; word < 500; ++word)
            text += QString::number(piece * 500 + word) + QLatin1Char(' ');
        queue.append(text);
        all += text;
        // The bound is 126 lines, the limit plus a quarter plus one, each up to lineLength plus a
        // line end: (100 + 25 + 1) * 1001, plus the piece just appended, which may not be trimmed
        // yet.
        QVERIFY2(queue.size() <= (lineLimit + lineLimit / 4 + 1) * (lineLength + 1) + text.size(),
                 qPrintable(QStringLiteral("%1 characters wait to be shown").arg(queue.size())));
    }
    // More than 200000 characters arrive, twice the 100000 a full queue holds, so dropping must
    // have happened.
    QVERIFY(all.size() > 20 * lineLimit * lineLength / 10);
    QVERIFY(queue.takeDroppedFlag());
    queue.keepOnlyNewestLines();
    // The text has no line ends of its own, so the 100 lines kept are all breaks the queue
    // inserted.
    QCOMPARE(queue.lineCount(), lineLimit);

    const QString kept = queue.text(queue.begin(), queue.end());
    const QStringList displayLines = kept.split(QLatin1Char('\n'));
    // 100 line ends split the text into 101 parts, the last being the unfinished newest line.
    QCOMPARE(displayLines.size(), lineLimit + 1);
    for (const QString &line : displayLines)
        QVERIFY2(line.size() <= lineLength,
                 qPrintable(QStringLiteral("a line of %1 characters").arg(line.size())));
    // Removing the inserted breaks must give back a suffix of the original output, with no
    // characters lost inside what is kept.
    QVERIFY2(all.endsWith(QString(kept).remove(QLatin1Char('\n'))), "the newest output must be kept whole");
}

void tst_scriptoutput::sliceNeverSplitsALineEndOrACharacter_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("maxChars");
    QTest::addColumn<int>("limit"); // -1: the end
    QTest::addColumn<int>("sliceEnd");

    // The line end at 5 puts the end at 6, within the second half of 8, so the slice stops after
    // it.
    QTest::newRow("after a line end in the second half") << "abcde\nfghij" << 0 << 8 << -1 << 6;
    // The only line end, at 3, falls in the first half, so the slice is cut at 8 mid-line.
    QTest::newRow("mid-line when no line end is near") << "ab\ncdefghijkl" << 0 << 8 << -1 << 8;
    // From 2 with room for 100, the slice stops at the limit 7, not at the end of the text.
    QTest::newRow("whole up to the limit") << "abcdefghij" << 2 << 100 << 7 << 7;
    // CR is at 8 and LF at 9; an end at 9 would split them, so it falls back to 8, before the CR.
    QTest::newRow("not between CR and LF") << "abcdefgh\r\nij" << 0 << 9 << -1 << 8;
    // CR LF occupies 6 and 7, so an end at 8 is just after it and is allowed.
    QTest::newRow("after CR LF, not inside it") << "abcdef\r\nxyz" << 0 << 8 << -1 << 8;
    // With at most 7, the end would fall between CR and LF, so it moves back to 6.
    QTest::newRow("CR LF late in the slice") << "abcdef\r\nxyz" << 0 << 7 << -1 << 6;
    // The lone CR at 6 is a line end; the slice ends after it at 7.
    QTest::newRow("a lone CR is a line end") << "abcdef\rxyz" << 0 << 9 << -1 << 7;
    // The pair occupies 7 and 8, so an end at 8 would split it and moves back to 7.
    QTest::newRow("not inside a surrogate pair")
        << QString::fromUtf16(u"abcdefg\U0001F600xyz") << 0 << 8 << -1 << 7;
    // At most 1 character from 2 would split the pair at 2 and 3, so the slice goes to 4 rather
    // than being empty.
    QTest::newRow("a slice of one character keeps the pair")
        << QString::fromUtf16(u"ab\U0001F600") << 2 << 1 << -1 << 4;
    // Likewise, CR LF at 2 and 3 is taken whole, ending at 4.
    QTest::newRow("a slice of one character keeps CR LF") << "ab\r\ncd" << 2 << 1 << -1 << 4;
}

void tst_scriptoutput::sliceNeverSplitsALineEndOrACharacter()
{
    QFETCH(QString, text);
    QFETCH(int, from);
    QFETCH(int, maxChars);
    QFETCH(int, limit);
    QFETCH(int, sliceEnd);

    OutputTail queue(100, 1000);
    queue.append(text);
    // A limit of -1 in the rows stands for queue.end().
    QCOMPARE(queue.sliceEnd(from, maxChars, limit < 0 ? queue.end() : limit), qint64(sliceEnd));
}

void tst_scriptoutput::aFinalCrOrHalfPairWaitsForWhatFollows_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("complete");

    QTest::newRow("nothing") << QString() << 0;
    QTest::newRow("ends with a line feed") << "ab\r\n" << 4;
    // A trailing CR is not complete, because an LF may follow in the next piece; complete text
    // ends at 2.
    QTest::newRow("ends with a CR") << "ab\r" << 2;
    // A lone high surrogate at the end waits for its low half, so complete text ends at 2.
    QTest::newRow("ends with half a pair") << QString::fromUtf16(u"ab\xD83D") << 2;
    QTest::newRow("ends with a whole pair") << QString::fromUtf16(u"ab\U0001F600") << 4;
}

void tst_scriptoutput::aFinalCrOrHalfPairWaitsForWhatFollows()
{
    QFETCH(QString, text);
    QFETCH(int, complete);

    OutputTail queue(100, 1000);
    queue.append(text);
    QCOMPARE(queue.completeEnd(), qint64(complete));
}

void tst_scriptoutput::newestLinesStartAtTheLineEndBeforeThem_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("chars");
    QTest::addColumn<int>("start");

    // Two lines, "three" and "four", are wanted. The start is the "\n" at 7 that ends "two", not
    // the "t" of "three" at 8.
    QTest::newRow("by lines") << "one\ntwo\nthree\nfour\n" << 2 << 100 << 7;
    // The character bound wins: 5 characters back from the end at 18 gives 13, which is the "\n"
    // before "four".
    QTest::newRow("by characters") << "one\ntwo\nthree\nfour" << 100 << 5 << 13;
    // The unfinished "three" is not counted as a line, so the one line wanted is "two". Its start
    // is the CR at 3, not the LF at 4.
    QTest::newRow("before the CR of CR LF") << "one\r\ntwo\r\nthree" << 1 << 100 << 3;
    // Asking for more lines than are held gives the start of the queue, 0.
    QTest::newRow("all when less is held") << "one\ntwo" << 5 << 100 << 0;
}

void tst_scriptoutput::newestLinesStartAtTheLineEndBeforeThem()
{
    QFETCH(QString, text);
    QFETCH(int, lines);
    QFETCH(int, chars);
    QFETCH(int, start);

    OutputTail queue(100, 1000);
    queue.append(text);
    QCOMPARE(queue.newestLinesStart(queue.end(), lines, chars), qint64(start));
}

QTEST_APPLESS_MAIN(tst_scriptoutput)
#include "tst_scriptoutput.moc"
