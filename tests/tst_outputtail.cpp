// The queue that bounds what waits to be shown in the panel: text back in order and in slices that
// never split a line end or a character, only the newest lines kept, long lines broken, a line redrawn
// after a bare CR queued once as a terminal shows it, and zero bytes marked.
#include "form/outputtail.h"

#include <QRandomGenerator>
#include <QTest>

class tst_outputtail : public QObject
{
    Q_OBJECT

private slots:
    void queueGivesTextBackInOrderInLineSlices();
    void queueKeepsOnlyTheNewestLinesAndSaysSo();
    void pieceOfMoreLinesThanKeptTakesThePlaceOfAllHeld();
    void queueBreaksLinesLongerThanTheLineLength_data();
    void queueBreaksLinesLongerThanTheLineLength();
    void bareCrRedrawsTheLineAsATerminalShowsIt_data();
    void bareCrRedrawsTheLineAsATerminalShowsIt();
    void lineRestartsTakeBackWhatTheyRedraw_data();
    void lineRestartsTakeBackWhatTheyRedraw();
    void zeroBytesShowAsAMarkAndHideNothing();
    void queueBoundHoldsForOutputWithoutLineEnds();
    void linesAreBrokenAtTheLineLengthWhereverTheyFall_data();
    void linesAreBrokenAtTheLineLengthWhereverTheyFall();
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
    QCOMPARE(queue.takeUntil(queue.sliceEnd(queue.begin(), 8, 100, queue.end())), QStringLiteral("alpha\n"));
    QCOMPARE(queue.takeUntil(queue.sliceEnd(queue.begin(), 3, 100, queue.end())), QStringLiteral("bet"));
    QCOMPARE(queue.begin(), 9);
    QCOMPARE(queue.text(queue.begin(), queue.end()), QStringLiteral("a\ngamma"));
    QCOMPARE(queue.takeUntil(queue.sliceEnd(queue.begin(), 100, 100, queue.end())),
             QStringLiteral("a\ngamma"));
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

void tst_outputtail::pieceOfMoreLinesThanKeptTakesThePlaceOfAllHeld()
{
    OutputTail queue(10, 1000);
    queue.append(QStringLiteral("one\ntwo\nprogress 1\r"));
    QVERIFY(!queue.takeDroppedFlag());
    // Short lines, many more than are kept; what was held before, the CR waiting included, is gone.
    QString piece = QStringLiteral("\n");
    for (int i = 1; i <= 100; ++i)
        piece += QString::number(i) + (i % 2 ? "\n" : "\r\n");
    piece += QStringLiteral("50%\r9");
    const qint64 end = queue.end();
    queue.append(piece);
    QVERIFY(queue.takeDroppedFlag());
    QCOMPARE(queue.text(queue.begin(), queue.end()),
             QStringLiteral("91\n92\r\n93\n94\r\n95\n96\r\n97\n98\r\n99\n100\r\n90%"));
    QCOMPARE(queue.lineCount(), 10);
    QCOMPARE(queue.end(), end + piece.size() - 2);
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
    QTest::newRow("a bare CR ends no line") << QStringList{"abc\rdef\rg"} << "gef" << 0;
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

void tst_outputtail::bareCrRedrawsTheLineAsATerminalShowsIt_data()
{
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<int>("shownAfter"); // all queued before piece number shownAfter is on screen; -1: none
    QTest::addColumn<QString>("queued");
    QTest::addColumn<int>("lines");

    // A line length of 10.
    QTest::newRow("a shorter redraw leaves the rest") << QStringList{"50%\r9"} << -1 << "90%" << 0;
    QTest::newRow("a longer redraw goes on past the old end") << QStringList{"ab\rxyz"} << -1 << "xyz" << 0;
    QTest::newRow("two CRs in a row") << QStringList{"abc\r\rX"} << -1 << "Xbc" << 0;
    QTest::newRow("a CR at the start of a line changes nothing")
        << QStringList{"a\n\rb"} << -1 << "a\nb" << 1;
    QTest::newRow("CR LF stays one line end") << QStringList{"a\r\nb\r\n"} << -1 << "a\r\nb\r\n" << 2;
    QTest::newRow("CR LF split between reads") << QStringList{"a\r", "\nb"} << -1 << "a\r\nb" << 1;
    QTest::newRow("a final CR waits for what follows") << QStringList{"abc\r"} << -1 << "abc" << 0;
    QTest::newRow("a bare CR before a paragraph separator")
        << QStringList{QString::fromUtf16(u"abc\r\u2029d")} << -1 << QString::fromUtf16(u"abc\u2029d") << 1;
    QTest::newRow("redraws in one read, queued once")
        << QStringList{"warning\n  1/3\r  2/3\r  3/3\r\n"} << -1 << "warning\n  3/3\r\n"
        << 2;
    QTest::newRow("redraws over several reads, queued once")
        << QStringList{"warning\n", "  1/3\r", "  2/3\r", "  3/3\r", "\n"} << -1 << "warning\n  3/3\r\n"
        << 2;
    QString progress;
    for (int i = 1; i <= 20000; ++i)
        progress += QString::number(i).rightJustified(5) + "/20k\r";
    QTest::newRow("20,000 redraws, queued once")
        << QStringList{"warning\n", progress, "\n"} << -1 << "warning\n20000/20k\r\n"
        << 2;
    QTest::newRow("only the last display line of a long line is redrawn")
        << QStringList{"0123456789abc\rXY"} << -1 << "0123456789\nXYc" << 1;
    QTest::newRow("a character over half a pair blanks the other half")
        << QStringList{QString::fromUtf16(u"\U0001F600b\rx")} << -1 << "x b" << 0;
    // Where the line may be on screen, it is queued whole after a CR that restarts it.
    QTest::newRow("a redraw of a line on screen")
        << QStringList{"abcdef", "\rxyz"} << 1 << "abcdef\rxyzdef" << 0;
    QTest::newRow("redrawn twice in one read")
        << QStringList{"abcdef", "\rxyz\rXY"} << 1 << "abcdef\rXYzdef" << 0;
    QTest::newRow("part of the line on screen") << QStringList{"abc", "de\rX"} << 1 << "abc\rXbcde" << 0;
    QTest::newRow("a redraw that changes nothing") << QStringList{"abc", "\rab"} << 1 << "abc" << 0;
    QTest::newRow("a redraw, then a line end") << QStringList{"50%", "\r60%\n"} << 1 << "50%\r60%\n" << 1;
    QTest::newRow("the lines before it stay")
        << QStringList{"one\nabc", "\rX\ntwo"} << 1 << "one\nabc\rXbc\ntwo" << 2;
}

void tst_outputtail::bareCrRedrawsTheLineAsATerminalShowsIt()
{
    QFETCH(QStringList, pieces);
    QFETCH(int, shownAfter);
    QFETCH(QString, queued);
    QFETCH(int, lines);

    OutputTail queue(100, 10);
    for (int i = 0; i < pieces.size(); ++i) {
        if (i == shownAfter)
            queue.markShown(queue.end());
        queue.append(pieces[i]);
    }
    QCOMPARE(queue.text(queue.begin(), queue.end()), queued);
    QCOMPARE(queue.end(), queued.size());
    QCOMPARE(queue.lineCount(), lines);
}

void tst_outputtail::lineRestartsTakeBackWhatTheyRedraw_data()
{
    QTest::addColumn<QString>("queued");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("restartsShownLine");

    QTest::newRow("no CR") << "abc\ndef"
                           << "abc\ndef" << false;
    QTest::newRow("CR LF is a line end") << "a\r\nb"
                                         << "a\r\nb" << false;
    QTest::newRow("a line restarted within the text") << "a\nb\rc"
                                                      << "a\nc" << false;
    QTest::newRow("the line on screen restarted") << "\rxyz"
                                                  << "xyz" << true;
    QTest::newRow("the line on screen restarted after some of it") << "bc\rX\nnext"
                                                                   << "X\nnext" << true;
    QTest::newRow("then a later line restarted") << "\rX\nY\rZ"
                                                 << "X\nZ" << true;
    QTest::newRow("after a paragraph separator")
        << QString::fromUtf16(u"a\u2029b\rc") << QString::fromUtf16(u"a\u2029c") << false;
}

void tst_outputtail::lineRestartsTakeBackWhatTheyRedraw()
{
    QFETCH(QString, queued);
    QFETCH(QString, shown);
    QFETCH(bool, restartsShownLine);

    bool restarts = !restartsShownLine;
    QCOMPARE(withoutLineRestarts(queued, &restarts), shown);
    QCOMPARE(restarts, restartsShownLine);
}

void tst_outputtail::zeroBytesShowAsAMarkAndHideNothing()
{
    QCOMPARE(panelText(QString::fromUtf16(u"ab\0cd\0", 6)), QString::fromUtf16(u"ab\uFFFDcd\uFFFD"));
    QCOMPARE(panelText(QStringLiteral("plain")), QStringLiteral("plain"));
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

void tst_outputtail::linesAreBrokenAtTheLineLengthWhereverTheyFall_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<bool>("inPieces");
    QTest::newRow("at once") << 1u << false;
    QTest::newRow("in pieces") << 2u << true;
}

void tst_outputtail::linesAreBrokenAtTheLineLengthWhereverTheyFall()
{
    QFETCH(quint32, seed);
    QFETCH(bool, inPieces);

    // Lines of every length around the line length, and short ones, with LF or CR LF, so that line ends
    // and breaks fall on every place of the blocks the queue reads at once.
    constexpr int lineLength = 1000;
    QRandomGenerator random(seed);
    QString output;
    QString broken;
    for (int line = 0; line < 400; ++line) {
        const int length = random.bounded(4) ? 990 + random.bounded(20) : random.bounded(300);
        QString text;
        for (int i = 0; i < length; ++i)
            text += QChar(u'a' + random.bounded(26));
        const QString lineEnd = random.bounded(2) ? "\n" : "\r\n";
        output += text + lineEnd;
        for (int at = 0; at < text.size(); at += lineLength)
            broken += text.mid(at, lineLength) + (at + lineLength < text.size() ? "\n" : "");
        broken += lineEnd;
    }

    OutputTail queue(100000, lineLength);
    for (qsizetype at = 0; at < output.size();) {
        const qsizetype size = inPieces ? 1 + random.bounded(3000) : output.size();
        queue.append(output.mid(at, size));
        at += size;
    }
    QVERIFY2(queue.text(queue.begin(), queue.end()) == broken,
             "lines are broken elsewhere than every 1,000 characters");
    QCOMPARE(queue.lineCount(), broken.count(QLatin1Char('\n')));
}

void tst_outputtail::sliceNeverSplitsALineEndOrACharacter_data()
{
    QTest::addColumn<QStringList>("pieces"); // each after all before it is on screen
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("maxChars");
    QTest::addColumn<int>("maxLines");
    QTest::addColumn<int>("limit"); // -1: the end
    QTest::addColumn<int>("sliceEnd");

    QTest::newRow("after a line end in the second half")
        << QStringList{"abcde\nfghij"} << 0 << 8 << 100 << -1 << 6;
    QTest::newRow("mid-line when no line end is near")
        << QStringList{"ab\ncdefghijkl"} << 0 << 8 << 100 << -1 << 8;
    QTest::newRow("whole up to the limit") << QStringList{"abcdefghij"} << 2 << 100 << 100 << 7 << 7;
    QTest::newRow("no more than the line ends") << QStringList{"a\nb\nc\nd\n"} << 0 << 100 << 2 << -1 << 4;
    QTest::newRow("not between CR and LF") << QStringList{"abcdefgh\r\nij"} << 0 << 9 << 100 << -1 << 8;
    QTest::newRow("after CR LF, not inside it") << QStringList{"abcdef\r\nxyz"} << 0 << 8 << 100 << -1 << 8;
    QTest::newRow("CR LF late in the slice") << QStringList{"abcdef\r\nxyz"} << 0 << 7 << 100 << -1 << 6;
    // The line is on screen when it is redrawn: "abcdef\rxyzdef" is queued.
    QTest::newRow("not right after a CR that restarts a line")
        << QStringList{"abcdef", "\rxyz"} << 0 << 7 << 100 << -1 << 6;
    QTest::newRow("not inside a surrogate pair")
        << QStringList{QString::fromUtf16(u"abcdefg\U0001F600xyz")} << 0 << 8 << 100 << -1 << 7;
    QTest::newRow("a slice of one character keeps the pair")
        << QStringList{QString::fromUtf16(u"ab\U0001F600")} << 2 << 1 << 100 << -1 << 4;
    QTest::newRow("a slice of one character keeps CR LF")
        << QStringList{"ab\r\ncd"} << 2 << 1 << 100 << -1 << 4;
}

void tst_outputtail::sliceNeverSplitsALineEndOrACharacter()
{
    QFETCH(QStringList, pieces);
    QFETCH(int, from);
    QFETCH(int, maxChars);
    QFETCH(int, maxLines);
    QFETCH(int, limit);
    QFETCH(int, sliceEnd);

    OutputTail queue(100, 1000);
    for (const QString &piece : pieces) {
        queue.markShown(queue.end());
        queue.append(piece);
    }
    QCOMPARE(queue.sliceEnd(from, maxChars, maxLines, limit < 0 ? queue.end() : limit), qint64(sliceEnd));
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
