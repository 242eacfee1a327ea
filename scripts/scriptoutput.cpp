#include "scripts/scriptoutput.h"

#include "scripts/consoledecoder.h"

QString decodeOutputPiece(ConsoleDecoder &decoder, const QByteArray &piece)
{
    const qsizetype zero = piece.indexOf('\0');
    if (zero < 0)
        return decoder.decode(piece);
    // The zero byte goes through the decoder as well: it ends a character left incomplete before it,
    // which then shows as U+FFFD, and the next piece starts afresh. No encoding of a console has a
    // zero byte inside a character.
    QString text = decoder.decode(QByteArrayView(piece).first(zero + 1));
    if (const qsizetype end = text.indexOf(QChar(u'\0')); end >= 0)
        text.truncate(end);
    return text;
}

QStringList lastLines(ConsoleDecoder &decoder, const QByteArray &tail, bool truncated, int maxLines)
{
    QStringList lines = (decodeOutputPiece(decoder, tail) + decoder.finish()).split(QLatin1Char('\n'));
    if (truncated && !lines.isEmpty())
        lines.removeFirst();
    for (QString &line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    if (lines.size() > maxLines)
        lines = lines.mid(lines.size() - maxLines);
    return lines;
}

OutputTail::OutputTail(int lineLimit) : m_lineLimit(lineLimit) {}

void OutputTail::append(const QString &text)
{
    m_text += text;
    m_lineEnds += text.count(QLatin1Char('\n'));
    // Trimming only at twice the limit keeps the cost per appended character constant.
    if (m_lineEnds > 2 * qsizetype(m_lineLimit))
        dropOldLines();
}

void OutputTail::keepOnlyNewestLines()
{
    if (m_lineEnds > m_lineLimit)
        dropOldLines();
}

void OutputTail::dropOldLines()
{
    qsizetype excess = m_lineEnds - m_lineLimit;
    qsizetype pos = m_start;
    while (excess > 0) {
        pos = m_text.indexOf(QLatin1Char('\n'), pos) + 1;
        --excess;
    }
    m_text.remove(0, pos);
    m_start = 0;
    m_lineEnds = m_lineLimit;
    m_dropped = true;
}

QString OutputTail::take(qsizetype maxChars)
{
    qsizetype count = qMin(maxChars, size());
    if (count < size()) {
        const qsizetype lineEnd = m_text.lastIndexOf(QLatin1Char('\n'), m_start + count - 1);
        if (lineEnd >= m_start + count / 2)
            count = lineEnd + 1 - m_start;
    }
    QString piece = m_text.mid(m_start, count);
    m_start += count;
    m_lineEnds -= piece.count(QLatin1Char('\n'));
    if (m_start == m_text.size()) {
        m_text.clear();
        m_start = 0;
    } else if (m_start > m_text.size() / 2) {
        m_text.remove(0, m_start);
        m_start = 0;
    }
    return piece;
}

bool OutputTail::takeDroppedFlag()
{
    return std::exchange(m_dropped, false);
}

void OutputTail::clear()
{
    m_text.clear();
    m_start = 0;
    m_lineEnds = 0;
    m_dropped = false;
}
