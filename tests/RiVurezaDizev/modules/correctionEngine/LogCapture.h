#pragma once

// Reads back what a test wrote to the application log and to Qt's message log.

#include <UtilsDllLumetrav1/Logger.h>

#include <QFile>
#include <QMutex>
#include <QRegularExpression>
#include <QStringList>

namespace LumTest {

/// Starts the application logger and returns new entries as "<letter> <text>";
/// an entry whose text spans several lines stays one entry, its later lines
/// without the tab the logger puts before them.
class AppLogReader
{
public:
    bool start()
    {
        if (!ORVO_Lumetrav1::initLogger(QStringLiteral("test.log")))
            return false;
        takeBytes();
        return true;
    }

    /// Entries written since the last call.
    QStringList take()
    {
        const QByteArray bytes = takeBytes();
        static const QRegularExpression head(
            QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} ([DIWEF]) \\[[0-9a-f]+\\] "));
        QStringList entries;
        const QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
        for (int i = 0; i + 1 < lines.size(); ++i) {
            const QRegularExpressionMatch match = head.match(lines[i]);
            if (match.hasMatch())
                entries << match.captured(1) + QLatin1Char(' ') + lines[i].mid(match.capturedLength());
            else if (!entries.isEmpty())
                entries.last() +=
                    QLatin1Char('\n') + lines[i].mid(lines[i].startsWith(QLatin1Char('\t')) ? 1 : 0);
        }
        return entries;
    }

    /// Raw bytes written since the last call.
    QByteArray takeBytes()
    {
        QFile file(ORVO_Lumetrav1::loggerInstance()->filePath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        file.seek(m_offset);
        const QByteArray bytes = file.readAll();
        m_offset += bytes.size();
        return bytes;
    }

private:
    qint64 m_offset = 0;
};

/// Collects Qt messages as "<debug|info|warning|critical> <text>" while alive.
class QtMessageCapture
{
public:
    QtMessageCapture()
    {
        messages().clear();
        m_previous = qInstallMessageHandler(&QtMessageCapture::handler);
    }
    ~QtMessageCapture() { qInstallMessageHandler(m_previous); }

    QStringList take()
    {
        QMutexLocker lock(&mutex());
        QStringList taken = messages();
        messages().clear();
        return taken;
    }

private:
    static QMutex& mutex()
    {
        static QMutex instance;
        return instance;
    }
    static QStringList& messages()
    {
        static QStringList instance;
        return instance;
    }
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        // The engine's lines carry no source context.
        const QString where = context.file ? QStringLiteral(" (with context)") : QString();
        static const char* const names[] = {"debug", "warning", "critical", "fatal", "info"};
        QMutexLocker lock(&mutex());
        messages() << QLatin1String(names[type]) + QLatin1Char(' ') + text + where;
    }

    QtMessageHandler m_previous;
};

} // namespace LumTest
