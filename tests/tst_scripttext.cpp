// The script text procedure without a window: the first line and its fields, replace-all, the
// placeholders, and that every byte outside a replaced occurrence comes back unchanged.
#include "editing/scripttext.h"

#include <QTest>

class tst_scripttext : public QObject
{
    Q_OBJECT

private slots:
    void firstLineSliceStopsAtTheFirstLineEnd_data();
    void firstLineSliceStopsAtTheFirstLineEnd();
    void placeholdersAreFilledHostFirst_data();
    void placeholdersAreFilledHostFirst();
    void driveFieldIsReplacedEverywhereAndOtherBytesStay_data();
    void driveFieldIsReplacedEverywhereAndOtherBytesStay();
    void filledInScriptIsRefusedWithAPointerToReset();
    void driveFieldEditRefusesWhatItCannotDoSafely_data();
    void driveFieldEditRefusesWhatItCannotDoSafely();
    void controlCharactersAreFound_data();
    void controlCharactersAreFound();
};

void tst_scripttext::firstLineSliceStopsAtTheFirstLineEnd_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("slice");

    QTest::newRow("empty") << "" << 3 << 3 << "";
    QTest::newRow("begins with a line end") << "\nREM C:\\" << 3 << 3 << "";
    QTest::newRow("three characters") << "abc" << 3 << 3 << "";
    QTest::newRow("one character of the field") << "abcd\nefghij" << 3 << 3 << "d";
    QTest::newRow("two characters") << "abcde" << 3 << 3 << "de";
    QTest::newRow("whole field") << "REM C: backup\n" << 3 << 3 << " C:";
    QTest::newRow("crlf") << "abcde\r\nfghij" << 3 << 3 << "de";
    QTest::newRow("lone cr") << "abcd\refghij" << 3 << 3 << "d";
    QTest::newRow("network field") << "::\\\\server\\share\\dir" << 2 << 9 << "\\\\server\\";
    QTest::newRow("network short line") << "ab" << 2 << 9 << "";
}

void tst_scripttext::firstLineSliceStopsAtTheFirstLineEnd()
{
    QFETCH(QString, text);
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(QString, slice);
    QCOMPARE(firstLineSlice(text, start, length), slice);
}

void tst_scripttext::placeholdersAreFilledHostFirst_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("drive");
    QTest::addColumn<QByteArray>("result");

    const QByteArray script("net use Z: \\\\aaa\\bbb\r\nxcopy C:\\data \\\\aaa\\bbb\\data\r\n");
    QTest::newRow("ordinary")
        << script << "server"
        << "backups"
        << QByteArray("net use Z: \\\\server\\backups\r\nxcopy C:\\data \\\\server\\backups\\data\r\n");
    QTest::newRow("bbb inside the host name stays") << QByteArray("\\\\aaa\\bbb") << "bbbserver"
                                                    << "D" << QByteArray("\\\\bbbserver\\D");
    QTest::newRow("placeholders in any order") << QByteArray("bbb aaa bbb aaa") << "h"
                                               << "d" << QByteArray("d h d h");
    QTest::newRow("only one of them left") << QByteArray("\\\\server\\bbb") << "h"
                                           << "d" << QByteArray("\\\\server\\d");
    QTest::newRow("four b's: first three match") << QByteArray("bbbb") << "h"
                                                 << "d" << QByteArray("db");
    QTest::newRow("aaa inside the drive name stays") << QByteArray("\\\\aaa\\bbb") << "h"
                                                     << "aaa" << QByteArray("\\\\h\\aaa");
    QTest::newRow("capitals are not placeholders") << QByteArray("AAA BBB aaa") << "h"
                                                   << "d" << QByteArray("AAA BBB h");
    QTest::newRow("empty names remove them") << QByteArray("\\\\aaa\\bbb") << ""
                                             << "" << QByteArray("\\\\\\");
    QTest::newRow("utf-8 name") << QByteArray("\\\\aaa") << QString::fromUtf8("sérveur") << ""
                                << QByteArray("\\\\s\xC3\xA9rveur");
}

