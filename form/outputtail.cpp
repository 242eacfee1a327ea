#include "form/outputtail.h"

#include "running/consoledecoder.h"

#include <algorithm>
#include <utility>

QString panelText(const QString &piece)
{
    return markZeroBytes(piece);
}

namespace {

// The characters that end a line in the panel; the CR of a CR LF goes with its LF.
bool isLineEnd(QChar c)
{
    return c == QLatin1Char('\n') || c == QChar::ParagraphSeparator;
}

// Output is read in blocks of this many characters where it can be: counted without a branch, a
// block is read many characters at once, several times as fast as one character after the other.
constexpr qsizetype blockChars = 256;

// The counts are kept in as few bits as a block needs, so that more of them fit in a register.
qsizetype lineEndsInBlock(const QChar *block)
{
    unsigned short count = 0;
    for (qsizetype i = 0; i < blockChars; ++i) {
        const char16_t u = block[i].unicode();
        count += (u == u'\n') | (u == QChar::ParagraphSeparator);
    }
    return count;
}

// The line feeds of a block, or -1 when it holds anything else that needs a closer look: a bare CR or
// one whose LF is in the next block, or a paragraph separator. Reads the character after the block.
qsizetype lineFeedsInPlainBlock(const QChar *block)
{
    unsigned short lineFeeds = 0;
    unsigned short crs = 0;
    unsigned short crLfs = 0;
    unsigned short separators = 0;
    for (qsizetype i = 0; i < blockChars; ++i) {
        const char16_t u = block[i].unicode();
        lineFeeds += u == u'\n';
        crs += u == u'\r';
        crLfs += (u == u'\r') & (block[i + 1].unicode() == u'\n');
        separators += u == QChar::ParagraphSeparator;
    }
    const bool plain = crs == crLfs && separators == 0 && block[blockChars - 1] != QLatin1Char('\r');
    return plain ? lineFeeds : -1;
}

} // namespace

QString withoutLineRestarts(const QString &text, bool *restartsShownLine)
{
    *restartsShownLine = false;
    if (!text.contains(QLatin1Char('\r')))
        return text;
    QString shown;
    shown.reserve(text.size());
    qsizetype lineStart = 0; // in `shown`
    bool lineEndSeen = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\r') && !(i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))) {
            *restartsShownLine = *restartsShownLine || !lineEndSeen;
            shown.truncate(lineStart);
            continue;
        }
        shown.append(c);
        if (isLineEnd(c)) {
            lineStart = shown.size();
            lineEndSeen = true;
        }
    }
    return shown;
}

OutputTail::OutputTail(int lineLimit, int lineLength) : m_lineLimit(lineLimit), m_lineLength(lineLength) {}

void OutputTail::append(const QString &text)
{
    if (text.isEmpty())
        return;
    // A piece of short lines may hold more lines than are kept: then it takes the place of all that is
    // held, and only its newest lines are read.
    if (const qsizetype kept = newestLinesIn(text); kept > 0) {
        dropAllBefore(m_end + kept);
        appendAfterDrop(text.sliced(kept));
        return;
    }
    appendAfterDrop(text);
}

void OutputTail::appendAfterDrop(const QString &text)
{
    // Most output has no bare CR and comes at the end of its line: it is counted and broken in one pass
    // and queued as it is.
    qsizetype taken = 0;
    if (!m_pendingCr && m_cursor == m_line.size())
        taken = appendAtLineEnd(text);
    if (taken < text.size())
        appendRedrawing(QStringView(text).sliced(taken));
    // Trimming only at some slack over the limit keeps the cost per appended character constant.
    if (m_lineEnds > m_lineLimit + m_lineLimit / 4)
        dropOldLines(m_lineLimit);
}

qsizetype OutputTail::newestLinesIn(const QString &text) const
{
    // Only where the lines held so far suggest it, since the search reads the piece once more.
    if (text.size() <= m_lineLimit || m_lineEnds == 0 || text.size() * m_lineEnds <= m_lineLimit * size())
        return 0;
    const QChar *chars = text.constData();
    qsizetype seen = 0;
    qsizetype i = text.size();
    for (qsizetype inBlock;
         i >= blockChars && seen + (inBlock = lineEndsInBlock(chars + i - blockChars)) <= m_lineLimit;
         i -= blockChars)
        seen += inBlock;
    for (; i > 0; --i) {
        if (isLineEnd(chars[i - 1]) && seen++ == m_lineLimit)
            return i;
    }
    return 0;
}

void OutputTail::dropAllBefore(qint64 position)
{
    m_chunks.clear();
    m_begin = m_end = position;
    m_lineEnds = 0;
    m_line.clear();
    m_cursor = 0;
    m_lineStart = position;
    m_pendingCr = false;
    m_dropped = true;
}

