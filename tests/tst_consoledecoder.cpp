// How a script's output bytes become text in the console's encoding, piece by piece, with each zero
// byte marked, and the end of its error output that a failure report quotes. The Windows rows run here too:
// the code page decoder is tested with a made-up code page.
#include "running/consoledecoder.h"

#include <QTest>

namespace {

// A made-up double-byte code page, small enough to check by eye: bytes below 0x80 are ASCII, 0xA0 to
// 0xDF single characters, 0x81 to 0x9F lead bytes whose second byte is 0x40 to 0xFC, the rest invalid.
// Like Windows' conversion it takes whole characters and refuses, with a null string, what is not
// valid.
QString testCodePage(QByteArrayView bytes)
{
    QString text;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<uchar>(bytes[i]);
        if (byte < 0x80) {
            text += QLatin1Char(char(byte));
        } else if (byte >= 0xA0 && byte <= 0xDF) {
            text += QChar(0xFF60 + byte - 0xA0);
        } else if (byte >= 0x81 && byte <= 0x9F && i + 1 < bytes.size()) {
            const auto second = static_cast<uchar>(bytes[++i]);
            if (second < 0x40 || second > 0xFC)
                return QString();
            text += QChar(0x4E00 + (byte - 0x81) * 0x100 + second);
        } else {
            return QString();
        }
    }
    return text;
}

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
    return text + decoder.finish();
}

QChar testCharacter(int lead, int second)
{
    return QChar(0x4E00 + (lead - 0x81) * 0x100 + second);
}

const QChar replacement = QChar::ReplacementCharacter;
const QString zero = QString(QChar(zeroByteMark));

} // namespace

class tst_consoledecoder : public QObject
{
    Q_OBJECT

private slots:
    void utf8OutputIsDecodedWholeAcrossPiecesAndZeroMarked_data();
    void utf8OutputIsDecodedWholeAcrossPiecesAndZeroMarked();
    void codePageOutputIsDecodedWholeAcrossPiecesAndZeroMarked_data();
    void codePageOutputIsDecodedWholeAcrossPiecesAndZeroMarked();
#ifndef Q_OS_WIN
    void consoleOutputIsUtf8OnLinuxAndMacOs();
#endif
    void errorTailGivesItsLastCompleteLines_data();
    void errorTailGivesItsLastCompleteLines();
};

void tst_consoledecoder::utf8OutputIsDecodedWholeAcrossPiecesAndZeroMarked_data()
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
    QTest::newRow("character split between two pieces")
        << QList<QByteArray>{"R\xC3", "\xA9sum\xC3\xA9"} << QString::fromUtf16(u"R\u00E9sum\u00E9");
    QTest::newRow("four bytes over three pieces")
        << QList<QByteArray>{"a\xF0\x9F", "\x98", "\x80!"} << QString::fromUtf16(u"a\U0001F600!");
    QTest::newRow("invalid bytes shown as replacements")
        << QList<QByteArray>{"a\x80z\xFF"} << QString("a") + replacement + "z" + replacement;
    QTest::newRow("character never completed, then text")
        << QList<QByteArray>{"a\xC3", "bc"} << QString("a") + replacement + "bc";
    QTest::newRow("character cut by the end of the output")
        << QList<QByteArray>{"ab\xE2\x82"} << QString("ab") + replacement;
    QTest::newRow("invalid bytes at the ends of pieces")
        << QList<QByteArray>{"a\xFF", "b\xC0"} << QString("a") + replacement + "b" + replacement;
    QTest::newRow("two leads in a row, the second completed")
        << QList<QByteArray>{"\xC3", "\xC3\xA9"} << QString(replacement) + QChar(0xE9);
    QTest::newRow("zero marked, the rest of its piece kept")
        << QList<QByteArray>{QByteArray("ab\0cd", 5), "ef"} << QString("ab") + zero + "cdef";
    QTest::newRow("zero first") << QList<QByteArray>{QByteArray("\0abc", 4)} << zero + QString("abc");
    QTest::newRow("zeros in a row") << QList<QByteArray>{QByteArray("\0\0", 2)} << zero + zero;
    // The byte after the zero cannot complete the character begun before it.
    QTest::newRow("zero after half a character") << QList<QByteArray>{"a\xC3", QByteArray("\0\xA9", 2), "z"}
                                                 << QString("a") + replacement + zero + replacement + "z";
    QTest::newRow("zero inside a piece ends a character begun there")
        << QList<QByteArray>{QByteArray("a\xC3\0\xA9", 4), "z"}
        << QString("a") + replacement + zero + replacement + "z";
}

