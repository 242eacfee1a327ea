// The script text procedure without a window: the first line and its fields, replace-all, the
// placeholders, and that every byte outside a replaced occurrence comes back unchanged.
#include "editing/scripttext.h"

#include <QTest>

// Data-driven QtTest class: each slot ending in _data builds named rows, and QtTest runs the slot
// of the same name without the suffix once per row, and that slot reads the row's columns by name
// with QFETCH. Only filledInScriptIsRefusedWithAPointerToReset runs without rows.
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
    void blanksAroundTheDriveFieldAreNotPartOfIt_data();
    void blanksAroundTheDriveFieldAreNotPartOfIt();
    void grownNetworkFieldRunsOnToItsColon_data();
    void grownNetworkFieldRunsOnToItsColon();
    void networkFieldThatCannotBeFoundIsRefused_data();
    void networkFieldThatCannotBeFoundIsRefused();
    void networkBackupIsFilledOnlyWhileItIsTheTemplate_data();
    void networkBackupIsFilledOnlyWhileItIsTheTemplate();
    void controlCharactersAreFound_data();
    void controlCharactersAreFound();
};

// Rows give a start index and length counted from zero, and the slice that firstLineSlice must
// return when cut from the first line only. The drive field uses start 3 length 3, and the network
// field uses start 2 length 9.
void tst_scripttext::firstLineSliceStopsAtTheFirstLineEnd_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("slice");

    // Nothing to cut gives an empty slice rather than a refusal: an empty text, a first line that
    // is empty, or a start at or past the end of the first line, as with "abc" at start 3.
    QTest::newRow("empty") << "" << 3 << 3 << "";
    QTest::newRow("begins with a line end") << "\nREM C:\\" << 3 << 3 << "";
    QTest::newRow("three characters") << "abc" << 3 << 3 << "";
    // The first line "abcd" holds only index 3 ('d'), so the line end cuts the three-character
    // slice down to one character.
    QTest::newRow("one character of the field") << "abcd\nefghij" << 3 << 3 << "d";
    QTest::newRow("two characters") << "abcde" << 3 << 3 << "de";
    // A blank at index 3 belongs to the raw slice; the drive-field tests show the blank being
    // dropped later, not here.
    QTest::newRow("whole field") << "REM C: backup\n" << 3 << 3 << " C:";
    // "\r\n" and a lone "\r" both end the first line, so "abcde\r\n" gives "de" and "abcd\r" gives
    // "d".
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

// Rows check that fillPlaceholders puts the host in for each lowercase "aaa" and the drive for
// each "bbb". Each row expects no problem text and exact result bytes.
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
    // The host "bbbserver" holds "bbb", but text already put in is not searched again, so the
    // result keeps it whole.
    QTest::newRow("bbb inside the host name stays") << QByteArray("\\\\aaa\\bbb") << "bbbserver"
                                                    << "D" << QByteArray("\\\\bbbserver\\D");
    // Each placeholder is replaced wherever it stands, not only in the order host-then-drive.
    QTest::newRow("placeholders in any order") << QByteArray("bbb aaa bbb aaa") << "h"
                                               << "d" << QByteArray("d h d h");
    QTest::newRow("only one of them left") << QByteArray("\\\\server\\bbb") << "h"
                                           << "d" << QByteArray("\\\\server\\d");
    // Matching runs from the left and does not overlap: in "bbbb" the first three b's become "d",
    // and the fourth b is left as plain text.
    QTest::newRow("four b's: first three match") << QByteArray("bbbb") << "h"
                                                 << "d" << QByteArray("db");
    QTest::newRow("aaa inside the drive name stays") << QByteArray("\\\\aaa\\bbb") << "h"
                                                     << "aaa" << QByteArray("\\\\h\\aaa");
    // Matching is case-sensitive: "AAA" and "BBB" pass through untouched.
    QTest::newRow("capitals are not placeholders") << QByteArray("AAA BBB aaa") << "h"
                                                   << "d" << QByteArray("AAA BBB h");
    QTest::newRow("empty names remove them") << QByteArray("\\\\aaa\\bbb") << ""
                                             << "" << QByteArray("\\\\\\");
    // The host is written as UTF-8 bytes, so é comes out as the two bytes C3 A9.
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

