// The output feed on a real panel: lines longer than the panel lays out at once, line ends and
// characters that arrive in awkward pieces, lines redrawn after a bare CR, the newest screenful before
// the lines behind it, the bound on what is kept, where the closing report goes, a line alone shown
// without a pause, the operator's place while lines come and go, and the panel's font. How fast all
// this is, the benchmark shows.
#include "form/outputfeed.h"

#include <QAbstractTextDocumentLayout>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QtMath>

namespace {

constexpr int lineLength = OutputFeed::lineLength;

// A panel of the window's size with its feed, shown on the offscreen platform.
struct Panel
{
    explicit Panel(int lineLimit = 10000 + 20) : feed(&edit, lineLimit)
    {
        edit.resize(308, 300);
        edit.show();
    }

    QStringList displayLines() const
    {
        QStringList lines;
        for (QTextBlock block = edit.document()->begin(); block.isValid(); block = block.next())
            lines << block.text();
        return lines;
    }

    // Everything shown, display lines joined without the line ends between them.
    QString joined() const { return displayLines().join(QString()); }

    QTextEdit edit;
    OutputFeed feed;
};

// Varied text, so that a piece out of place or missing shows.
QString words(int count, const QString &separator = QStringLiteral(" "))
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += QStringLiteral("w%1").arg(i) + separator;
    return text;
}

// What a terminal as wide as a display line shows of the output: a bare CR goes back to the start of
// the line, and what follows is written over it; CR LF, LF and the paragraph separator end a line.
QString asATerminalShowsIt(const QString &before, const QString &output)
{
    QStringList lines;
    QString line = before;
    qsizetype start = before.size(); // where the output's part of the line starts
    qsizetype cursor = 0;
    bool cr = false;
    const auto endLine = [&] {
        lines << line;
        line.clear();
        start = cursor = 0;
    };
    for (const QChar c : output) {
        if (std::exchange(cr, false)) {
            if (c == QLatin1Char('\n')) {
                endLine();
                continue;
            }
            cursor = 0;
        }
        if (c == QLatin1Char('\r')) {
            cr = true;
        } else if (c == QLatin1Char('\n') || c == QChar::ParagraphSeparator) {
            endLine();
        } else {
            if (cursor == lineLength)
                endLine();
            if (start + cursor < line.size())
                line[start + cursor] = c;
            else
                line.append(c);
            ++cursor;
        }
    }
    return (lines << line).join(QLatin1Char('\n'));
}

// Output in pieces of every kind: floods of short lines, progress redrawn, long lines, and a mess of
// CRs and line ends, reproducibly from the seed.
QStringList mixedPieces(quint32 seed)
{
    QRandomGenerator random(seed);
    QStringList pieces;
    for (int count = 10 + random.bounded(30); count > 0; --count) {
        QString piece;
        switch (random.bounded(5)) {
        case 0:
            for (int i = 500 + random.bounded(3000); i > 0; --i)
                piece += QString::number(random.bounded(100)) + (random.bounded(10) ? "\n" : "\r\n");
            break;
        case 1:
            for (int i = 1 + random.bounded(300); i > 0; --i)
                piece += QString::number(random.bounded(100000)).rightJustified(random.bounded(8)) + "\r";
            break;
        case 2:
            for (int i = 500 + random.bounded(3000); i > 0; --i)
                piece += QChar(u'a' + random.bounded(26));
            break;
        default:
            for (int i = 1 + random.bounded(200); i > 0; --i)
                piece += QStringLiteral("abcXYZ 0123\r\r\n\n")[random.bounded(15)];
        }
        pieces << piece;
    }
    return pieces;
}

bool splitsASurrogatePair(const QStringList &lines)
{
    for (const QString &line : lines) {
        if (!line.isEmpty() && (line.front().isLowSurrogate() || line.back().isHighSurrogate()))
            return true;
    }
    return false;
}

} // namespace

