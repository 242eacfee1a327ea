#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace testsupport {

struct Run
{
    bool finished = false;
    int exitCode = -1;
    QString output;
    QString errors;
    QByteArray bytes; // the output as it came
};

// Runs a program to its end, for a minute at most.
inline Run run(const QString &program, const QStringList &arguments, const QByteArray &input = {},
               const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
               const QString &directory = {})
{
    QProcess process;
    process.setProcessEnvironment(environment);
    if (!directory.isEmpty())
        process.setWorkingDirectory(directory);
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        return {false, -1, {}, process.errorString(), {}};
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(5000);
        return {false, -1, {}, QStringLiteral("did not finish within a minute"), {}};
    }
    const QByteArray output = process.readAllStandardOutput();
    return {process.exitStatus() == QProcess::NormalExit, process.exitCode(), QString::fromUtf8(output),
            QString::fromUtf8(process.readAllStandardError()), output};
}

// The user's crontab as it was when the test began, put back when it ends, however it ends.
class CrontabKeeper
{
public:
    CrontabKeeper()
    {
        const Run listed = run(QStringLiteral("crontab"), {QStringLiteral("-l")});
        if (listed.finished && listed.exitCode == 0) {
            m_before = listed.bytes; // byte for byte, also what is not text
            m_had = true;
            m_known = true;
        } else if (listed.finished && listed.errors.contains(QLatin1String("no crontab"))) {
            m_known = true;
        } else {
            m_problem = listed.errors;
        }
    }
    ~CrontabKeeper()
    {
        if (!m_known)
            return;
        const Run restored = m_had ? run(QStringLiteral("crontab"), {QStringLiteral("-")}, m_before)
                                   : run(QStringLiteral("crontab"), {QStringLiteral("-r")});
        if (m_had && restored.exitCode != 0)
            qWarning("the crontab could not be put back: %s", qPrintable(restored.errors));
    }
    CrontabKeeper(const CrontabKeeper &) = delete;
    CrontabKeeper &operator=(const CrontabKeeper &) = delete;

    bool known() const { return m_known; }
    QString problem() const { return m_problem; }

private:
    QByteArray m_before;
    bool m_had = false;
    bool m_known = false;
    QString m_problem;
};

inline QString crontabNow()
{
    const Run listed = run(QStringLiteral("crontab"), {QStringLiteral("-l")});
    return listed.exitCode == 0 ? listed.output : QString();
}

} // namespace testsupport
