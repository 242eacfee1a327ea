#pragma once

#include "form/outputtail.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTextCursor>
#include <QTimer>

#include <limits>

class QTextEdit;

// Brings a script's output into the output panel without ever freezing the window.
//
// Laying text out is what costs, so output is queued and shown in slices that take a few milliseconds
// at most, at the end of whatever the panel holds: at once when the panel has been idle, otherwise a
// pause after the last slice, in which the pipe is read and the window answers. The panel keeps the
// newest lineLimit lines; a line longer than lineLength characters is shown as several display lines,
// since the panel lays out a whole line again whenever text is added to it. A line redrawn after a bare
// CR replaces the panel's last line, as a terminal shows it.
//
// Output that comes faster than the panel can show it in order (more characters or more lines than a
// slice can lay out) is shown newest first: the panel ends with the newest screenful at once, and the
// older lines behind it are laid out, in order, once the output slows down or ends, in front of that
// screenful. Lines the queue drops while they wait are never laid out at all.
class OutputFeed : public QObject
{
    Q_OBJECT

public:
    static constexpr int lineLength = 1000;

    explicit OutputFeed(QTextEdit *panel, int lineLimit);

    void add(const QString &text);
    // Adds text on a line of its own.
    void addLine(const QString &text);
    // The output is complete: shows the text that closes it on a line of its own, after the newest
    // output, as fast as the window allows, in one insertion of its own.
    void finish(const QString &closingText);
    // Forgets what is queued, before the panel's text is replaced.
    void discard();
    // True while output waits to be laid out in the panel.
    bool hasWaitingOutput() const { return m_timer.isActive(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void preferNoShaping();
    void showSome();
    void scheduleNextSlice();
    bool olderLinesWait() const { return m_queue.begin() < m_newestStart; }
    void dropWhatTheQueueDropped();
    void finishShownLine(qint64 shownEnd);
    void showNewestScreenful(qint64 shownEnd);
    void appendToPanel(const QString &queued);
    void insertOlderLines(const QString &queued);
    void dropOldBlocks();
    QChar lastCharacter() const;
    QChar lastCharacterShown() const;
    QString onOwnLine(const QString &text) const;

    QTextEdit *m_panel;
    int m_lineLimit;
    OutputTail m_queue;
    QTimer m_timer;
    // The panel ends with the queued output from m_newestStart to m_newestEnd, which stays queued until
    // the older queued lines, which belong in front of it at m_olderLinesGo, are on screen too.
    QTextCursor m_olderLinesGo;
    qint64 m_newestStart = 0;
    qint64 m_newestEnd = 0;
    // Where the line the output goes on with starts in the panel: a redrawn line replaces the text from
    // there on. Unknown until output comes after the panel's text was replaced; it then starts at the end.
    QTextCursor m_lineStart;
    bool m_lineStartKnown = false;
    QElapsedTimer m_sinceSlice;
    bool m_finishing = false;
    // Where the closing text starts in the queue, once finish() has queued it.
    static constexpr qint64 noClosingText = std::numeric_limits<qint64>::max();
    qint64 m_closingStart = noClosingText;
    bool m_following = true;
    int m_valueWeSet = 0;
};