qsizetype OutputTail::appendAtLineEnd(const QString &text)
{
    const QChar *chars = text.constData();
    const qsizetype size = text.size();
    QString broken;
    qsizetype copied = 0;
    qsizetype lineEnds = 0;
    qsizetype breaks = 0;
    qsizetype column = m_cursor;
    qsizetype lineStart = -1; // of the last line begun in the text, if any
    qsizetype i = 0;
    // Lines within a block are shorter than a display line, so a block needs no break when the lines
    // it goes on and starts do not grow too long.
    const bool byBlocks = m_lineLength > blockChars;
    bool bareCr = false;
    while (i < size && !bareCr) {
        if (byBlocks && size - i > blockChars) {
            const QChar *block = chars + i;
            const qsizetype lineFeeds = lineFeedsInPlainBlock(block);
            if (lineFeeds == 0 && column + blockChars <= m_lineLength) {
                column += blockChars;
                i += blockChars;
                continue;
            }
            // A line without a line end in the block is broken where it reaches the line length,
            // unless a character outside the first plane is split there.
            const qsizetype breakAt = i + qMax<qsizetype>(0, m_lineLength - column);
            if (lineFeeds == 0 && !chars[breakAt].isLowSurrogate()) {
                if (broken.isNull())
                    broken.reserve(size + size / m_lineLength + 1);
                broken.append(chars + copied, breakAt - copied).append(QLatin1Char('\n'));
                copied = breakAt;
                ++lineEnds;
                ++breaks;
                lineStart = breakAt;
                i += blockChars;
                column = i - breakAt;
                continue;
            }
            if (lineFeeds > 0) {
                qsizetype first = 0;
                while (block[first] != QLatin1Char('\n'))
                    ++first;
                if (column + first <= m_lineLength) {
                    qsizetype last = blockChars - 1;
                    while (block[last] != QLatin1Char('\n'))
                        --last;
                    lineEnds += lineFeeds;
                    lineStart = i + last + 1;
                    column = blockChars - 1 - last;
                    i += blockChars;
                    continue;
                }
            }
        }
        // Otherwise one character after the other, to the end of the block.
        for (const qsizetype stop = qMin(size, i + blockChars); i < stop; ++i) {
            const char16_t u = chars[i].unicode();
            if (u == u'\n' || u == QChar::ParagraphSeparator) {
                ++lineEnds;
                column = 0;
                lineStart = i + 1;
                continue;
            }
            if (u == u'\r') {
                if (i + 1 < size && chars[i + 1] == QLatin1Char('\n'))
                    continue;  // goes with its LF
                bareCr = true; // or one whose meaning the next piece decides
                break;
            }
            // A low surrogate never starts a display line: it stays with its high one.
            if (column >= m_lineLength && !QChar::isLowSurrogate(u)) {
                if (broken.isNull())
                    broken.reserve(size + size / m_lineLength + 1);
                broken.append(chars + copied, i - copied).append(QLatin1Char('\n'));
                copied = i;
                ++lineEnds;
                ++breaks;
                column = 0;
                lineStart = i;
            }
            ++column;
        }
    }
    if (i == 0)
        return 0;

    const qint64 pieceStart = m_end;
    if (!broken.isNull())
        appendPiece(broken.append(chars + copied, i - copied), lineEnds);
    else
        appendPiece(i == size ? text : text.first(i), lineEnds);
    if (lineStart < 0) {
        m_line.append(chars, i);
    } else {
        m_line = text.sliced(lineStart, i - lineStart);
        // Each break before the line's start moved it on by one.
        m_lineStart = pieceStart + lineStart + breaks;
    }
    m_cursor = column;
    return i;
}