void tst_scripttext::placeholdersAreFilledHostFirst()
{
    QFETCH(QByteArray, script);
    QFETCH(QString, host);
    QFETCH(QString, drive);
    QFETCH(QByteArray, result);
    const EditResult edited = fillPlaceholders(script, host, drive);
    QCOMPARE(edited.problem, QString());
    QCOMPARE(edited.text, result);
}

void tst_scripttext::filledInScriptIsRefusedWithAPointerToReset()
{
    const EditResult edited = fillPlaceholders("net use \\\\server\\backups\r\n", "other", "x");
    QVERIFY(edited.text.isEmpty());
    QVERIFY2(edited.problem.contains("already written") && edited.problem.contains("Reset"),
             qPrintable(edited.problem));
}

void tst_scripttext::driveFieldIsReplacedEverywhereAndOtherBytesStay_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QByteArray>("result");

    QTest::newRow("later lines too, case kept") << QByteArray("REMC:x local\nxcopy C:x c:x D:\n")
                                                << "E:" << QByteArray("REME: local\nxcopy E: c:x D:\n");
    QTest::newRow("crlf line ends") << QByteArray("REMC:\r\ncopy C:\\a\r\n")
                                    << "F:" << QByteArray("REMF:\r\ncopy F:\\a\r\n");
    QTest::newRow("lone cr line ends")
        << QByteArray("REMC:\rcopy C:\r") << "F:" << QByteArray("REMF:\rcopy F:\r");
    QTest::newRow("no final line end")
        << QByteArray("REMC:\ncopy C:") << "F:" << QByteArray("REMF:\ncopy F:");
    QTest::newRow("byte-order mark kept, not counted")
        << QByteArray("\xEF\xBB\xBFREMC:\ncopy C:\n") << "G:" << QByteArray("\xEF\xBB\xBFREMG:\ncopy G:\n");
    QTest::newRow("bytes invalid in utf-8 kept") << QByteArray("REMC:\n\x80\xFF C: \xE9\xC3(\n")
                                                 << "H:" << QByteArray("REMH:\n\x80\xFF H: \xE9\xC3(\n");
    QTest::newRow("empty field text gives a lone colon")
        << QByteArray("REMC:\ncopy C:\n") << ":" << QByteArray("REM:\ncopy :\n");
    QTest::newRow("one-character field") << QByteArray("REMX\nX X\n") << "E:" << QByteArray("REME:\nE: E:\n");
    QTest::newRow("inside a word it stays")
        << QByteArray("#  e:\ndrive=\"e:\"\necho there: $drive: done\n")
        << "F:" << QByteArray("#  F:\ndrive=\"F:\"\necho there: $drive: done\n");
    QTest::newRow("run on from a word only in the first line")
        << QByteArray("REMC:\ncopy C:\\a ABC: C:\n") << "E:" << QByteArray("REME:\ncopy E:\\a ABC: E:\n");
    QTest::newRow("followed by a word elsewhere it stays")
        << QByteArray(":: Q\nQ Qx xQ Q\n") << "E:" << QByteArray(":: E:\nE: Qx xQ E:\n");
    QTest::newRow("longer replacement shifts the line")
        << QByteArray("REMC:\\x\n") << "backup:" << QByteArray("REMbackup:x\n");
    QTest::newRow("utf-8 field") << QByteArray("REM\xC3\x9C:\\ \xC3\x9C:\\\n")
                                 << "E:" << QByteArray("REME: E:\n");
}

void tst_scripttext::driveFieldIsReplacedEverywhereAndOtherBytesStay()
{
    QFETCH(QByteArray, script);
    QFETCH(QString, replacement);
    QFETCH(QByteArray, result);
    const EditResult edited = replaceDriveField(script, 3, 3, replacement);
    QCOMPARE(edited.problem, QString());
    QCOMPARE(edited.text, result);
}