class tst_outputfeed : public QObject
{
    Q_OBJECT

private slots:
    void longLineArrivesWholeAndInOrderAcrossDisplayLines_data();
    void longLineArrivesWholeAndInOrderAcrossDisplayLines();
    void crLfNeverShowsAsABlankLine_data();
    void crLfNeverShowsAsABlankLine();
    void surrogatePairsStayWhole_data();
    void surrogatePairsStayWhole();
    void bareCrRedrawsTheLastLineShown_data();
    void bareCrRedrawsTheLastLineShown();
    void panelShowsWhatATerminalShowsWhateverThePieces_data();
    void panelShowsWhatATerminalShowsWhateverThePieces();
    void lineRedrawnWhileOlderLinesAreFilledInIsShownOnce();
    void closingReportFollowsTheLastByte_data();
    void closingReportFollowsTheLastByte();
    void newestScreenfulComesFirstThenTheLinesBehindItInOrder_data();
    void newestScreenfulComesFirstThenTheLinesBehindItInOrder();
    void lineAloneIsShownInTheNextTurnOfTheEventLoop();
    void boundHoldsForOutputWithoutLineEnds();
    void operatorKeepsTheirPlaceWhenOldLinesAreDropped();
    void panelTextIsLaidOutUnshapedWhateverItsFont();
};

void tst_outputfeed::longLineArrivesWholeAndInOrderAcrossDisplayLines_data()
{
    QTest::addColumn<int>("wordCount");
    QTest::addColumn<int>("pieceSize"); // 0: all at once

    QTest::newRow("a few display lines at once") << 1000 << 0;
    QTest::newRow("a few display lines in small pieces") << 1000 << 97;
    QTest::newRow("more than the panel shows in order at once") << 40000 << 0;
}

void tst_outputfeed::longLineArrivesWholeAndInOrderAcrossDisplayLines()
{
    QFETCH(int, wordCount);
    QFETCH(int, pieceSize);

    Panel panel;
    const QString line = words(wordCount);
    if (pieceSize == 0) {
        panel.feed.add(line);
    } else {
        for (qsizetype at = 0; at < line.size(); at += pieceSize) {
            panel.feed.add(line.mid(at, pieceSize));
            // Each piece is shown before the next comes, so the display line goes on across pieces.
            QTRY_COMPARE(panel.joined().size(), qMin(line.size(), at + pieceSize));
        }
    }
    panel.feed.finish(QStringLiteral("end\n"));
    QTRY_VERIFY_WITH_TIMEOUT(!panel.feed.hasWaitingOutput(), 10000);

    QStringList lines = panel.displayLines();
    QCOMPARE(lines.takeLast(), QString());
    QCOMPARE(lines.takeLast(), QStringLiteral("end"));
    QVERIFY2(lines.join(QString()) == line, "the line did not arrive whole and in order");
    QCOMPARE(lines.size(), (line.size() + lineLength - 1) / lineLength);
    for (const QString &displayLine : lines)
        QVERIFY2(displayLine.size() <= lineLength,
                 qPrintable(QStringLiteral("a display line of %1 characters").arg(displayLine.size())));
}

void tst_outputfeed::crLfNeverShowsAsABlankLine_data()
{
    QTest::addColumn<QStringList>("pieces");

    // The panel lays text out in slices of 8,192 characters.
    QTest::newRow("a line of 8,191 characters ending in CR LF")
        << QStringList{QString(8191, QLatin1Char('x')) + "\r\nnext line\r\n"};
    QString slice;
    for (int i = 0; i < 8; ++i)
        slice += QString(998, QLatin1Char('a' + i)) + "\r\n";
    QTest::newRow("CR LF across the end of a slice")
        << QStringList{slice + QString(191, QLatin1Char('y')) + "\r\nnext line\r\n"};
    QString lines;
    for (int i = 0; lines.size() < 200000; ++i)
        lines += QString(950 + i % 97, QLatin1Char('a' + i % 26)) + "\r\n";
    QTest::newRow("CR LF at every place in a slice") << QStringList{lines};
    QTest::newRow("CR and LF in separate pieces") << QStringList{"first\r", "\nsecond\r", "\nthird\r\n"};
}

