#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <memory>

// The whole of a run, kept in a file of its own: the panel shows only the newest lines, and a
// successful run leaves only its end message there. One file per run, named by its start time and
// script, in the operator's own data folder; the newest keptRuns are kept.
//
// A log that cannot be written never stops or slows the run: it stops writing and says why once. The
// writing itself is done by a thread of the log's own, so that it takes no time from the window.
class RunLog
{
public:
    static constexpr int keptRuns = 50;
    // The longest the program waits for the log's last writes at the end of a run.
    static constexpr int finishWaitMs = 5000;

    // Where the logs go: a folder "logs" in the operator's data folder for this program.
    static QString defaultFolder();

    // Starts the log of a run with its header, and removes the oldest logs beyond keptRuns.
    RunLog(const QString &logFolder, const QString &scriptName, const QString &scriptFolder,
           const QDateTime &start);
    ~RunLog();
    RunLog(const RunLog &) = delete;
    RunLog &operator=(const RunLog &) = delete;

    QString path() const { return m_path; }
    // Why the log cannot be written, or an empty string while it can.
    QString problem() const;

    // Output or error output, in the order the program read it. It is gathered, and handed to the
    // writing once enough has come or at the next flush.
    void append(const QString &text);
    void flush();
    // The footer: when the run ended and how. Waits, at most finishWaitMs, until all is written.
    void finish(const QDateTime &end, const QString &outcome);

private:
    struct Writer;

    QString m_path;
    QString m_openProblem;
    QByteArray m_gathered;
    std::shared_ptr<Writer> m_writer; // shared with its thread, which may outlive the log
    bool m_finished = false;
};
