#pragma once

#include <QString>

#include <deque>

// What the panel shows of a piece of a script's output as it was read: a zero byte cuts off the rest
// of the piece (the log keeps it).
QString panelText(const QString &piece);

// Output that has arrived but is not on screen yet, as the panel will show it. A line longer than
// lineLength characters is broken into display lines of that length, so the bound of lineLimit lines
// also bounds the characters held; the newest lineLimit lines are kept, with some slack: anything older
// would be dropped from the panel before the operator could read it, so it is dropped here, before it
// costs any layout.
//
// Line ends are those of the panel: LF, CR, CR LF, and the Unicode paragraph separator. Positions count
// the characters of the output since the last clear, the breaks included, so that they stay valid
// while text is taken from the front or dropped.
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
    // The end of what can be shown now: before a final CR or a final half of a surrogate pair, whose
    // other half may still come.
    qint64 completeEnd() const;

    // Where a slice of at most maxChars characters from `from` ends, no further than `limit`: after a
    // line end where one falls in the second half of that range, and never between CR and LF or
    // between the halves of a surrogate pair.
    qint64 sliceEnd(qint64 from, qsizetype maxChars, qint64 limit) const;
    // Where the newest text before `to` with more than `lines` line ends or at least `chars`
    // characters begins: at the line end before it, so that it starts a line of its own. begin() when
    // less is held.
    qint64 newestLinesStart(qint64 to, int lines, qsizetype chars) const;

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
    void appendPiece(const QString &piece, qsizetype lineEnds);
    // Moves the front to the position, counting the line ends passed.
    void advanceTo(qint64 position);
    void dropOldLines(qsizetype keep);

    int m_lineLimit;
    int m_lineLength;
    std::deque<Chunk> m_chunks;
    qint64 m_begin = 0;
    qint64 m_end = 0;
    qsizetype m_lineEnds = 0; // line ends held
    qsizetype m_column = 0;   // characters since the last line end of the output
    QChar m_previous;         // the last character of the output
    QChar m_beforeBegin;      // the character before the first one held
    bool m_dropped = false;
};