void tst_consoledecoder::utf8OutputIsDecodedWholeAcrossPiecesAndZeroMarked()
{
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(QString, text);
    QCOMPARE(decodeRun(*utf8Decoder(), pieces), text);
}

void tst_consoledecoder::codePageOutputIsDecodedWholeAcrossPiecesAndZeroMarked_data()
{
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<QString>("text");

    QTest::newRow("single bytes") << QList<QByteArray>{"ab\xA1\r\n"}
                                  << QString("ab") + QChar(0xFF61) + "\r\n";
    QTest::newRow("two-byte character")
        << QList<QByteArray>{"\x82\xA0"} << QString(testCharacter(0x82, 0xA0));
    QTest::newRow("lead byte waits for its second byte")
        << QList<QByteArray>{"a\x82", "\xA0z"} << QString("a") + testCharacter(0x82, 0xA0) + "z";
    QTest::newRow("lead byte alone in a piece")
        << QList<QByteArray>{"a", "\x82", "\x41"} << QString("a") + testCharacter(0x82, 0x41);
    QTest::newRow("second byte that looks like a lead byte does not wait")
        << QList<QByteArray>{"\x82\x81", "b"} << testCharacter(0x82, 0x81) + QString("b");
    QTest::newRow("invalid second byte keeps the line end")
        << QList<QByteArray>{"a\x82\n", "b"} << QString("a") + replacement + "\nb";
    QTest::newRow("invalid byte among valid ones")
        << QList<QByteArray>{"a\xFF\x82\xA0"} << QString("a") + replacement + testCharacter(0x82, 0xA0);
    QTest::newRow("lead byte cut by the end of the output")
        << QList<QByteArray>{"ab\x82"} << QString("ab") + replacement;
    QTest::newRow("zero after a lead byte") << QList<QByteArray>{"a\x82", QByteArray("\0\xA0", 2), "z"}
                                            << QString("a") + replacement + zero + QChar(0xFF60) + "z";
    QTest::newRow("zero marked, the rest of its piece kept")
        << QList<QByteArray>{QByteArray("\x82\xA0\0\x82", 4), "b"}
        << testCharacter(0x82, 0xA0) + zero + testCharacter(0x82, 'b');
}

void tst_consoledecoder::codePageOutputIsDecodedWholeAcrossPiecesAndZeroMarked()
{
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(QString, text);
    QCOMPARE(decodeRun(*testCodePageDecoder(), pieces), text);
}

#ifndef Q_OS_WIN
void tst_consoledecoder::consoleOutputIsUtf8OnLinuxAndMacOs()
{
    QCOMPARE(decodeRun(*consoleDecoder(), {"R\xC3", "\xA9sum\xC3\xA9 \xFF"}),
             QString::fromUtf16(u"R\u00E9sum\u00E9 \uFFFD"));
}
#endif

void tst_consoledecoder::errorTailGivesItsLastCompleteLines_data()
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
    QTest::newRow("letters beyond ASCII") << QByteArray("Laufwerk \xC3\x9C: fehlt\n") << false << 10
                                          << QStringList{QString::fromUtf16(u"Laufwerk \u00DC: fehlt")};
    QTest::newRow("character cut at the front of the tail goes with its line")
        << QByteArray("\xA9sum\xC3\xA9\nnext\n") << true << 10 << QStringList{"next"};
    QTest::newRow("invalid byte shown as a replacement")
        << QByteArray("bad \xFF\n") << false << 10 << QStringList{QString("bad ") + replacement};
    QTest::newRow("zero marked in a line")
        << QByteArray("one\ntwo\0three\n", 14) << false << 10 << QStringList{"one", "two" + zero + "three"};
}

void tst_consoledecoder::errorTailGivesItsLastCompleteLines()
{
    QFETCH(QByteArray, tail);
    QFETCH(bool, truncated);
    QFETCH(int, maxLines);
    QFETCH(QStringList, lines);
    QCOMPARE(lastLines(*utf8Decoder(), tail, truncated, maxLines), lines);
}

QTEST_APPLESS_MAIN(tst_consoledecoder)
#include "tst_consoledecoder.moc"
