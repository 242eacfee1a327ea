#include "form/outputfeed.h"

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QEvent>
#include <QFontMetrics>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QtMath>

namespace {
// Layout work is done in slices of half a millisecond or less, a tick's worth at a time, so that a key
// typed meanwhile waits a few milliseconds at most. While output keeps coming, a pause follows each
// tick, in which the event loop reads the pipe and repaints; output that comes to an idle panel is laid
// out at once. A line of a few characters costs about as much as thirty characters on a line (a block
// of the text view each), so slices are bounded in lines too.
constexpr qsizetype sliceChars = 2 * 1024;
constexpr qsizetype sliceLines = 128;
constexpr int tickBudgetMs = 3;
constexpr int pauseMs = 10;
// While the queue holds more than the panel keeps, most of what could be laid out now would be
// dropped soon: the pipe gets more of the time then.
constexpr int behindPauseMs = 25;
// New output beyond this cannot be laid out in order within a tick: its newest screenful goes first.
constexpr qsizetype floodChars = 32 * 1024;
constexpr qsizetype floodLines = 1000;

qreal blockTop(const QTextDocument *document, const QTextBlock &block)
{
    return document->documentLayout()->blockBoundingRect(block).top();
}
} // namespace

OutputFeed::OutputFeed(QTextEdit *panel, int lineLimit)
    : QObject(panel), m_panel(panel), m_lineLimit(lineLimit), m_queue(lineLimit, lineLength),
      m_olderLinesGo(panel->document()), m_lineStart(panel->document())
{
    m_olderLinesGo.setKeepPositionOnInsert(true);
    m_lineStart.setKeepPositionOnInsert(true);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &OutputFeed::showSome);
    preferNoShaping();
    panel->installEventFilter(this);
}

bool OutputFeed::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_panel && event->type() == QEvent::FontChange)
        preferNoShaping();
    return false;
}

// Script output is plain text: with its glyphs simply set side by side it looks the same but for
// kerning pairs such as AV, and is laid out about twice as fast. Whatever font the panel is given
// keeps this.
void OutputFeed::preferNoShaping()
{
    QFont font = m_panel->font();
    if (font.styleStrategy() & QFont::PreferNoShaping)
        return;
    font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::PreferNoShaping));
    // A panel without a font of its own goes on taking everything else from the form.
    if (!m_panel->testAttribute(Qt::WA_SetFont))
        font.setResolveMask(QFont::StyleStrategyResolved);
    m_panel->setFont(font);
}

void OutputFeed::add(const QString &text)
{
    if (text.isEmpty())
        return;
    m_queue.append(text);
    if (!m_timer.isActive())
        scheduleNextSlice();
}

void OutputFeed::addLine(const QString &text)
{
    add(onOwnLine(text) + QLatin1Char('\n'));
}

void OutputFeed::finish(const QString &closingText)
{
    m_finishing = true;
    m_queue.keepOnlyNewestLines();
    const QString closing = onOwnLine(closingText);
    m_closingStart = m_queue.end();
    // A line feed that completes a CR goes in with it.
    if (closing.startsWith(QLatin1Char('\n')) && m_queue.last() == QLatin1Char('\r'))
        ++m_closingStart;
    add(closing);
    scheduleNextSlice();
}

QString OutputFeed::onOwnLine(const QString &text) const
{
    const QChar last = lastCharacter();
    return last.isNull() || last == QLatin1Char('\n') ? text : QLatin1Char('\n') + text;
}

void OutputFeed::scheduleNextSlice()
{
    // Once the script has ended there is no pipe left to read.
    if (m_finishing) {
        m_timer.start(0);
        return;
    }
    const int pause = m_queue.lineCount() > m_lineLimit ? behindPauseMs : pauseMs;
    const qint64 since = m_sinceSlice.isValid() ? m_sinceSlice.elapsed() : pause;
    m_timer.start(int(qMax<qint64>(0, pause - since)));
}

QChar OutputFeed::lastCharacter() const
{
    return m_queue.isEmpty() ? lastCharacterShown() : m_queue.last();
}

