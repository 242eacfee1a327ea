// The queue that bounds what waits to be shown in the panel: text back in order and in slices that
// never split a line end or a character, only the newest lines kept, long lines broken.
#include "form/outputtail.h"

#include <QTest>

class tst_outputtail : public QObject
{
    Q_OBJECT

private slots:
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

void tst_outputtail::queueGivesTextBackInOrderInLineSlices()
{
    OutputTail queue(100, 1000);
    queue.append(QStringLiteral("alpha\nbeta\n"));
    queue.append(QStringLiteral("gamma"));
    QCOMPARE(queue.last(), QLatin1Char('a'));
    QCOMPARE(queue.lineCount(), 2);
    // A slice ends after a line end when one falls in its second half.
    QCOMPARE(queue.takeUntil(queue.sliceEnd(queue.begin(), 8, queue.end())), QStringLiteral("alpha\n"));
    QCOMPARE(queue.takeUntil(queue.sliceEnd(queue.begin(), 3, queue.end())), QStringLiteral("bet"));
    QCOMPARE(queue.begin(), 9);
    QCOMPARE(queue.text(queue.begin(), queue.end()), QStringLiteral("a\ngamma"));
    QCOMPARE(queue.takeUntil(queue.sliceEnd(queue.begin(), 100, queue.end())), QStringLiteral("a\ngamma"));
    QVERIFY(queue.isEmpty());
    QCOMPARE(queue.lineCount(), 0);
    QCOMPARE(queue.end(), 16);
    QVERIFY(!queue.takeDroppedFlag());
}

void tst_outputtail::queueKeepsOnlyTheNewestLinesAndSaysSo()
{
    OutputTail queue(10, 1000);
    QString all;
    for (int i = 1; i <= 25; ++i) {
        const QString line = QString::number(i) + QLatin1Char('\n');
        queue.append(line);
        all += line;
    }
    QVERIFY(queue.takeDroppedFlag());
    QVERIFY(!queue.takeDroppedFlag());
    const QString kept = queue.text(queue.begin(), queue.end());
    QCOMPARE(queue.end(), all.size());
    QVERIFY2(all.endsWith(kept), "the queue must keep a contiguous end of the output");
    const qsizetype keptLines = kept.count(QLatin1Char('\n'));
    QCOMPARE(queue.lineCount(), keptLines);
    QVERIFY2(keptLines >= 10 && keptLines <= 13, qPrintable(QString::number(keptLines)));
    QVERIFY(kept.startsWith(QString::number(26 - keptLines) + QLatin1Char('\n')));

    queue.keepOnlyNewestLines();
    QCOMPARE(queue.text(queue.begin(), queue.end()), all.right(all.size() - all.indexOf("16\n")));
}

void tst_outputtail::queueBreaksLinesLongerThanTheLineLength_data()
{
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<QString>("queued");
    QTest::addColumn<int>("lines");

    // A line length of 3.
    QTest::newRow("short lines as they are") << QStringList{"ab\nc"} << "ab\nc" << 1;
    QTest::newRow("a full line needs no break") << QStringList{"abc\ndef"} << "abc\ndef" << 1;
    QTest::newRow("longer lines broken") << QStringList{"abcdefg\nhijk"} << "abc\ndef\ng\nhij\nk" << 4;
    QTest::newRow("the count goes on across pieces")
        << QStringList{"ab", "cd", "efghij"} << "abc\ndef\nghi\nj" << 3;
    QTest::newRow("CR ends a line") << QStringList{"abc\rdef\rg"} << "abc\rdef\rg" << 2;
    QTest::newRow("CR LF is one line end, also across pieces")
        << QStringList{"abc\r", "\ndef\r\n"} << "abc\r\ndef\r\n"
        << 2;
    QTest::newRow("paragraph separator ends a line")
        << QStringList{QString::fromUtf16(u"abc\u2029def")} << QString::fromUtf16(u"abc\u2029def") << 1;
    QTest::newRow("line separator does not")
        << QStringList{QString::fromUtf16(u"ab\u2028cd")} << QString::fromUtf16(u"ab\u2028\ncd") << 1;
    QTest::newRow("a surrogate pair stays whole")
        << QStringList{QString::fromUtf16(u"ab\U0001F600cd")} << QString::fromUtf16(u"ab\U0001F600\ncd") << 1;
    QTest::newRow("a pair split between pieces stays whole")
        << QStringList{QString::fromUtf16(u"ab\xD83D"), QString::fromUtf16(u"\xDE00")}
        << QString::fromUtf16(u"ab\U0001F600") << 0;
    QTest::newRow("empty pieces change nothing") << QStringList{"", "abcd", ""} << "abc\nd" << 1;
}

void tst_outputtail::queueBreaksLinesLongerThanTheLineLength()
{
    QFETCH(QStringList, pieces);
    QFETCH(QString, queued);
    QFETCH(int, lines);

    OutputTail queue(100, 3);
    for (const QString &piece : pieces)
        queue.append(piece);
    QCOMPARE(queue.text(queue.begin(), queue.end()), queued);
    QCOMPARE(queue.end(), queued.size());
    QCOMPARE(queue.lineCount(), lines);
}

void tst_outputtail::queueBoundHoldsForOutputWithoutLineEnds()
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
        QVERIFY2(queue.size() <= (lineLimit + lineLimit / 4 + 1) * (lineLength + 1) + text.size(),
                 qPrintable(QStringLiteral("%1 characters wait to be shown").arg(queue.size())));
    }
    QVERIFY(all.size() > 20 * lineLimit * lineLength / 10);
    QVERIFY(queue.takeDroppedFlag());
    queue.keepOnlyNewestLines();
    QCOMPARE(queue.lineCount(), lineLimit);

    const QString kept = queue.text(queue.begin(), queue.end());
    const QStringList displayLines = kept.split(QLatin1Char('\n'));
    QCOMPARE(displayLines.size(), lineLimit + 1);
    for (const QString &line : displayLines)
        QVERIFY2(line.size() <= lineLength,
                 qPrintable(QStringLiteral("a line of %1 characters").arg(line.size())));
    QVERIFY2(all.endsWith(QString(kept).remove(QLatin1Char('\n'))), "the newest output must be kept whole");
}