// A script with neither placeholder is refused outright: the text is empty and the problem says it
// was "already written" and points to Reset. QVERIFY2 prints the problem text if the check fails.
void tst_scripttext::filledInScriptIsRefusedWithAPointerToReset()
{
    const EditResult edited = fillPlaceholders("net use \\\\server\\backups\r\n", "other", "x");
    QVERIFY(edited.text.isEmpty());
    QVERIFY2(edited.problem.contains("already written") && edited.problem.contains("Reset"),
             qPrintable(edited.problem));
}

// Rows for replaceDriveField with localDriveField: the first line's characters 4 to 6 name the
// drive. Every separate occurrence of that drive in the script becomes the replacement, and every
// other byte stays as it was.
void tst_scripttext::driveFieldIsReplacedEverywhereAndOtherBytesStay_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QByteArray>("result");

    // The field "C:\" is trimmed to the drive "C:", so the path after it stays. Matching is
    // case-sensitive: "c:" and "D:" are not the drive and stay.
    QTest::newRow("later lines too, case kept")
        << QByteArray("REMC:\\ local\nxcopy C:\\x c:\\x D:\n")
        << "E:" << QByteArray("REME:\\ local\nxcopy E:\\x c:\\x D:\n");
    QTest::newRow("crlf line ends") << QByteArray("REMC:\r\ncopy C:\\a\r\n")
                                    << "F:" << QByteArray("REMF:\r\ncopy F:\\a\r\n");
    QTest::newRow("lone cr line ends")
        << QByteArray("REMC:\rcopy C:\r") << "F:" << QByteArray("REMF:\rcopy F:\r");
    QTest::newRow("no final line end")
        << QByteArray("REMC:\ncopy C:") << "F:" << QByteArray("REMF:\ncopy F:");
    // A UTF-8 byte-order mark is copied to the output but is not counted as a character, so "C:"
    // is still found at characters 4 to 6 after it.
    QTest::newRow("byte-order mark kept, not counted")
        << QByteArray("\xEF\xBB\xBFREMC:\ncopy C:\n") << "G:" << QByteArray("\xEF\xBB\xBFREMG:\ncopy G:\n");
    // Bytes that are not valid UTF-8 outside the field and the matches (80, FF, E9, C3) come back
    // unchanged.
    QTest::newRow("bytes invalid in utf-8 kept") << QByteArray("REMC:\n\x80\xFF C: \xE9\xC3(\n")
                                                 << "H:" << QByteArray("REMH:\n\x80\xFF H: \xE9\xC3(\n");
    // The replacement ":" is accepted even though it names no drive; the refusal row "a lone colon
    // left by an earlier save" shows what the next save then says.
    QTest::newRow("empty field text gives a lone colon")
        << QByteArray("REMC:\ncopy C:\n") << ":" << QByteArray("REM:\ncopy :\n");
    // The field " e:" drops its leading blank, giving "e:". A quote before it still makes a match,
    // but a word running into it ("there:", "$drive:") does not.
    QTest::newRow("inside a word it stays")
        << QByteArray("#  e:\ndrive=\"e:\"\necho there: $drive: done\n")
        << "F:" << QByteArray("#  F:\ndrive=\"F:\"\necho there: $drive: done\n");
    // In the first line the field "C:" follows "REM" with no break and is still the drive.
    // Elsewhere, "ABC:" ends in "C:" but is a longer word and stays.
    QTest::newRow("run on from a word only in the first line")
        << QByteArray("REMC:\ncopy C:\\a ABC: C:\n") << "E:" << QByteArray("REME:\ncopy E:\\a ABC: E:\n");
    // A letter after the colon does not stop a match ("Q:x" becomes "E:x"), but a letter before it
    // does ("xQ:" stays).
    QTest::newRow("run on from a word elsewhere it stays")
        << QByteArray("REMQ:\nQ: Q:x xQ: Q:\n") << "E:" << QByteArray("REME:\nE: E:x xQ: E:\n");
    // A replacement longer than the drive just pushes the rest of the line to the right; the
    // field's width does not limit it.
    QTest::newRow("longer replacement shifts the line")
        << QByteArray("REMC:\\x\n") << "backup:" << QByteArray("REMbackup:\\x\n");
    // Field positions count characters, not bytes: Ü is two UTF-8 bytes but one character, so
    // characters 4 to 6 are "Ü:\" and the drive is "Ü:".
    QTest::newRow("utf-8 field") << QByteArray("REM\xC3\x9C:\\ \xC3\x9C:\\\n")
                                 << "E:" << QByteArray("REME:\\ E:\\\n");
}

