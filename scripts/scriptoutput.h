#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class ConsoleDecoder;

// A piece of a script's output as the panel shows it, decoded by the run's one decoder, so that a
// character split between two pieces stays whole. A zero byte ends the piece: it and the rest of the
// piece are dropped.
QString decodeOutputPiece(ConsoleDecoder &decoder, const QByteArray &piece);

// The complete lines at the end of a script's error output, decoded as its output is by a decoder of
// their own, at most maxLines of them. When the bytes are only the tail of a longer output, their
// first line may be cut and is left out.
QStringList lastLines(ConsoleDecoder &decoder, const QByteArray &tail, bool truncated, int maxLines);

// Output that has arrived but is not on screen yet. It holds at most the newest lineLimit lines, with
// some slack: anything older would be dropped from the panel before the operator could read it, so it
// is dropped here, before it costs any layout.
class OutputTail
{
public:
    explicit OutputTail(int lineLimit);

    void append(const QString &text);
    bool isEmpty() const { return m_start == m_text.size(); }
    qsizetype size() const { return m_text.size() - m_start; }
    qsizetype lineCount() const { return m_lineEnds; }
    QChar last() const { return isEmpty() ? QChar() : m_text.back(); }

    // Removes and returns up to maxChars characters from the front, ending after a line end where
    // one falls in the second half of that range.
    QString take(qsizetype maxChars);

    // Drops all but the newest lineLimit lines now, without the usual slack.
    void keepOnlyNewestLines();

    // True when lines were dropped since the last call: what the panel holds is then older than
    // everything kept here.
    bool takeDroppedFlag();

    void clear();

private:
    void dropOldLines();

    int m_lineLimit;
    QString m_text;
    qsizetype m_start = 0;    // consumed prefix, compacted now and then
    qsizetype m_lineEnds = 0; // line feeds from m_start on
    bool m_dropped = false;
};