QChar OutputFeed::lastCharacterShown() const
{
    const QTextDocument *document = m_panel->document();
    const int count = document->characterCount(); // includes the closing paragraph separator
    if (count <= 1)
        return {};
    const QChar last = document->characterAt(count - 2);
    return last == QChar::ParagraphSeparator ? QLatin1Char('\n') : last;
}

void OutputFeed::discard()
{
    m_queue.clear();
    m_timer.stop();
    m_newestStart = m_newestEnd = m_queue.begin();
    m_finishing = false;
    m_closingStart = noClosingText;
    m_following = true;
    m_lineStartKnown = false;
}

void OutputFeed::showSome()
{
    QTextDocument *document = m_panel->document();
    QScrollBar *bar = m_panel->verticalScrollBar();
    // Following the output continues until the operator moves the view themselves; what they read
    // then stays in place when text comes or goes above it.
    const bool follow = bar->value() == bar->maximum() || (m_following && bar->value() == m_valueWeSet);
    QTextCursor reading;
    qreal readingOffset = 0;
    if (!follow) {
        reading = m_panel->cursorForPosition(QPoint(0, 0));
        reading.movePosition(QTextCursor::StartOfBlock);
        readingOffset = bar->value() - blockTop(document, reading.block());
    }

    if (m_queue.takeDroppedFlag())
        dropWhatTheQueueDropped();
    // Text typed at the end while nothing older waits comes before the output that follows.
    if (!olderLinesWait())
        m_olderLinesGo.movePosition(QTextCursor::End);

    QElapsedTimer clock;
    clock.start();
    // A final half of a surrogate pair waits for the other half, unless nothing more will come.
    const qint64 shownEnd = m_finishing ? m_queue.end() : m_queue.completeEnd();
    const bool flood = shownEnd - m_newestEnd > floodChars ||
                       m_queue.lineEndsBetween(m_newestEnd, shownEnd, floodLines + 1) > floodLines;
    if (flood) {
        if (!olderLinesWait())
            finishShownLine(shownEnd);
        showNewestScreenful(shownEnd);
    }
    while (m_newestEnd < shownEnd && clock.elapsed() < tickBudgetMs) {
        // The closing text goes in by itself: Qt tells assistive technology of each insertion with
        // its text, and so a screen reader hears the report apart from the output.
        const qint64 to =
            m_newestEnd >= m_closingStart
                ? shownEnd
                : m_queue.sliceEnd(m_newestEnd, sliceChars, sliceLines, qMin(shownEnd, m_closingStart));
        appendToPanel(m_queue.text(m_newestEnd, to));
        m_newestEnd = to;
    }
    m_queue.markShown(m_newestEnd);
    // The newest screenful is painted before anything else is laid out. While a flood goes on, the
    // older lines would mostly be dropped before anyone could see them.
    if (!flood) {
        while (olderLinesWait() && clock.elapsed() < tickBudgetMs)
            insertOlderLines(
                m_queue.takeUntil(m_queue.sliceEnd(m_queue.begin(), sliceChars, sliceLines, m_newestStart)));
    }
    if (!olderLinesWait()) {
        // In order again: the newest output on screen leaves the queue.
        m_queue.removeUntil(m_newestEnd);
        m_newestStart = m_newestEnd = m_queue.begin();
        m_olderLinesGo.movePosition(QTextCursor::End);
    }
    dropOldBlocks();

    if (follow) {
        bar->setValue(bar->maximum());
        m_valueWeSet = bar->value();
    } else if (!reading.isNull()) {
        bar->setValue(qCeil(blockTop(document, reading.block()) + readingOffset));
    }
    m_following = follow;

    m_sinceSlice.start();
    if (m_newestEnd < m_queue.end() || olderLinesWait()) {
        scheduleNextSlice();
    } else {
        m_finishing = false;
        m_closingStart = noClosingText;
    }
}

