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
// Layout work is done in slices, a tick's worth at a time, with a pause between ticks in which the
// event loop reads the pipe and repaints.
constexpr qsizetype sliceChars = 8 * 1024;
constexpr int tickBudgetMs = 15;
constexpr int pauseMs = 10;
// While the queue holds more than the panel keeps, most of what could be laid out now would be
// dropped soon: the pipe gets more of the time then.
constexpr int behindPauseMs = 25;
// New output beyond this cannot be laid out in order within a tick: its newest screenful goes first.
constexpr qsizetype floodChars = 32 * 1024;

qreal blockTop(const QTextDocument *document, const QTextBlock &block)
{
    return document->documentLayout()->blockBoundingRect(block).top();
}
} // namespace

OutputFeed::OutputFeed(QTextEdit *panel, int lineLimit)
    : QObject(panel), m_panel(panel), m_lineLimit(lineLimit), m_queue(lineLimit, lineLength),
      m_olderLinesGo(panel->document())
{
    m_olderLinesGo.setKeepPositionOnInsert(true);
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
    if (m_finishing)
        m_timer.start(0);
    else
        m_timer.start(m_queue.lineCount() > m_lineLimit ? behindPauseMs : pauseMs);
}

QChar OutputFeed::lastCharacter() const
{
    if (!m_queue.isEmpty())
        return m_queue.last();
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
    // A final CR or half of a surrogate pair waits for what follows it, unless nothing will.
    const qint64 shownEnd = m_finishing ? m_queue.end() : m_queue.completeEnd();
    const bool flood = shownEnd - m_newestEnd > floodChars;
    if (flood)
        showNewestScreenful(shownEnd);
    while (m_newestEnd < shownEnd && clock.elapsed() < tickBudgetMs) {
        // The closing text goes in whole and by itself: Qt tells assistive technology of each
        // insertion with its text, and so a screen reader hears the report apart from the output.
        const qint64 to = m_newestEnd >= m_closingStart
                              ? shownEnd
                              : m_queue.sliceEnd(m_newestEnd, sliceChars, qMin(shownEnd, m_closingStart));
        insertAt(document->characterCount() - 1, m_queue.text(m_newestEnd, to));
        m_newestEnd = to;
    }
    // The newest screenful is painted before anything else is laid out. While a flood goes on, the
    // older lines would mostly be dropped before anyone could see them.
    if (!flood) {
        while (olderLinesWait() && clock.elapsed() < tickBudgetMs) {
            const qint64 to = m_queue.sliceEnd(m_queue.begin(), sliceChars, m_newestStart);
            const int position = m_olderLinesGo.position();
            const int end = document->characterCount();
            insertAt(position, m_queue.takeUntil(to));
            m_olderLinesGo.setPosition(position + document->characterCount() - end);
        }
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
    // The closing text, however long, is shown whole with it.
    m_newestStart = qMin(m_newestStart, m_closingStart);
    m_newestEnd = m_newestStart;
}

void OutputFeed::insertAt(int position, const QString &text)
{
    QTextCursor cursor(m_panel->document());
    cursor.setPosition(position);
    cursor.insertText(text);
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
