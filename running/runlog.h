#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>

// The whole of a run, kept in a file of its own: the panel shows only the newest lines, and a
// successful run leaves only its end message there. One file per run, named by its start time and
// script, in the operator's own data folder; the newest keptRuns are kept.
//
// A log that cannot be written never stops or slows the run: it stops writing and says why once.
class RunLog
{
public:
    static constexpr int keptRuns = 50;

    // Where the logs go: a folder "logs" in the operator's data folder for this program.
    static QString defaultFolder();

    // Starts the log of a run with its header, and removes the oldest logs beyond keptRuns.
    RunLog(const QString &logFolder, const QString &scriptName, const QString &scriptFolder,
           const QDateTime &start);

    QString path() const { return m_file.fileName(); }
    // Why the log cannot be written, or an empty string while it can.
    QString problem() const { return m_problem; }

    // Output or error output, in the order the program read it. It is gathered, and written once
    // enough has come or at the next flush.
    void append(const QString &text);
    // Writes what was gathered.
    void flush();
    // The footer: when the run ended and how.
    void finish(const QDateTime &end, const QString &outcome);

private:
    void write(const QByteArray &bytes);

    QFile m_file;
    QString m_problem;
    QByteArray m_gathered;
};