void OutputTail::appendRedrawing(QStringView text)
{
    QString out; // what goes at outStart, once the queue is cut back to it
    qint64 outStart = m_end;
    qsizetype lineEnds = 0;
    bool redrawn = false; // m_line differs from its text in the queue
    const auto requeueLine = [&] {
        if (!redrawn)
            return;
        redrawn = false;
        // A line that may be on screen in part is queued whole after a CR that restarts it.
        const qint64 fixed = qMax(m_shownEnd, m_begin);
        const bool restart = m_lineStart < fixed;
        const qint64 from = restart ? fixed : m_lineStart;
        if (from >= outStart) {
            out.truncate(qsizetype(from - outStart));
        } else {
            outStart = from;
            out.clear();
        }
        if (restart)
            out.append(QLatin1Char('\r'));
        m_lineStart = outStart + out.size();
        out.append(m_line);
    };
    const auto endLine = [&](QStringView lineEnd) {
        requeueLine();
        out.append(lineEnd);
        ++lineEnds;
        m_line.clear();
        m_cursor = 0;
        m_lineStart = outStart + out.size();
    };

    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (std::exchange(m_pendingCr, false)) {
            if (c == QLatin1Char('\n')) {
                endLine(u"\r\n");
                continue;
            }
            m_cursor = 0; // a bare CR: back to the start of the display line
        }
        if (c == QLatin1Char('\r')) {
            m_pendingCr = true;
            continue;
        }
        if (isLineEnd(c)) {
            endLine(QStringView(&c, 1));
            continue;
        }
        if (m_cursor >= m_lineLength && !c.isLowSurrogate())
            endLine(u"\n");
        if (m_cursor < m_line.size()) {
            if (m_line[m_cursor] != c) {
                m_line[m_cursor] = c;
                redrawn = true;
                // Written over the first half of a pair, which a terminal shows as one wide character:
                // the rest of it goes blank, as there.
                if (!c.isHighSurrogate() && m_cursor + 1 < m_line.size() &&
                    m_line[m_cursor + 1].isLowSurrogate())
                    m_line[m_cursor + 1] = QLatin1Char(' ');
            }
        } else {
            m_line.append(c);
            if (!redrawn)
                out.append(c);
        }
        ++m_cursor;
    }
    requeueLine();
    cutBackTo(outStart);
    appendPiece(out, lineEnds);
}

void OutputTail::appendPiece(const QString &piece, qsizetype lineEnds)
{
    if (piece.isEmpty())
        return;
    // Small pieces, such as a line at a time, are gathered so that each chunk holds a fair amount.
    constexpr qsizetype gatherChars = 64 * 1024;
    if (!m_chunks.empty() && m_chunks.back().text.size() + piece.size() <= gatherChars) {
        m_chunks.back().text += piece;
        m_chunks.back().lineEnds += lineEnds;
    } else {
        m_chunks.push_back({piece, m_end, lineEnds});
    }
    m_end += piece.size();
    m_lineEnds += lineEnds;
}

void OutputTail::cutBackTo(qint64 position)
{
    while (m_end > position) {
        Chunk &back = m_chunks.back();
        const qsizetype keep = qsizetype(qMax(position, qMax(back.start, m_begin)) - back.start);
        qsizetype cut = 0;
        for (qsizetype i = keep; i < back.text.size(); ++i)
            cut += isLineEnd(back.text[i]);
        back.lineEnds -= cut;
        m_lineEnds -= cut;
        m_end = back.start + keep;
        if (m_end > m_begin && keep > 0) {
            back.text.truncate(keep);
        } else {
            m_chunks.pop_back();
            m_end = qMax(m_end, m_begin);
        }
    }
}

std::deque<OutputTail::Chunk>::const_iterator OutputTail::chunkAt(qint64 position) const
{
    const auto after = std::upper_bound(m_chunks.begin(), m_chunks.end(), position,
                                        [](qint64 p, const Chunk &chunk) { return p < chunk.start; });
    return after - 1;
}

QChar OutputTail::at(qint64 position) const
{
    const auto chunk = chunkAt(position);
    return chunk->text[qsizetype(position - chunk->start)];
}

template <typename Test> qint64 OutputTail::find(qint64 from, qint64 to, Test test) const
{
    for (auto chunk = from < to ? chunkAt(from) : m_chunks.end(); from < to; ++chunk) {
        const qsizetype offset = qsizetype(from - chunk->start);
        const qsizetype count = qMin(chunk->text.size() - offset, qsizetype(to - from));
        const QChar *chars = chunk->text.constData() + offset;
        for (qsizetype i = 0; i < count; ++i) {
            if (test(chars[i]))
                return from + i;
        }
        from += count;
    }
    return to;
}

qint64 OutputTail::completeEnd() const
{
    return !isEmpty() && last().isHighSurrogate() ? end() - 1 : end();
}

void OutputTail::markShown(qint64 position)
{
    m_shownEnd = qMax(m_shownEnd, position);
}

qint64 OutputTail::sliceEnd(qint64 from, qsizetype maxChars, qsizetype maxLines, qint64 limit) const
{
    qint64 cut = qMin(from + maxChars, limit);
    qsizetype lines = 0;
    const qint64 lastLineEnd = find(from, cut, [&](QChar c) { return isLineEnd(c) && ++lines == maxLines; });
    if (lastLineEnd < cut)
        return lastLineEnd + 1;
    if (cut == limit)
        return limit;
    const auto splits = [this](qint64 position) {
        const QChar before = at(position - 1);
        return before == QLatin1Char('\r') || (before.isHighSurrogate() && at(position).isLowSurrogate());
    };
    for (qint64 position = cut; position > from + (cut - from) / 2; --position) {
        if (isLineEnd(at(position - 1)))
            return position;
    }
    if (splits(cut))
        cut += cut - 1 > from ? -1 : 1;
    return cut;
}

