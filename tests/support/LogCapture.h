#pragma once

#include <UtilsDllLumetrav1/Logger.h>

#include <QFile>
#include <QStringList>

namespace LumTest {

/// Starts the program's logger (in the test's own profile) and hands back
/// the lines written since the last call. Link UtilsDllLumetrav1.
class LogCapture
{
public:
    LogCapture()
    {
        ORVO_Lumetrav1::initLogger(QStringLiteral("test-log.txt"));
        takeLines();
    }

    QStringList takeLines()
    {
        QStringList lines;
        ORVO_Lumetrav1::ILoggerInterface* logger = ORVO_Lumetrav1::loggerInstance();
        if (!logger)
            return lines;
        QFile file(logger->filePath());
        if (!file.open(QIODevice::ReadOnly) || !file.seek(m_offset))
            return lines;
        const QByteArray text = file.readAll();
        m_offset += text.size();
        for (const QByteArray& line : text.split('\n'))
            if (!line.isEmpty())
                lines << QString::fromUtf8(line);
        return lines;
    }

    /// True when one of the new lines contains `text`.
    bool saw(const QString& text)
    {
        for (const QString& line : takeLines())
            if (line.contains(text))
                return true;
        return false;
    }

private:
    qint64 m_offset = 0;
};

} // namespace LumTest