void tst_scripttext::driveFieldEditRefusesWhatItCannotDoSafely_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QString>("refusal");

    const QString tooShort =
        "its first line is too short to hold the drive field (characters 4 to 6 of its first line)";
    QTest::newRow("empty script") << QByteArray() << "E:" << tooShort;
    QTest::newRow("three characters") << QByteArray("REM\nC: C:\n") << "E:" << tooShort;
    QTest::newRow("begins with a line end") << QByteArray("\r\nREM C:") << "E:" << tooShort;
    QTest::newRow("field not valid text") << QByteArray("REM\xFF\xFE:\n") << "E:"
                                          << "its drive field (characters 4 to 6 of its first line) is not "
                                             "valid text in the system's character encoding";
    const QString noDrive =
        "its drive field (characters 4 to 6 of its first line) is \"%1\", which holds no "
        "letter or digit and so cannot be a drive: write the drive there (for example E:) "
        "and save again";
    const QString control =
        "its drive field (characters 4 to 6 of its first line) holds a zero byte or another "
        "control character, so it cannot be a drive; is the file a text file in the "
        "system's encoding?";
    QTest::newRow("a lone colon left by an earlier save")
        << QByteArray("REM:\ncopy C:\\ D:\\\n") << "E:" << noDrive.arg(":");
    QTest::newRow("blanks and a colon") << QByteArray("REM : x\n") << "E:" << noDrive.arg(" : ");
    QTest::newRow("utf-16 script") << QByteArray(":\0:\0 \0E\0:\0\r\0\n\0", 14) << "E:" << control;
    QTest::newRow("tab in the field") << QByteArray("REM\tE:\n") << "F:" << control;
    QTest::newRow("field ends in the middle of a word")
        << QByteArray("REME:backup\ncopy E:b\n") << "F:"
        << "its drive field (characters 4 to 6 of its first line) is \"E:b\", which ends in the middle of a "
           "word: what is written there is longer than the field. Write the drive there (for example E:) and "
           "save again";
    QTest::newRow("a first line that holds no field")
        << QByteArray("echo hi\necho hello\n") << "G:"
        << "its drive field (characters 4 to 6 of its first line) is \"o h\", which ends in the middle of a "
           "word: what is written there is longer than the field. Write the drive there (for example E:) and "
           "save again";
    QTest::newRow("replacement the encoding cannot hold")
        << QByteArray("REMC:\n") << QString(QChar(0xD800)) + ":"
        << QString("the text \"") + QChar(0xD800) +
               ":\" cannot be written in the system's character encoding";
}

void tst_scripttext::driveFieldEditRefusesWhatItCannotDoSafely()
{
    QFETCH(QByteArray, script);
    QFETCH(QString, replacement);
    QFETCH(QString, refusal);
    const EditResult edited = replaceDriveField(script, 3, 3, replacement);
    QCOMPARE(edited.problem, refusal);
    QVERIFY(edited.text.isEmpty());
}

void tst_scripttext::controlCharactersAreFound_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("found");

    QTest::newRow("plain") << "fileserver" << false;
    QTest::newRow("blanks and punctuation") << " E: \\x;=," << false;
    QTest::newRow("not ascii") << QString::fromUtf8("sérveur") << false;
    QTest::newRow("line feed") << "host\nname" << true;
    QTest::newRow("carriage return") << "E\r" << true;
    QTest::newRow("tab") << "a\tb" << true;
    QTest::newRow("zero") << QString(QChar(0)) << true;
    QTest::newRow("delete") << QString(QChar(0x7F)) << true;
    QTest::newRow("next line") << QString(QChar(0x85)) << true;
    QTest::newRow("line separator") << QString(QChar::LineSeparator) << true;
}

void tst_scripttext::controlCharactersAreFound()
{
    QFETCH(QString, text);
    QFETCH(bool, found);
    QCOMPARE(holdsControlCharacter(text), found);
}

QTEST_APPLESS_MAIN(tst_scripttext)
#include "tst_scripttext.moc"