void tst_outputfeed::crLfNeverShowsAsABlankLine()
{
    QFETCH(QStringList, pieces);

    Panel panel;
    QString all;
    for (const QString &piece : pieces) {
        panel.feed.add(piece);
        all += piece;
        // Whatever can be shown is shown before the next piece comes.
        QTRY_COMPARE_WITH_TIMEOUT(panel.joined(),
                                  QString(all).remove(QLatin1Char('\r')).remove(QLatin1Char('\n')), 10000);
    }
    panel.feed.finish(QStringLiteral("end\n"));
    QTRY_VERIFY_WITH_TIMEOUT(!panel.feed.hasWaitingOutput(), 10000);

    const QStringList lines = panel.displayLines();
    QCOMPARE(lines.last(), QString());
    QVERIFY2(!lines.mid(0, lines.size() - 1).contains(QString()),
             "a blank line appeared where the output has none");
    QCOMPARE(panel.joined(), QString(all).remove(QLatin1Char('\r')).remove(QLatin1Char('\n')) + "end");
}

void tst_outputfeed::surrogatePairsStayWhole_data()
{
    QTest::addColumn<QStringList>("pieces");

    // A character outside the first plane every seven places falls on every break and slice boundary.
    QString text;
    for (int i = 0; text.size() < 50000; ++i)
        text += i % 6 == 5 ? QString::fromUtf16(u"\U0001F600") : QString(QLatin1Char('a' + i % 26));
    QTest::newRow("on every boundary, at once") << QStringList{text};
    QTest::newRow("halves in separate pieces") << QStringList{QString::fromUtf16(u"ab\xD83D"),
                                                              QString::fromUtf16(u"\xDE00"
                                                                                 "cd\xD83D"),
                                                              QString::fromUtf16(u"\xDE01")};
}

void tst_outputfeed::surrogatePairsStayWhole()
{
    QFETCH(QStringList, pieces);

    Panel panel;
    QString all;
    for (const QString &piece : pieces) {
        panel.feed.add(piece);
        all += piece;
        const QString complete = all.back().isHighSurrogate() ? all.chopped(1) : all;
        QTRY_COMPARE_WITH_TIMEOUT(panel.joined(), complete, 10000);
    }
    panel.feed.finish(QStringLiteral("end\n"));
    QTRY_VERIFY_WITH_TIMEOUT(!panel.feed.hasWaitingOutput(), 10000);
    QCOMPARE(panel.joined(), all + "end");
    QVERIFY2(!splitsASurrogatePair(panel.displayLines()), "a character was split across display lines");
}

void tst_outputfeed::bareCrRedrawsTheLastLineShown_data()
{
    QTest::addColumn<QString>("before"); // the panel's text before the output
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<QStringList>("shown"); // the panel's text once each piece has come

    QTest::newRow("progress in separate reads")
        << QString() << QStringList{"warning\n", "  1/3\r", "  2/3\r", "  3/3\r\n"}
        << QStringList{"warning\n", "warning\n  1/3", "warning\n  2/3", "warning\n  3/3\n"};
    QTest::newRow("a shorter redraw leaves the rest, as on a terminal")
        << QString() << QStringList{"50%", "\r9"} << QStringList{"50%", "90%"};
    QTest::newRow("CR LF across reads is one line end")
        << QString() << QStringList{"a\r", "\nb"} << QStringList{"a", "a\nb"};
    QTest::newRow("the message the output goes on from stays")
        << "Read to copy files." << QStringList{"  1%", "\r 50%", "\r100%\r\n"}
        << QStringList{"Read to copy files.  1%", "Read to copy files. 50%", "Read to copy files.100%\n"};
    QString progress = "warning\n";
    for (int i = 1; i <= 20000; ++i)
        progress += QString::number(i).rightJustified(5) + "/20000\r";
    QTest::newRow("20,000 redraws in one read")
        << QString() << QStringList{progress + "\n"} << QStringList{"warning\n20000/20000\n"};
    // More lines than the panel lays out in order at once: the newest screenful goes first.
    QString lines;
    for (int i = 1; i <= 3000; ++i)
        lines += QStringLiteral("line %1\n").arg(i);
    QTest::newRow("redrawn after a flood of lines")
        << QString() << QStringList{lines + "progress 1", "\rprogress 2\n"}
        << QStringList{lines + "progress 1", lines + "progress 2\n"};
    QTest::newRow("redrawn in a flood of lines")
        << QString() << QStringList{"progress 1", "\rprogress 2\n" + lines}
        << QStringList{"progress 1", "progress 2\n" + lines};
}