void tst_outputtail::sliceNeverSplitsALineEndOrACharacter_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("maxChars");
    QTest::addColumn<int>("limit"); // -1: the end
    QTest::addColumn<int>("sliceEnd");

    QTest::newRow("after a line end in the second half") << "abcde\nfghij" << 0 << 8 << -1 << 6;
    QTest::newRow("mid-line when no line end is near") << "ab\ncdefghijkl" << 0 << 8 << -1 << 8;
    QTest::newRow("whole up to the limit") << "abcdefghij" << 2 << 100 << 7 << 7;
    QTest::newRow("not between CR and LF") << "abcdefgh\r\nij" << 0 << 9 << -1 << 8;
    QTest::newRow("after CR LF, not inside it") << "abcdef\r\nxyz" << 0 << 8 << -1 << 8;
    QTest::newRow("CR LF late in the slice") << "abcdef\r\nxyz" << 0 << 7 << -1 << 6;
    QTest::newRow("a lone CR is a line end") << "abcdef\rxyz" << 0 << 9 << -1 << 7;
    QTest::newRow("not inside a surrogate pair")
        << QString::fromUtf16(u"abcdefg\U0001F600xyz") << 0 << 8 << -1 << 7;
    QTest::newRow("a slice of one character keeps the pair")
        << QString::fromUtf16(u"ab\U0001F600") << 2 << 1 << -1 << 4;
    QTest::newRow("a slice of one character keeps CR LF") << "ab\r\ncd" << 2 << 1 << -1 << 4;
}

void tst_outputtail::sliceNeverSplitsALineEndOrACharacter()
{
    QFETCH(QString, text);
    QFETCH(int, from);
    QFETCH(int, maxChars);
    QFETCH(int, limit);
    QFETCH(int, sliceEnd);

    OutputTail queue(100, 1000);
    queue.append(text);
    QCOMPARE(queue.sliceEnd(from, maxChars, limit < 0 ? queue.end() : limit), qint64(sliceEnd));
}

void tst_outputtail::aFinalCrOrHalfPairWaitsForWhatFollows_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("complete");

    QTest::newRow("nothing") << QString() << 0;
    QTest::newRow("ends with a line feed") << "ab\r\n" << 4;
    QTest::newRow("ends with a CR") << "ab\r" << 2;
    QTest::newRow("ends with half a pair") << QString::fromUtf16(u"ab\xD83D") << 2;
    QTest::newRow("ends with a whole pair") << QString::fromUtf16(u"ab\U0001F600") << 4;
}

void tst_outputtail::aFinalCrOrHalfPairWaitsForWhatFollows()
{
    QFETCH(QString, text);
    QFETCH(int, complete);

    OutputTail queue(100, 1000);
    queue.append(text);
    QCOMPARE(queue.completeEnd(), qint64(complete));
}

void tst_outputtail::newestLinesStartAtTheLineEndBeforeThem_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("chars");
    QTest::addColumn<int>("start");

    QTest::newRow("by lines") << "one\ntwo\nthree\nfour\n" << 2 << 100 << 7;
    QTest::newRow("by characters") << "one\ntwo\nthree\nfour" << 100 << 5 << 13;
    QTest::newRow("before the CR of CR LF") << "one\r\ntwo\r\nthree" << 1 << 100 << 3;
    QTest::newRow("all when less is held") << "one\ntwo" << 5 << 100 << 0;
}

void tst_outputtail::newestLinesStartAtTheLineEndBeforeThem()
{
    QFETCH(QString, text);
    QFETCH(int, lines);
    QFETCH(int, chars);
    QFETCH(int, start);

    OutputTail queue(100, 1000);
    queue.append(text);
    QCOMPARE(queue.newestLinesStart(queue.end(), lines, chars), qint64(start));
}

QTEST_APPLESS_MAIN(tst_outputtail)
#include "tst_outputtail.moc"
