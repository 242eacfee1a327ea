#include "scripts/scriptprocess.h"

#include "scripts/platform.h"
#include "scripts/scriptoutput.h"

#include <QDir>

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

void ScriptProcess::startScript(const QString &scriptName)
{
    const ScriptHost host = nativeScriptHost();
    const QString directory = QDir::currentPath();
    const ScriptCommand command = scriptCommand(host, nativeInterpreter(host), directory, scriptName);
    setWorkingDirectory(directory);
    startInOwnProcessGroup(*this);
    start(command.program, command.arguments);
}

void ScriptProcess::keepErrorTail()
{
    m_errorTail += readAllStandardError();
    if (m_errorTail.size() > errorTailBytes) {
        m_errorTail.remove(0, m_errorTail.size() - errorTailBytes);
        m_errorTruncated = true;
    }
}

QStringList ScriptProcess::lastErrorLines(int maxLines) const
{
    return lastLines(m_errorTail, m_errorTruncated, maxLines);
}

QString scriptStartProblem(const QFileInfo &script)
{
    if (!script.exists())
        return QStringLiteral("there is no such file in %1")
            .arg(QDir::toNativeSeparators(script.absolutePath()));
    if (script.isDir())
        return QStringLiteral("%1 is a directory, not a script")
            .arg(QDir::toNativeSeparators(script.absoluteFilePath()));
    if (!script.isReadable())
        return QStringLiteral("%1 cannot be read (permission denied)")
            .arg(QDir::toNativeSeparators(script.absoluteFilePath()));
    return {};
}
