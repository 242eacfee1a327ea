#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

// How a script run ended, as the report needs it.
struct RunEnd
{
    enum class Kind
    {
        Completed, // exit status 0
        Failed,    // any other exit status
        Crashed    // crashed, or killed by a signal
    };
    Kind kind = Kind::Completed;
    int exitStatus = 0;
    QStringList errorLines; // the last lines of its error output
};

// What the panel says when a run has ended.
QString endReport(const QString &scriptName, const RunEnd &end);
QString startFailureReport(const QString &scriptName, const QString &reason);

// Why the script cannot be run from the folder, in words for the operator, or an empty string when
// it can.
QString scriptStartProblem(const QString &folder, const QString &scriptName);

// A running backup or restore script. It reads nothing from the operator (its input is the null
// device), keeps only the end of its error output for the report, and when it is destroyed while the
// script still runs it stops the script together with every program the script started.
//
// QProcess's own signals tell the rest: readyReadStandardOutput when output has arrived (takeOutput),
// finished when the script has ended (end), errorOccurred with FailedToStart when it never ran.
class ScriptProcess : public QProcess
{
    Q_OBJECT

public:
    static constexpr qsizetype errorTailBytes = 4096;
    static constexpr int reportedErrorLines = 10;

    explicit ScriptProcess(QObject *parent = nullptr);
    ~ScriptProcess() override;

    // Runs the named script in the folder, which is also its working directory.
    void startScript(const QString &folder, const QString &scriptName);
    QString scriptName() const { return m_scriptName; }

    // The standard output that has arrived since the last call, as the panel shows it.
    QString takeOutput();
    // How the script ended; meaningful once finished has been emitted.
    RunEnd end() const;

private:
    void keepErrorTail();

    QString m_scriptName;
    QByteArray m_errorTail;
    bool m_errorTruncated = false;
};