void tst_scripttext::driveFieldIsReplacedEverywhereAndOtherBytesStay()
{
    QFETCH(QByteArray, script);
    QFETCH(QString, replacement);
    QFETCH(QByteArray, result);
    const EditResult edited = replaceDriveField(script, localDriveField, replacement);
    QCOMPARE(edited.problem, QString());
    QCOMPARE(edited.text, result);
}

// Rows where replaceDriveField must refuse. Each expects the exact problem sentence and an empty
// text, and every message names characters 4 to 6 of the first line.
void tst_scripttext::driveFieldEditRefusesWhatItCannotDoSafely_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QString>("refusal");

    const QString tooShort =
        "its first line is too short to hold the drive field (characters 4 to 6 of its first line)";
    // An empty script, a first line of only "REM", and a script that begins with a line end all
    // leave the field with no characters, so all three get the same refusal.
    QTest::newRow("empty script") << QByteArray() << "E:" << tooShort;
    QTest::newRow("three characters") << QByteArray("REM\nC: C:\n") << "E:" << tooShort;
    QTest::newRow("begins with a line end") << QByteArray("\r\nREM C:") << "E:" << tooShort;
    // FF FE cannot be read as text in the system's encoding, so the refusal is about the encoding
    // rather than the drive.
    QTest::newRow("field not valid text") << QByteArray("REM\xFF\xFE:\n") << "E:"
                                          << "its drive field (characters 4 to 6 of its first line) is not "
                                             "valid text in the system's character encoding";
    const QString noDrive =
        "its drive field (characters 4 to 6 of its first line) is \"%1\", which holds no "
        "letter or digit and so cannot be a drive: write the drive there (for example E:) "
        "and save again";
    const QString control =
        "its drive field (characters 4 to 6 of its first line) holds a zero byte or another "
        "control character, so it cannot be a drive: the file may not be a text file in the "
        "system's encoding";
    QTest::newRow("a lone colon left by an earlier save")
        << QByteArray("REM:\ncopy C:\\ D:\\\n") << "E:" << noDrive.arg(":");
    // The blanks around it are not the field's.
    QTest::newRow("blanks and a colon") << QByteArray("REM : x\n") << "E:" << noDrive.arg(":");
    const QString amongWords =
        "its drive field (characters 4 to 6 of its first line) is \"%1\", which cannot be "
        "told from the words around it: a drive holds no blank and ends in a colon. Write "
        "the drive there (for example E:) and save again";
    // The field " E " trims to "E": it has no colon and blanks on both sides, so it can't be told
    // apart from the words around it.
    QTest::newRow("blanks on both sides and no colon")
        << QByteArray("#   E is the drive\ncopy E:\\x\n") << "F:" << amongWords.arg("E");
    QTest::newRow("a blank before and no colon")
        << QByteArray("REM E\ncopy E:\\x\n") << "F:" << amongWords.arg("E");
    QTest::newRow("a blank before the field and no colon")
        << QByteArray("#  E\ncopy E:\\x\n") << "F:" << amongWords.arg("E");
    // The field "E:E" is followed by ":", which continues the name, so the reported text runs on
    // to "E:E".
    QTest::newRow("a blank before, more name after the colon")
        << QByteArray("#  E:E:\ncopy E:\\x\n") << "F:" << amongWords.arg("E:E");
    const QString notADrive =
        "its drive field (characters 4 to 6 of its first line) is \"%1\", which is not a "
        "drive: a drive is a name and its colon, as E: is. Write the drive there (for "
        "example E:) and save again";
    // Words of the script's own, which a Save would rewrite wherever they stand.
    QTest::newRow("a shebang") << QByteArray("#!/bin/sh\nPATH=/usr/bin:/bin\n")
                               << "E:" << notADrive.arg("bin");
    QTest::newRow("an assignment") << QByteArray("drive=\"E:\"\n") << "F:" << notADrive.arg("ve=");
    QTest::newRow("a letter without its colon") << QByteArray("REMX\nX X\n") << "E:" << notADrive.arg("X");
    // The field "a b" has a blank inside and is followed by a blank, so it gets the among-words
    // refusal. Compare "o h" below, which is followed by the letter 'i' and so gets the
    // middle-of-a-word refusal.
    QTest::newRow("a blank inside") << QByteArray("REMa b c\n") << "F:" << amongWords.arg("a b");
    QTest::newRow("blanks only")
        << QByteArray("REM   x\ncopy E:\n") << "F:"
        << "its drive field (characters 4 to 6 of its first line) holds only blanks, so "
           "it cannot be a drive: write the drive there (for example E:) and save again";
    // A UTF-16 script puts zero bytes into the field, and a form feed is a control character too;
    // both get the control refusal rather than a drive check.
    QTest::newRow("utf-16 script") << QByteArray(":\0:\0 \0E\0:\0\r\0\n\0", 14) << "E:" << control;
    QTest::newRow("a form feed in the field") << QByteArray("REM\fE:\n") << "F:" << control;
    // The field "E:b" is followed by "ackup", so the word is longer than the field and the edit is
    // refused.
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
    // A lone high surrogate (U+D800) cannot be encoded, so the refusal is about the replacement,
    // not the script.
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
    const EditResult edited = replaceDriveField(script, localDriveField, replacement);
    QCOMPARE(edited.problem, refusal);
    QVERIFY(edited.text.isEmpty());
}

