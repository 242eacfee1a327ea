#pragma once

#include "scripts/scriptoutput.h"

#include <QObject>
#include <QTimer>

class QTextEdit;

// Brings a script's output into the output panel without ever freezing the window.
//
// Laying text out is what costs (a few MB/s at best), so output is queued and shown in slices that
// each take a few milliseconds, in order, at the end of whatever the panel holds. The panel keeps the
// newest lineLimit lines. When a script prints faster than the panel can lay text out, the queue
// keeps only the newest lines, and the panel then starts afresh from them: text that would have been
// dropped is never laid out.
class OutputFeed : public QObject
{
    Q_OBJECT

public:
    explicit OutputFeed(QTextEdit *panel, int lineLimit);

    void add(const QString &text);
    // Adds text on a line of its own.
    void addLine(const QString &text);
    // The output is complete: shows the text that closes it on a line of its own, after the newest
    // output, as fast as the window allows.
    void finish(const QString &closingText);
    // Forgets what is queued, before the panel's text is replaced.
    void discard();

private:
    void showSome();
    void scheduleNextSlice();
    void insertAtEnd(const QString &text);
    void dropOldBlocks();
    QChar lastCharacter() const;
    QString onOwnLine(const QString &text) const;

    QTextEdit *m_panel;
    int m_lineLimit;
    OutputTail m_queue;
    QTimer m_timer;
    bool m_finishing = false;
    bool m_following = true;
    int m_valueWeSet = 0;
};
