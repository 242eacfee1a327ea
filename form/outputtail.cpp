#include "form/outputtail.h"

#include <algorithm>
#include <utility>

QString panelText(const QString &piece)
{
    const qsizetype zero = piece.indexOf(QChar(u'\0'));
    return zero < 0 ? piece : piece.left(zero);
}

namespace {

// The characters that end a line in the panel.
bool isLineEnd(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'\n' || u == u'\r' || u == QChar::ParagraphSeparator;
}

// Line ends are counted as the panel counts them: CR LF is one, counted at its CR.
bool countsAsLineEnd(QChar c, QChar previous)
{
    return isLineEnd(c) && !(c == QLatin1Char('\n') && previous == QLatin1Char('\r'));
}

} // namespace

OutputTail::OutputTail(int lineLimit, int lineLength) : m_lineLimit(lineLimit), m_lineLength(lineLength) {}

void OutputTail::append(const QString &text)
{
    if (text.isEmpty())
        return;
    // One pass counts the line ends and finds where a line grows too long; most output needs no break.
    QString broken;
    qsizetype copied = 0;
    qsizetype lineEnds = 0;
    const QChar *chars = text.constData();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = chars[i].unicode();
        const bool ordinary = u > u'\r' && u < QChar::LineSeparator; // no line end, no surrogate
        if (!ordinary && isLineEnd(chars[i])) {
            lineEnds += countsAsLineEnd(chars[i], i > 0 ? chars[i - 1] : m_previous);
            m_column = 0;
            continue;
        }
        // A low surrogate never starts a display line: it stays with its high one.
        if (m_column >= m_lineLength && (ordinary || !QChar::isLowSurrogate(u))) {
            if (broken.isNull())
                broken.reserve(text.size() + text.size() / m_lineLength + 1);
            broken.append(chars + copied, i - copied).append(QLatin1Char('\n'));
            copied = i;
            ++lineEnds;
            m_column = 0;
        }
        ++m_column;
    }
    m_previous = text.back();
    if (broken.isNull())
        appendPiece(text, lineEnds);
    else
        appendPiece(broken.append(chars + copied, text.size() - copied), lineEnds);
    // Trimming only at some slack over the limit keeps the cost per appended character constant.
    if (m_lineEnds > m_lineLimit + m_lineLimit / 4)
        dropOldLines(m_lineLimit);
}

void OutputTail::appendPiece(const QString &piece, qsizetype lineEnds)
{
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

qint64 OutputTail::completeEnd() const
{
    if (isEmpty())
        return end();
    const QChar lastChar = last();
    return lastChar == QLatin1Char('\r') || lastChar.isHighSurrogate() ? end() - 1 : end();
}

qint64 OutputTail::sliceEnd(qint64 from, qsizetype maxChars, qint64 limit) const
{
    if (from + maxChars >= limit)
        return limit;
    qint64 cut = from + maxChars;
    const auto splitsPair = [this](qint64 position) {
        const QChar before = at(position - 1);
        const QChar after = at(position);
        return (before == QLatin1Char('\r') && after == QLatin1Char('\n')) ||
               (before.isHighSurrogate() && after.isLowSurrogate());
    };
    for (qint64 position = cut; position > from + (cut - from) / 2; --position) {
        if (isLineEnd(at(position - 1)) && !splitsPair(position))
            return position;
    }
    if (splitsPair(cut))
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
            m_beforeBegin = front.text.back();
            m_chunks.pop_front();
            continue;
        }
        const QChar *chars = front.text.constData();
        const qsizetype from = qsizetype(m_begin - front.start);
        const qsizetype to = qsizetype(position - front.start);
        qsizetype passed = 0;
        for (qsizetype i = from; i < to; ++i)
            passed += countsAsLineEnd(chars[i], i > from ? chars[i - 1] : m_beforeBegin);
        front.lineEnds -= passed;
        m_lineEnds -= passed;
        m_begin = position;
        m_beforeBegin = chars[to - 1];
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
    qsizetype excess = m_lineEnds - keep;
    // Whole chunks first: their line ends are known.
    while (!m_chunks.empty() && m_chunks.front().lineEnds < excess) {
        excess -= m_chunks.front().lineEnds;
        advanceTo(m_chunks.front().start + m_chunks.front().text.size());
    }
    if (!m_chunks.empty() && excess > 0) {
        // Then up to the line end that leaves `keep` of them, and past the LF of a CR LF.
        const Chunk &front = m_chunks.front();
        const QChar *chars = front.text.constData();
        const qsizetype from = qsizetype(m_begin - front.start);
        qsizetype i = from;
        for (; excess > 0 && i < front.text.size(); ++i)
            excess -= countsAsLineEnd(chars[i], i > from ? chars[i - 1] : m_beforeBegin);
        if (i < front.text.size() && chars[i - 1] == QLatin1Char('\r') && chars[i] == QLatin1Char('\n'))
            ++i;
        advanceTo(front.start + i);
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
    m_column = 0;
    m_previous = QChar();
    m_beforeBegin = QChar();
    m_dropped = false;
}
