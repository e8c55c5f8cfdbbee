#pragma once

#include "support/TestData.h"
#include "support/TestMain.h"

#include <QByteArrayList>
#include <QProcess>

namespace LumTest {

/// A helper executable of the build run as a real process with the test's
/// own environment (its isolated HOME and runtime folder); standard output
/// is collected line by line, standard error goes to the test's log.
class HelperProcess
{
public:
    explicit HelperProcess(const QString& name) : m_program(binaryDir() + QLatin1Char('/') + name)
    {
        m_process.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }
    ~HelperProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    void start(const QStringList& arguments, const QString& workingFolder = QString())
    {
        m_output.clear();
        m_process.setWorkingDirectory(workingFolder);
        m_process.start(m_program, arguments);
    }
    /// Runs to the end (bounded) and answers the exit code, -2 when it did
    /// not end normally.
    int run(const QStringList& arguments, const QString& workingFolder = QString())
    {
        start(arguments, workingFolder);
        if (!m_process.waitForFinished(kWaitMs) || m_process.exitStatus() != QProcess::NormalExit)
            return -2;
        return m_process.exitCode();
    }
    /// Every complete line written so far.
    QByteArrayList lines()
    {
        m_output += m_process.readAllStandardOutput();
        QByteArrayList complete = m_output.split('\n');
        complete.removeLast();
        return complete;
    }
    bool hasLine(const QByteArray& line) { return lines().contains(line); }
    QProcess& process() { return m_process; }

private:
    QString m_program;
    QProcess m_process;
    QByteArray m_output;
};

} // namespace LumTest