void tst_outputfeed::bareCrRedrawsTheLastLineShown()
{
    QFETCH(QString, before);
    QFETCH(QStringList, pieces);
    QFETCH(QStringList, shown);

    Panel panel;
    panel.edit.setPlainText(before);
    panel.feed.discard();
    for (int i = 0; i < pieces.size(); ++i) {
        panel.feed.add(pieces[i]);
        QTRY_COMPARE_WITH_TIMEOUT(panel.edit.toPlainText(), shown[i], 10000);
    }
}

void tst_outputfeed::panelShowsWhatATerminalShowsWhateverThePieces_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("lineLimit");
    QTest::addColumn<QString>("before");

    QTest::newRow("output alone") << 1u << 100000 << QString();
    QTest::newRow("after the message it goes on from") << 2u << 100000 << "Read to copy files.";
    QTest::newRow("more than the panel keeps") << 3u << 3000 << QString();
}

void tst_outputfeed::panelShowsWhatATerminalShowsWhateverThePieces()
{
    QFETCH(quint32, seed);
    QFETCH(int, lineLimit);
    QFETCH(QString, before);

    Panel panel(lineLimit);
    panel.edit.setPlainText(before);
    panel.feed.discard();
    QRandomGenerator when(seed);
    QString output;
    for (const QString &piece : mixedPieces(seed)) {
        panel.feed.add(piece);
        output += piece;
        // Some pieces come once the panel shows all before them, some while it is busy.
        if (when.bounded(3) == 0)
            QTRY_VERIFY_WITH_TIMEOUT(!panel.feed.hasWaitingOutput(), 20000);
        else if (when.bounded(2) == 0)
            QCoreApplication::processEvents();
    }
    panel.feed.finish(QStringLiteral("end\n"));
    QTRY_VERIFY_WITH_TIMEOUT(!panel.feed.hasWaitingOutput(), 20000);

    QString terminal = asATerminalShowsIt(before, output);
    terminal += terminal.isEmpty() || terminal.endsWith(QLatin1Char('\n')) ? "end\n" : "\nend\n";
    const QString shown = panel.edit.toPlainText();
    QVERIFY2(terminal.endsWith(shown), "the panel does not end with what a terminal shows");
    // Whole lines, at least as many as the panel keeps.
    QVERIFY(shown.size() == terminal.size() ||
            terminal[terminal.size() - shown.size() - 1] == QLatin1Char('\n'));
    QVERIFY(shown.count(QLatin1Char('\n')) >= qMin(qsizetype(lineLimit), terminal.count(QLatin1Char('\n'))));
}

void tst_outputfeed::lineRedrawnWhileOlderLinesAreFilledInIsShownOnce()
{
    Panel panel(80000);
    QString flood;
    for (int i = 0; i < 60000; ++i)
        flood += QString::number(i % 97) + QLatin1Char('\n');
    panel.feed.add(flood);
    // Each redraw is shown at the end while the flood's older lines are still being filled in, a slice
    // a turn, in front of the newest screenful; queued behind the line shown, the redraws follow each
    // other there.
    for (char c = 'a'; c < 'a' + 12; ++c) {
        panel.feed.add(QLatin1Char('\r') + QString(400, QLatin1Char(c)));
        QVERIFY(QTest::qWaitFor(
            [&] { return panel.edit.document()->lastBlock().text() == QString(400, QLatin1Char(c)); }, 5000));
    }
    // Then a second flood puts them among the older lines.
    QString second = QStringLiteral("\n");
    for (int i = 0; i < 3000; ++i)
        second += QString::number(i % 89) + QLatin1Char('\n');
    panel.feed.add(second);
    QTRY_VERIFY_WITH_TIMEOUT(!panel.feed.hasWaitingOutput(), 20000);
    QVERIFY2(panel.edit.toPlainText() == flood + QString(400, QLatin1Char('a' + 11)) + second,
             "the redrawn line is not shown once, as it stood last");
}

