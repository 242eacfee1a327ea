#include "scripts/scriptprocess.h"

#include "scripts/platform.h"
#include "scripts/scriptoutput.h"

#include <QDir>
#include <QFileInfo>

QString endReport(const QString &scriptName, const RunEnd &end)
{
    if (end.kind == RunEnd::Kind::Completed)
        return QStringLiteral("The Backup Utility has completed the requested operation.");
    QString report =
        end.kind == RunEnd::Kind::Crashed
            ? QStringLiteral("%1 failed: it crashed or was killed before it could finish.").arg(scriptName)
            : QStringLiteral("%1 failed: it ended with exit status %2.").arg(scriptName).arg(end.exitStatus);
    if (!end.errorLines.isEmpty())
        report += QStringLiteral("\nThe last lines it wrote to its error output:\n") +
                  end.errorLines.join(QLatin1Char('\n'));
    return report + QLatin1Char('\n');
}

QString startFailureReport(const QString &scriptName, const QString &reason)
{
    return QStringLiteral("%1 could not be started: %2.").arg(scriptName, reason);
}

QString scriptStartProblem(const QString &folder, const QString &scriptName)
{
    if (const QString problem = folderProblem(folder); !problem.isEmpty())
        return problem;
    const QFileInfo script(QDir(folder), scriptName);
    if (!script.exists())
        return QStringLiteral("there is no such file in %1")
            .arg(QDir::toNativeSeparators(script.absolutePath()));
    if (const QString kind = notARegularFile(script.filePath()); !kind.isEmpty())
        return QStringLiteral("%1 is %2, not a script")
            .arg(QDir::toNativeSeparators(script.absoluteFilePath()), kind);
    if (!script.isReadable())
        return QStringLiteral("%1 cannot be read (permission denied)")
            .arg(QDir::toNativeSeparators(script.absoluteFilePath()));
    return {};
}

ScriptProcess::ScriptProcess(QObject *parent) : QProcess(parent)
{
    setStandardInputFile(QProcess::nullDevice());
    // Read as it comes so that a chatty error output can never fill its pipe and stall the script.
    connect(this, &QProcess::readyReadStandardError, this, &ScriptProcess::keepErrorTail);
}

ScriptProcess::~ScriptProcess()
{
    if (state() != QProcess::NotRunning) {
        // Its owner may be half destroyed already: the script's end must not reach it.
        blockSignals(true);
        stopProcessTree(*this);
    }
}

void ScriptProcess::startScript(const QString &folder, const QString &scriptName)
{
    m_scriptName = scriptName;
    const ScriptHost host = nativeScriptHost();
    const ScriptCommand command = scriptCommand(host, nativeInterpreter(host), folder, scriptName);
    setWorkingDirectory(folder);
    tieScriptToProgram(*this);
    start(command.program, command.arguments);
}

QString ScriptProcess::takeOutput()
{
    return decodeOutputPiece(readAllStandardOutput());
}

RunEnd ScriptProcess::end() const
{
    RunEnd end;
    if (exitStatus() == QProcess::CrashExit)
        end.kind = RunEnd::Kind::Crashed;
    else if (exitCode() != 0)
        end.kind = RunEnd::Kind::Failed;
    end.exitStatus = exitCode();
    end.errorLines = lastLines(m_errorTail, m_errorTruncated, reportedErrorLines);
    return end;
}

void ScriptProcess::keepErrorTail()
{
    m_errorTail += readAllStandardError();
    if (m_errorTail.size() > errorTailBytes) {
        m_errorTail.remove(0, m_errorTail.size() - errorTailBytes);
        m_errorTruncated = true;
    }
}