qint64 OutputTail::newestLinesStart(qint64 to, int lines, qsizetype chars) const
{
    int seen = 0;
    for (qint64 position = to - 1; position >= m_begin; --position) {
        const QChar c = at(position);
        if (!isLineEnd(c))
            continue;
        if (c == QLatin1Char('\n') && position > m_begin && at(position - 1) == QLatin1Char('\r'))
            --position;
        if (++seen > lines || to - position >= chars)
            return position;
    }
    return begin();
}

qint64 OutputTail::lineEndAfter(qint64 from, qint64 limit) const
{
    const qint64 lineEnd = find(from, limit, isLineEnd);
    return lineEnd < limit ? lineEnd + 1 : limit;
}

qsizetype OutputTail::lineEndsBetween(qint64 from, qint64 to, qsizetype atMost) const
{
    qsizetype lines = 0;
    find(from, to, [&](QChar c) { return isLineEnd(c) && ++lines == atMost; });
    return lines;
}

QString OutputTail::text(qint64 from, qint64 to) const
{
    QString text;
    if (from >= to)
        return text;
    text.reserve(qsizetype(to - from));
    for (auto chunk = chunkAt(from); from < to; ++chunk) {
        const qsizetype offset = qsizetype(from - chunk->start);
        const qsizetype count = qMin(chunk->text.size() - offset, qsizetype(to - from));
        text.append(chunk->text.constData() + offset, count);
        from += count;
    }
    return text;
}

QString OutputTail::takeUntil(qint64 position)
{
    QString piece = text(begin(), position);
    removeUntil(position);
    return piece;
}

void OutputTail::removeUntil(qint64 position)
{
    advanceTo(qMin(position, end()));
}

void OutputTail::advanceTo(qint64 position)
{
    while (m_begin < position) {
        Chunk &front = m_chunks.front();
        const qint64 frontEnd = front.start + front.text.size();
        if (frontEnd <= position) {
            m_lineEnds -= front.lineEnds;
            m_begin = frontEnd;
            m_chunks.pop_front();
            continue;
        }
        const QChar *chars = front.text.constData();
        qsizetype passed = 0;
        for (qsizetype i = qsizetype(m_begin - front.start); i < qsizetype(position - front.start); ++i)
            passed += isLineEnd(chars[i]);
        front.lineEnds -= passed;
        m_lineEnds -= passed;
        m_begin = position;
    }
    if (m_chunks.empty())
        m_begin = m_end;
}

void OutputTail::keepOnlyNewestLines()
{
    if (m_lineEnds > m_lineLimit)
        dropOldLines(m_lineLimit);
}

void OutputTail::dropOldLines(qsizetype keep)
{
    if (m_lineEnds <= keep)
        return;
    // From the newest end back to the line end before the lines kept, so that only what is kept is read:
    // whole chunks first, whose line ends are known, then within the chunk where that line end is.
    qsizetype after = 0; // line ends kept in the chunks after the one searched
    auto chunk = m_chunks.end() - 1;
    while (after + chunk->lineEnds <= keep) {
        after += chunk->lineEnds;
        --chunk;
    }
    const QChar *chars = chunk->text.constData();
    const qsizetype held = qsizetype(qMax(m_begin, chunk->start) - chunk->start);
    qsizetype i = chunk->text.size();
    qsizetype seen = after;
    for (qsizetype inBlock;
         i - held >= blockChars && seen + (inBlock = lineEndsInBlock(chars + i - blockChars)) <= keep;
         i -= blockChars)
        seen += inBlock;
    for (; i > held; --i) {
        if (isLineEnd(chars[i - 1]) && seen++ == keep)
            break;
    }
    // Everything in front of that chunk goes, and its own text up to that line end.
    m_chunks.erase(m_chunks.begin(), chunk);
    m_chunks.front().lineEnds = keep - after;
    m_lineEnds = keep;
    m_begin = m_chunks.front().start + i;
    if (i == m_chunks.front().text.size()) {
        m_chunks.pop_front();
        if (m_chunks.empty())
            m_begin = m_end;
    }
    m_dropped = true;
}

bool OutputTail::takeDroppedFlag()
{
    return std::exchange(m_dropped, false);
}

void OutputTail::clear()
{
    m_chunks.clear();
    m_begin = 0;
    m_end = 0;
    m_lineEnds = 0;
    m_shownEnd = 0;
    m_line.clear();
    m_cursor = 0;
    m_lineStart = 0;
    m_pendingCr = false;
    m_dropped = false;
}
