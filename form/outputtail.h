#pragma once

#include <QString>
#include <QStringView>

#include <deque>

// What the panel shows of a piece of a script's output as it was read: each zero byte as a mark, and
// everything after it (the log keeps the bytes).
QString panelText(const QString &piece);

// Queued text as the panel lays it out. In the queue a bare CR means that the line it is in starts
// again with what follows the CR; those CRs, and what they take back, are left out. restartsShownLine
// tells whether the first of them takes back the start of the text as well: the part of the line
// that stands in the panel in front of the text.
QString withoutLineRestarts(const QString &text, bool *restartsShownLine);

// Output that has arrived but is not on screen yet, as the panel will show it. A line longer than
// lineLength characters is broken into display lines of that length, so the bound of lineLimit lines
// also bounds the characters held; the newest lineLimit lines are kept, with some slack: anything older
// would be dropped from the panel before the operator could read it, so it is dropped here, before it
// costs any layout.
//
// Line ends are those of the panel: LF, CR LF, and the Unicode paragraph separator. A bare CR goes back
// to the start of the display line, as a terminal's does, and what follows is written over the line
// character by character; a line redrawn many times is queued once, as it stands after the last
// redraw. Where the start of that line may be on screen already (see markShown), the queue holds the
// whole redrawn line after a bare CR, which then means that the line starts again
// (withoutLineRestarts). A CR at the end of the output waits for what follows it.
//
// Positions count the characters of the queued text since the last clear, the breaks included, so that
// they stay valid while text is taken from the front or dropped.
class OutputTail
{
public:
    OutputTail(int lineLimit, int lineLength);

    void append(const QString &text);
    bool isEmpty() const { return m_begin == m_end; }
    qsizetype size() const { return qsizetype(m_end - m_begin); }
    qsizetype lineCount() const { return m_lineEnds; }
    QChar last() const { return isEmpty() ? QChar() : m_chunks.back().text.back(); }

    // The position of the first character held, and the position after the last.
    qint64 begin() const { return m_begin; }
    qint64 end() const { return m_end; }
    // The end of what can be shown now: before a final half of a surrogate pair, whose other half may
    // still come.
    qint64 completeEnd() const;

    // The text before the position may be on screen, so a redraw of a line that starts there never
    // changes it in place.
    void markShown(qint64 position);

    // Where a slice of at most maxChars characters and maxLines line ends from `from` ends, no further
    // than `limit`: after a line end where one falls in the second half of that range, and never
    // between CR and LF, right after a bare CR, or between the halves of a surrogate pair.
    qint64 sliceEnd(qint64 from, qsizetype maxChars, qsizetype maxLines, qint64 limit) const;
    // Where the newest text before `to` with more than `lines` line ends or at least `chars`
    // characters begins: at the line end before it, so that it starts a line of its own. begin() when
    // less is held.
    qint64 newestLinesStart(qint64 to, int lines, qsizetype chars) const;
    // The position after the first line end from `from` on, or `limit` when there is none before it.
    qint64 lineEndAfter(qint64 from, qint64 limit) const;
    // The line ends between the two positions, counted up to atMost.
    qsizetype lineEndsBetween(qint64 from, qint64 to, qsizetype atMost) const;

    QString text(qint64 from, qint64 to) const;
    QString takeUntil(qint64 position);
    void removeUntil(qint64 position);

    // Drops all but the newest lineLimit lines now, without the usual slack.
    void keepOnlyNewestLines();

    // True when lines were dropped since the last call: what the panel holds is then older than
    // everything kept here.
    bool takeDroppedFlag();

    void clear();

private:
    // The text is held in pieces, so that neither taking from the front nor adding at the end ever
    // copies or moves what is held.
    struct Chunk
    {
        QString text;
        qint64 start;       // the position of text[0]
        qsizetype lineEnds; // line ends in the part that is held
    };

    std::deque<Chunk>::const_iterator chunkAt(qint64 position) const;
    QChar at(qint64 position) const;
    // The first position from `from` on, before `to`, whose character passes the test; `to` if none.
    template <typename Test> qint64 find(qint64 from, qint64 to, Test test) const;
    // Where the newest lineLimit lines of a piece start, when the piece has more: 0 otherwise.
    qsizetype newestLinesIn(const QString &text) const;
    // Forgets all that is held, and the line being written, as if the output up to the position had
    // been dropped.
    void dropAllBefore(qint64 position);
    void appendAfterDrop(const QString &text);
    // Output written at the end of its line, up to its first bare CR: how much of it was taken.
    qsizetype appendAtLineEnd(const QString &text);
    // Output that may redraw the current line.
    void appendRedrawing(QStringView text);
    void appendPiece(const QString &piece, qsizetype lineEnds);
    // Takes back the end of what is held, down to the position, which is within the current line.
    void cutBackTo(qint64 position);
    // Moves the front to the position, counting the line ends passed.
    void advanceTo(qint64 position);
    void dropOldLines(qsizetype keep);

    int m_lineLimit;
    int m_lineLength;
    std::deque<Chunk> m_chunks;
    qint64 m_begin = 0;
    qint64 m_end = 0;
    qsizetype m_lineEnds = 0; // line ends held
    qint64 m_shownEnd = 0;    // text before it may be on screen
    // The display line being written, as a terminal shows it, and where the next character goes.
    QString m_line;
    qsizetype m_cursor = 0;
    qint64 m_lineStart = 0;   // the position of m_line's text in the queue
    bool m_pendingCr = false; // a CR whose meaning depends on what follows it
    bool m_dropped = false;
};