// Rows, all replacing with "F:", where blanks or tabs next to the field are cut off and only the
// drive is matched. Neighbours such as quotes, slashes, switches, variable syntax and longer names
// decide which occurrences count.
void tst_scripttext::blanksAroundTheDriveFieldAreNotPartOfIt_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QByteArray>("result");

    QTest::newRow("blank before")
        << QByteArray("REM E:\nxcopy C:\\data E:\\backup /s /y\nif not exist E:\\NUL goto nodrive\n")
        << QByteArray("REM F:\nxcopy C:\\data F:\\backup /s /y\nif not exist F:\\NUL goto nodrive\n");
    QTest::newRow("blank after") << QByteArray("#  E: is the backup drive\ndrive=\"E:\"\ncp x E:/x\n")
                                 << QByteArray("#  F: is the backup drive\ndrive=\"F:\"\ncp x F:/x\n");
    // The field " E" has two blanks before it, so the slice ends before the colon; the drive runs
    // on to its colon and becomes "E:".
    QTest::newRow("two blanks before: the field runs on to its colon")
        << QByteArray("REM  E:\ncopy a E:\\a\n") << QByteArray("REM  F:\ncopy a F:\\a\n");
    QTest::newRow("blank before, a path after the colon")
        << QByteArray("#  E:\\\ncopy x E:\\x\n") << QByteArray("#  F:\\\ncopy x F:\\x\n");
    QTest::newRow("a tab before and after") << QByteArray("REM\tE:\t# the drive\ncopy x E:\\x\n")
                                            << QByteArray("REM\tF:\t# the drive\ncopy x F:\\x\n");
    QTest::newRow("crlf line ends") << QByteArray("REM E:\r\nxcopy C:\\data E:\\backup\r\n")
                                    << QByteArray("REM F:\r\nxcopy C:\\data F:\\backup\r\n");
    QTest::newRow("blank before, the drive run on from a word elsewhere stays")
        << QByteArray("REM E:\nset x=THE: E:\n") << QByteArray("REM F:\nset x=THE: F:\n");
    QTest::newRow("blank after, a word that ends in the drive stays")
        << QByteArray("#  E: is E:\\ or E:x, not THE:\n") << QByteArray("#  F: is F:\\ or F:x, not THE:\n");
    // A slash before the drive still gives a match: "./E:/", "/media/E:" and "$HOME/E:" all become
    // F:.
    QTest::newRow("a drive in a path after a slash is the drive")
        << QByteArray("#  E:\ncd ./E:/backup; ls /media/E: $HOME/E:\n")
        << QByteArray("#  F:\ncd ./F:/backup; ls /media/F: $HOME/F:\n");
    // Unlike the paths above, "/R:3", "%R:~0,2%", "!R:!" and "${R:-x}" are switches or variable
    // syntax that only hold "R:", and each stays.
    QTest::newRow("a switch or a variable that holds the drive stays")
        << QByteArray("REM R:\nrobocopy C:\\d R:\\b /R:3 %R:~0,2% !R:! ${R:-x}\n")
        << QByteArray("REM F:\nrobocopy C:\\d F:\\b /R:3 %R:~0,2% !R:! ${R:-x}\n");
    QTest::newRow("a name that ends in the drive stays")
        << QByteArray(":: E:\necho %DRIVE_E:~0,2% E:\n") << QByteArray(":: F:\necho %DRIVE_E:~0,2% F:\n");
}

void tst_scripttext::blanksAroundTheDriveFieldAreNotPartOfIt()
{
    QFETCH(QByteArray, script);
    QFETCH(QByteArray, result);
    const EditResult edited = replaceDriveField(script, localDriveField, "F:");
    QCOMPARE(edited.problem, QString());
    QCOMPARE(edited.text, result);
}