void tst_outputfeed::closingReportFollowsTheLastByte_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QStringList>("shown");

    QTest::newRow("mid-line") << "copied a\ncopying b" << QStringList{"copied a", "copying b", "report", ""};
    QTest::newRow("after a line feed") << "copied a\n" << QStringList{"copied a", "report", ""};
    QTest::newRow("after a bare CR") << "50%\r100%\r" << QStringList{"100%", "report", ""};
    QTest::newRow("after CR LF") << "done\r\n" << QStringList{"done", "report", ""};
    QTest::newRow("nothing") << "" << QStringList{"report", ""};
    QString dots(2500, QLatin1Char('.'));
    QTest::newRow("a long line without line end")
        << dots << QStringList{dots.left(1000), dots.mid(1000, 1000), dots.mid(2000), "report", ""};
}

void tst_outputfeed::closingReportFollowsTheLastByte()
{
    QFETCH(QString, output);
    QFETCH(QStringList, shown);

    Panel panel;
    panel.feed.add(output);
    panel.feed.finish(QStringLiteral("report\n"));
    QTRY_COMPARE(panel.displayLines(), shown);
}

void tst_outputfeed::newestScreenfulComesFirstThenTheLinesBehindItInOrder_data()
{
    QTest::addColumn<QString>("line");

    QTest::newRow("more characters than a slice lays out")
        << QStringLiteral("line %1 of the copy log: copying a file to the backup drive");
    // Few characters, but as many blocks of the text view.
    QTest::newRow("more lines than a slice lays out") << QStringLiteral("line %1");
}

void tst_outputfeed::newestScreenfulComesFirstThenTheLinesBehindItInOrder()
{
    QFETCH(QString, line);

    constexpr int lineLimit = 2000;
    Panel panel(lineLimit);
    QString output;
    for (int i = 1; i <= 3000; ++i)
        output += line.arg(i) + QLatin1Char('\n');
    QString firstShown;
    connect(panel.edit.document(), &QTextDocument::contentsChange, this, [&] {
        if (firstShown.isEmpty())
            firstShown = panel.edit.toPlainText();
    });
    panel.feed.add(output);
    QTRY_VERIFY(!panel.feed.hasWaitingOutput());
    QVERIFY2(firstShown.endsWith(line.arg(3000) + QLatin1Char('\n')), "the newest lines did not come first");
    QVERIFY2(!firstShown.contains(line.arg(2500) + QLatin1Char('\n')),
             "more than the newest screenful came first");

    // Then the lines behind it, in order, up to the limit.
    const QStringList lines = panel.displayLines();
    QVERIFY2(lines.size() > lineLimit && lines.size() <= lineLimit + lineLimit / 4 + 1,
             qPrintable(QString::number(lines.size())));
    QCOMPARE(lines[lines.size() - 2].section(QLatin1Char(' '), 1, 1), QStringLiteral("3000"));
    for (int i = 1; i < lines.size() - 1; ++i) {
        QCOMPARE(lines[i].section(QLatin1Char(' '), 1, 1).toInt(),
                 lines[i - 1].section(QLatin1Char(' '), 1, 1).toInt() + 1);
    }
}

void tst_outputfeed::lineAloneIsShownInTheNextTurnOfTheEventLoop()
{
    Panel panel;
    panel.feed.add(QStringLiteral("copying a.txt\n"));
    // A due timer runs in this turn; one that waits for a pause does not.
    QCoreApplication::processEvents();
    QCOMPARE(panel.edit.toPlainText(), QStringLiteral("copying a.txt\n"));
}

