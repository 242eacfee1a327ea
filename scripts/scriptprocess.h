#pragma once

#include <QByteArray>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>

// A running backup or restore script. It reads nothing from the operator (its input is the null
// device), keeps only the end of its error output for the report, and when it is destroyed while the
// script still runs it stops the script together with every program the script started.
class ScriptProcess : public QProcess
{
    Q_OBJECT

public:
    static constexpr qsizetype errorTailBytes = 4096;

    explicit ScriptProcess(QObject *parent = nullptr);
    ~ScriptProcess() override;

    // Runs the named script from the current directory.
    void startScript(const QString &scriptName);

    QStringList lastErrorLines(int maxLines) const;

private:
    void keepErrorTail();

    QByteArray m_errorTail;
    bool m_errorTruncated = false;
};

// Why the script cannot be run, in words for the operator, or an empty string when it can.
QString scriptStartProblem(const QFileInfo &script);