// Rows for networkDriveField (characters 3 to 11) replaced by "data:". A name written there may
// run on past the field to its colon, and the drive is cut at that colon.
void tst_scripttext::grownNetworkFieldRunsOnToItsColon_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QByteArray>("result");

    QTest::newRow("a field that never grew") << QByteArray("# backups:\nshare=\"backups:\" nobackups:\n")
                                             << QByteArray("# data:\nshare=\"data:\" nobackups:\n");
    // The drive ends at its colon; the path after it stays, here and wherever the drive stands.
    QTest::newRow("a path in the field, as the Windows example had it")
        << QByteArray("::Z:\\saved\\ restore\nset share=Z:\nxcopy Z:\\saved\\data\n")
        << QByteArray("::data:\\saved\\ restore\nset share=data:\nxcopy data:\\saved\\data\n");
    QTest::newRow("a name the field's text runs on from stays")
        << QByteArray("# backups:\ncp x old-backups: my_backups: $backups: backups:\n")
        << QByteArray("# data:\ncp x old-backups: my_backups: $backups: data:\n");
    QTest::newRow("grown to a longer name")
        << QByteArray("# BackupShare:\nshare=\"BackupShare:\"\n") << QByteArray("# data:\nshare=\"data:\"\n");
    QTest::newRow("grown, crlf line ends") << QByteArray("::Backup_Share$:\r\nnet use Backup_Share$:\r\n")
                                           << QByteArray("::data:\r\nnet use data:\r\n");
    // Characters 3 to 11 hold exactly "ABCDEFGHI" and the colon is character 12, just past the
    // field. The name runs on to that colon, while "ABCDEFGHI" without a colon elsewhere stays.
    QTest::newRow("nine characters right before the colon")
        << QByteArray("::ABCDEFGHI:\nx ABCDEFGHI: ABCDEFGHI\n") << QByteArray("::data:\nx data: ABCDEFGHI\n");
    // Eighty characters before the colon is still accepted; the refusal rows show that 81 is not.
    QTest::newRow("a name of 80 characters")
        << QByteArray("# " + QByteArray(80, 'n') + ":\n" + QByteArray(80, 'n') + ":\n")
        << QByteArray("# data:\ndata:\n");
    QTest::newRow("blanks on both sides")
        << QByteArray("#  share:  \ncd share:\n") << QByteArray("#  data:  \ncd data:\n");
    QTest::newRow("words after the name") << QByteArray("#  backups: is the share\nshare=\"backups:\"\n")
                                          << QByteArray("#  data: is the share\nshare=\"data:\"\n");
    QTest::newRow("blank before, the name runs on to its colon")
        << QByteArray("#   backups: here\nshare=\"backups:\"\n")
        << QByteArray("#   data: here\nshare=\"data:\"\n");
}

void tst_scripttext::grownNetworkFieldRunsOnToItsColon()
{
    QFETCH(QByteArray, script);
    QFETCH(QByteArray, result);
    const EditResult edited = replaceDriveField(script, networkDriveField, "data:");
    QCOMPARE(edited.problem, QString());
    QCOMPARE(edited.text, result);
}

// Rows where the network field cannot be turned into a drive. In the middle-of-a-word cases the
// message quotes only the nine characters of the field itself.
void tst_scripttext::networkFieldThatCannotBeFoundIsRefused_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QString>("refusal");

    const QString midWord =
        "its drive field (characters 3 to 11 of its first line) is \"%1\", which ends in the "
        "middle of a word: what is written there is longer than the field. Write the drive "
        "there (for example backups:) and save again";
    QTest::newRow("a name of 81 characters")
        << QByteArray("# " + QByteArray(81, 'n') + ":\n") << midWord.arg("nnnnnnnnn");
    QTest::newRow("no colon ends the name") << QByteArray("# BackupShare\n") << midWord.arg("BackupSha");
    // The '/' breaks the name before the colon, so no colon ends the name that starts in the
    // field.
    QTest::newRow("a sign that no name holds before the colon")
        << QByteArray("# BackupShare/x:\n") << midWord.arg("BackupSha");
    QTest::newRow("a name without its colon")
        << QByteArray("# backups\nshare=\"backups:\"\n")
        << "its drive field (characters 3 to 11 of its first line) is \"backups\", which cannot be told "
           "from the words around it: a drive holds no blank and ends in a colon. Write the drive there "
           "(for example backups:) and save again";
    const QString notADrive =
        "its drive field (characters 3 to 11 of its first line) is \"%1\", which is not a "
        "drive: a drive is a name and its colon, as backups: is. Write the drive there "
        "(for example backups:) and save again";
    QTest::newRow("a shebang") << QByteArray("#!/bin/sh\ncp x /bin/sh:\n") << notADrive.arg("/bin/sh");
    // Characters 3 to 11 of share="old:" are are="old:, which runs into the assignment and is not
    // a name with its colon.
    QTest::newRow("an assignment") << QByteArray("share=\"old:\"\nnet use old:\n")
                                   << notADrive.arg("are=\"old:");
    // Ten blanks fill characters 3 to 11, so the 'x' after them is outside the field.
    QTest::newRow("blanks only")
        << QByteArray("#          x\n")
        << "its drive field (characters 3 to 11 of its first line) holds only blanks, so it "
           "cannot be a drive: write the drive there (for example backups:) and save again";
}