void tst_outputfeed::boundHoldsForOutputWithoutLineEnds()
{
    constexpr int lineLimit = 100;
    Panel panel(lineLimit);
    QString all;
    for (int piece = 0; piece < 100; ++piece) {
        const QString text =
            words(500, QStringLiteral(".")).replace(QLatin1Char('w'), QString::number(piece % 10));
        panel.feed.add(text);
        all += text;
    }
    panel.feed.finish(QStringLiteral("report\n"));
    QTRY_VERIFY_WITH_TIMEOUT(!panel.feed.hasWaitingOutput(), 10000);
    QVERIFY(panel.edit.toPlainText().endsWith(QStringLiteral("\nreport\n")));

    QStringList lines = panel.displayLines();
    lines.removeLast();
    lines.removeLast();
    // The newest lineLimit lines, and the line they end.
    QVERIFY2(lines.size() == lineLimit + 1,
             qPrintable(QStringLiteral("%1 display lines kept").arg(lines.size())));
    QVERIFY2(all.endsWith(lines.join(QString())), "the panel did not keep the newest output whole");
}

void tst_outputfeed::operatorKeepsTheirPlaceWhenOldLinesAreDropped()
{
    Panel panel(1000);
    QString output;
    for (int i = 1; i <= 1000; ++i)
        output += QStringLiteral("line %1\n").arg(i);
    panel.feed.add(output);
    QTRY_COMPARE(panel.displayLines().size(), 1001);

    // The operator scrolls up to read line 700, while more output pushes the oldest lines out.
    QScrollBar *bar = panel.edit.verticalScrollBar();
    const QTextBlock reading = panel.edit.document()->findBlockByNumber(699);
    bar->setValue(qCeil(panel.edit.document()->documentLayout()->blockBoundingRect(reading).top()) + 1);
    QCOMPARE(panel.edit.cursorForPosition(QPoint(0, 0)).block().text(), QStringLiteral("line 700"));
    output.clear();
    for (int i = 1001; i <= 1300; ++i)
        output += QStringLiteral("line %1\n").arg(i);
    panel.feed.add(output);
    QTRY_VERIFY(panel.displayLines().first() != QStringLiteral("line 1"));
    QTRY_VERIFY(panel.edit.toPlainText().endsWith(QStringLiteral("line 1300\n")));
    QCOMPARE(panel.edit.cursorForPosition(QPoint(0, 0)).block().text(), QStringLiteral("line 700"));
}

void tst_outputfeed::panelTextIsLaidOutUnshapedWhateverItsFont()
{
    QWidget form;
    QFont formFont(QStringLiteral("DejaVu Sans"), 11);
    form.setFont(formFont);
    auto *edit = new QTextEdit(&form);
    OutputFeed feed(edit, 100);
    QVERIFY(edit->font().styleStrategy() & QFont::PreferNoShaping);
    QCOMPARE(edit->font().pointSize(), 11);

    // The form's font still reaches the panel.
    formFont.setPointSize(14);
    form.setFont(formFont);
    QCOMPARE(edit->font().pointSize(), 14);
    QVERIFY(edit->font().styleStrategy() & QFont::PreferNoShaping);

    // A font of the panel's own keeps all it says, and no shaping.
    QFont own(QStringLiteral("DejaVu Sans Mono"), 9);
    own.setBold(true);
    edit->setFont(own);
    QCOMPARE(edit->font().pointSize(), 9);
    QVERIFY(edit->font().bold());
    QCOMPARE(edit->font().family(), own.family());
    QVERIFY(edit->font().styleStrategy() & QFont::PreferNoShaping);
    QVERIFY(edit->document()->defaultFont().styleStrategy() & QFont::PreferNoShaping);
}

QTEST_MAIN(tst_outputfeed)
#include "tst_outputfeed.moc"
