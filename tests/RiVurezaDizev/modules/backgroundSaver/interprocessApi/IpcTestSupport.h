#pragma once

#include "RiVurezaDizev/modules/backgroundSaver/interprocessApi/tcpSockets/TcpSocketFactory.h"

#include <UtilsDllLumetrav1/Logger.h>

#include <QFile>
#include <QStringList>
#include <QTcpServer>

namespace IpcTest {

/// Collects the log lines written from its construction on.
class LogWatch
{
public:
    LogWatch()
    {
        if (!ORVO_Lumetrav1::loggerInstance())
            ORVO_Lumetrav1::initLogger(QStringLiteral("ipc-test.log"));
        m_start = QFile(path()).size();
    }

    QStringList lines() const
    {
        QFile file(path());
        if (!file.open(QIODevice::ReadOnly) || !file.seek(m_start))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    int count(const QString& text) const
    {
        int n = 0;
        for (const QString& line : lines())
            n += line.contains(text) ? 1 : 0;
        return n;
    }

private:
    static QString path() { return ORVO_Lumetrav1::loggerInstance()->filePath(); }
    qint64 m_start = 0;
};

/// A loopback port nobody listens on right now.
inline quint16 freePort()
{
    return IPC::pickFreeLoopbackPort();
}

} // namespace IpcTest

namespace IpcTest {

/// The payload of a quit command, annotated field by field (Qt 5 binary
/// JSON, little-endian): the array [header, {}].
inline QByteArray quitCommandPayload()
{
    return QByteArray::fromHex(
        "71626a73" "01000000"                         // "qbjs", format 1
        "a8000000" "04000000" "a0000000"              // root: 168 bytes, array of 2, table at 160
        "88000000" "07000000" "7c000000"              // header: 136 bytes, object of 3, table at 124
        "1b040000" "0e00" "5f4a736f6e436f6d6d616e644964"                 // latin string at 32, "_JsonCommandId"
        "0c00" "4351756974436f6d6d616e64" "0000"                         // "CQuitCommand"
        "92090000" "1400" "5f4a736f6e436f6d6d616e645072696f72697479" "0000" // double at 76, "_JsonCommandPriority"
        "0000000000000000"                                               // 0.0
        "1b0e0000" "1300" "5f4a736f6e436f6d6d616e6456657273696f6e" "000000" // latin string at 112, "_JsonCommandVersion"
        "0a00" "312e302e31322e323038"                                    // "1.0.12.208"
        "0c000000" "30000000" "54000000"              // header's entry offsets
        "0c000000" "01000000" "00000000"              // body: empty object
        "85010000" "85120000");                       // root table: object at 12, object at 148
}

/// A frame as it travels: little-endian length, then the bytes.
inline QByteArray frameOf(const QByteArray& bytes)
{
    const quint32 size = quint32(bytes.size());
    QByteArray frame(4, '\0');
    for (int i = 0; i < 4; ++i)
        frame[i] = char((size >> (8 * i)) & 0xff);
    return frame + bytes;
}

} // namespace IpcTest