void tst_scripttext::networkFieldThatCannotBeFoundIsRefused()
{
    QFETCH(QByteArray, script);
    QFETCH(QString, refusal);
    const EditResult edited = replaceDriveField(script, networkDriveField, "data:");
    QCOMPARE(edited.problem, refusal);
    QVERIFY(edited.text.isEmpty());
}

// Rows for fillNetworkBackup. An empty result column means a refusal, and the test slot then
// expects the exact refusal message.
void tst_scripttext::networkBackupIsFilledOnlyWhileItIsTheTemplate_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QByteArray>("templateText");
    QTest::addColumn<QByteArray>("result"); // empty: refused

    const QByteArray templateText("host=\"aaa\"\nshare=\"bbb\"\ncopy x \\\\aaa\\bbb\n");
    // The script equals the template, so "aaa" becomes bbbserver and "bbb" becomes data. The "bbb"
    // that the host brings in is left alone.
    QTest::newRow("the template") << templateText << templateText
                                  << QByteArray(
                                         "host=\"bbbserver\"\nshare=\"data\"\ncopy x \\\\bbbserver\\data\n");
    // The bytes differ from the template, so the script is refused. Filling it again would turn
    // the "bbb" in "bbbserver" into the drive name.
    QTest::newRow("filled by a Save with a host called bbbserver")
        << QByteArray("host=\"bbbserver\"\nshare=\"backups\"\ncopy x \\\\bbbserver\\backups\n")
        << templateText << QByteArray();
    QTest::newRow("filled with names that hold both placeholders")
        << QByteArray("host=\"aaabbb\"\nshare=\"bbbaaa\"\ncopy x \\\\aaabbb\\bbbaaa\n") << templateText
        << QByteArray();
    // Only a byte-for-byte copy of the template is filled; one changed line is enough for a
    // refusal, even with the placeholders still there.
    QTest::newRow("placeholders left, but a line changed by hand")
        << QByteArray("host=\"aaa\"\nshare=\"bbb\"\ncopy /y x \\\\aaa\\bbb\n") << templateText
        << QByteArray();
    // Changing "\n" to "\r\n" alone makes the script differ from the template, so it is refused.
    QTest::newRow("another line end")
        << QByteArray(templateText).replace("\n", "\r\n") << templateText << QByteArray();
}

// The refusal message names the template path passed in as the third argument.
void tst_scripttext::networkBackupIsFilledOnlyWhileItIsTheTemplate()
{
    QFETCH(QByteArray, script);
    QFETCH(QByteArray, templateText);
    QFETCH(QByteArray, result);
    const EditResult edited =
        fillNetworkBackup(script, templateText, "reportfiles/networkbackup.bat", "bbbserver", "data");
    QCOMPARE(edited.text, result);
    if (result.isEmpty())
        QCOMPARE(
            edited.problem,
            QStringLiteral("it is no longer the template reportfiles/networkbackup.bat: the network details "
                           "were already written into it (or it was changed by hand), and an \"aaa\" or "
                           "\"bbb\" in it now may be part of a name. Click Reset to bring back the template, "
                           "then enter the host name and drive name and click Save"));
    else
        QCOMPARE(edited.problem, QString());
}

// Rows for holdsControlCharacter. Tab, DEL, NEL (U+0085) and the Unicode line separator all count
// as control characters; blanks, punctuation and letters outside ASCII do not.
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

// QTEST_APPLESS_MAIN runs the slots without creating an application object. The .moc include that
// follows is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_APPLESS_MAIN(tst_scripttext)
#include "tst_scripttext.moc"
