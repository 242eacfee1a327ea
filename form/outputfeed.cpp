#include "form/outputfeed.h"

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

namespace {
// Layout work is done in slices, a tick's worth at a time, with a pause between ticks in which the
// event loop reads the pipe and repaints.
constexpr qsizetype sliceChars = 8 * 1024;
constexpr int tickBudgetMs = 15;
constexpr int pauseMs = 10;
// While the queue holds more than the panel keeps, most of what could be laid out now would be
// dropped soon: the pipe gets more of the time then.
constexpr int behindPauseMs = 25;
} // namespace

OutputFeed::OutputFeed(QTextEdit *panel, int lineLimit)
    : QObject(panel), m_panel(panel), m_lineLimit(lineLimit), m_queue(lineLimit)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &OutputFeed::showSome);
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
    add(onOwnLine(closingText));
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
    m_finishing = false;
    m_following = true;
}

void OutputFeed::showSome()
{
    QScrollBar *bar = m_panel->verticalScrollBar();
    // Following the output continues until the operator moves the view themselves.
    const bool follow = bar->value() == bar->maximum() || (m_following && bar->value() == m_valueWeSet);

    if (m_queue.takeDroppedFlag())
        m_panel->clear(); // everything on screen is older than the lines kept in the queue

    QElapsedTimer clock;
    clock.start();
    while (!m_queue.isEmpty() && clock.elapsed() < tickBudgetMs)
        insertAtEnd(m_queue.take(sliceChars));
    dropOldBlocks();

    if (follow) {
        bar->setValue(bar->maximum());
        m_valueWeSet = bar->value();
    }
    m_following = follow;

    if (m_queue.isEmpty())
        m_finishing = false;
    else
        scheduleNextSlice();
}

void OutputFeed::insertAtEnd(const QString &text)
{
    QTextCursor cursor(m_panel->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
}

void OutputFeed::dropOldBlocks()
{
    QTextDocument *document = m_panel->document();
    // Dropping in batches: every removal at the top moves all the text below it.
    const int excess = document->blockCount() - m_lineLimit;
    if (excess <= m_lineLimit / 5)
        return;
    QScrollBar *bar = m_panel->verticalScrollBar();
    const QTextBlock firstKept = document->findBlockByNumber(excess);
    const qreal removedHeight = document->documentLayout()->blockBoundingRect(firstKept).top();
    const int value = bar->value();

    QTextCursor cursor(document);
    cursor.setPosition(firstKept.position(), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    // Keep the lines the operator is reading where they are.
    bar->setValue(qMax(0, value - qRound(removedHeight)));
}