void OutputFeed::dropWhatTheQueueDropped()
{
    QTextCursor cursor(m_panel->document());
    if (m_queue.begin() > m_newestStart) {
        // Even the newest output on screen is older than everything queued.
        m_newestStart = m_newestEnd = m_queue.begin();
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    } else {
        cursor.setPosition(m_olderLinesGo.position(), QTextCursor::KeepAnchor);
    }
    cursor.removeSelectedText();
}

// The line the panel ends with is finished in order first, so that the older lines, which go in front
// of the newest screenful, start a line of their own.
void OutputFeed::finishShownLine(qint64 shownEnd)
{
    const QChar last = lastCharacterShown();
    if (last.isNull() || last == QLatin1Char('\n'))
        return;
    const qint64 to = m_queue.lineEndAfter(m_newestEnd, shownEnd);
    appendToPanel(m_queue.text(m_newestEnd, to));
    m_queue.removeUntil(to);
    m_newestStart = m_newestEnd = m_queue.begin();
    m_olderLinesGo.movePosition(QTextCursor::End);
}

void OutputFeed::showNewestScreenful(qint64 shownEnd)
{
    // The newest output shown so far goes back to waiting with the older lines.
    QTextCursor cursor(m_panel->document());
    cursor.setPosition(m_olderLinesGo.position());
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();

    // Twice what the view holds, counted generously: narrow characters, and every line one row.
    const QFontMetrics metrics(m_panel->font());
    const int rows = m_panel->viewport()->height() / qMax(1, metrics.lineSpacing()) + 1;
    const int columns =
        m_panel->viewport()->width() / qMax(1, metrics.horizontalAdvance(QLatin1Char('i'))) + 1;
    m_newestStart =
        qMax(m_newestStart, m_queue.newestLinesStart(shownEnd, 2 * rows, 2 * qsizetype(rows) * columns));
    // In one piece, however much a slice holds, so that it is never painted in part; the closing text,
    // however long, whole with it, and by itself.
    m_newestStart = qMin(m_newestStart, m_closingStart);
    const qint64 outputEnd = qMin(shownEnd, qMax(m_newestStart, m_closingStart));
    appendToPanel(m_queue.text(m_newestStart, outputEnd));
    if (outputEnd < shownEnd)
        appendToPanel(m_queue.text(outputEnd, shownEnd));
    m_newestEnd = shownEnd;
}

void OutputFeed::appendToPanel(const QString &queued)
{
    QTextDocument *document = m_panel->document();
    if (!m_lineStartKnown) {
        m_lineStart.movePosition(QTextCursor::End);
        m_lineStartKnown = true;
    }
    bool restartsLine = false;
    const QString text = withoutLineRestarts(queued, &restartsLine);
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    // A redrawn line takes the place of what the panel shows of it.
    if (restartsLine)
        cursor.setPosition(m_lineStart.position(), QTextCursor::KeepAnchor);
    cursor.insertText(text);
    if (text.contains(QLatin1Char('\n')) || text.contains(QChar::ParagraphSeparator))
        m_lineStart.setPosition(document->lastBlock().position());
}

void OutputFeed::insertOlderLines(const QString &queued)
{
    bool restartsLine = false;
    const QString text = withoutLineRestarts(queued, &restartsLine);
    QTextCursor cursor(m_panel->document());
    cursor.setPosition(m_olderLinesGo.position());
    // The older lines start a line of their own, so a line they redraw starts with its block.
    if (restartsLine)
        cursor.movePosition(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
    cursor.insertText(text);
    m_olderLinesGo.setPosition(cursor.position());
}

void OutputFeed::dropOldBlocks()
{
    QTextDocument *document = m_panel->document();
    // The lines on screen in front of the older ones still queued, and every queued line.
    const int front = m_olderLinesGo.blockNumber();
    const qsizetype excess = front + m_queue.lineCount() - m_lineLimit;
    // Dropping in batches: every removal at the top moves all the text below it.
    if (excess <= m_lineLimit / 5 || front == 0)
        return;
    QTextCursor cursor(document);
    cursor.setPosition(document->findBlockByNumber(int(qMin<qsizetype>(excess, front))).position(),
                       QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}
