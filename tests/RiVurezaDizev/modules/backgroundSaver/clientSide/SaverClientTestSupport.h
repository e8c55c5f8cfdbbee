/*
 * Gives the saver client's tests their settings, a fake saver program, free ports and a text
 * record of what the client signals. The program path, log variable and port settings belong in
 * place before the client starts a saver. An EventLog has to be attached before files are added,
 * because it only records signals emitted after its construction. Tests then compare its lines,
 * whose order is the order of emission.
 */
#pragma once

#include "support/TestData.h"

#include "RiVurezaDizev/modules/backgroundSaver/clientSide/ImageSaverProcess.h"
#include "RiVurezaDizev/modules/backgroundSaver/clientSide/backgroundSaver.h"

#include <UtilsDllLumetrav1/Settings.h>

#include <QFile>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QStringList>
#include <QTcpServer>

#include <algorithm>

namespace SaverClientTest {

// An invalid QVariant removes the key, so a test can begin as if it had never been written.
inline void setSetting(const QString& key, const QVariant& value)
{
    ORVO_Lumetrav1::CSettings settings;
    if (value.isValid())
        settings.setValue(key, value);
    else
        settings.remove(key);
}

inline QString fakeSaverPath()
{
    return LumTest::binaryDir() + QStringLiteral("/fakeImageSaver");
}

/// Makes the launcher start the fake saver of this folder, which appends
/// what it is given and gets to `logPath`.
inline void useFakeSaver(const QString& logPath)
{
    Orvo_IPC_Protocol::CImageSaverProcess::setProgramPath(fakeSaverPath());
    // Set in this process's environment, which a saver started afterwards inherits.
    qputenv("LUM_FAKE_SAVER_LOG", QFile::encodeName(logPath));
}

/// A port p with p + 2 free as well, away from the defaults, so tests
/// running side by side do not meet.
inline quint16 freePort()
{
    for (;;) {
        // Gives even ports from 20000 to 29998; a draw of 7, for example, tries 20014 and 20016.
        const auto port = quint16(20000 + 2 * QRandomGenerator::global()->bounded(5000));
        // Both servers close when they go out of scope, which frees the ports again for the caller
        // to listen on.
        QTcpServer first, second;
        if (first.listen(QHostAddress::LocalHost, port) && second.listen(QHostAddress::LocalHost, port + 2))
            return port;
    }
}

/// Every signal of a client, in order, as one line of text each.
class EventLog : public QObject
{
public:
    explicit EventLog(CBackgroundSaver& client)
    {
        // With this log as the context object, destroying it drops the connections, so no lambda
        // runs on a dead log.
        connect(&client, &CBackgroundSaver::backgroundProcessingStarted, this,
                [this](int count) { lines << QStringLiteral("added %1").arg(count); });
        connect(&client, &CBackgroundSaver::imageSaveStarted, this,
                [this](const QFileInfo& in, const QFileInfo& out) {
                    // Both names are filled in by one call, so a percent sign in the first is not
                    // taken for a place marker.
                    lines << QStringLiteral("started %1 %2").arg(in.fileName(), out.fileName());
                });
        connect(&client, &CBackgroundSaver::imageSaveComplete, this,
                [this](const QFileInfo& in, const QFileInfo& out) {
                    lines << QStringLiteral("complete %1 %2").arg(in.fileName(), out.fileName());
                });
        connect(&client, &CBackgroundSaver::imageSaveError, this,
                [this](const QFileInfo& in, ImageSaveResult code) {
                    lines << QStringLiteral("error %1 %2").arg(in.fileName()).arg(int(code));
                });
        connect(&client, &CBackgroundSaver::progressChanged, this,
                [this](int done, int total, double progress, double doneMpx, double totalMpx) {
                    // Doubles print in their shortest form of up to six digits: 100.0 becomes
                    // "100" and 1.5 stays "1.5", as expected lines must spell them.
                    lines << QStringLiteral("progress %1/%2 %3 %4/%5")
                                 .arg(done)
                                 .arg(total)
                                 .arg(progress)
                                 .arg(doneMpx)
                                 .arg(totalMpx);
                });
        connect(&client, &CBackgroundSaver::backgroundProcessingFinished, this,
                [this] { lines << QStringLiteral("finished"); });
    }

    /// The lines that start with none of the prefixes.
    QStringList without(const QStringList& prefixes) const
    {
        // An empty prefix list keeps every line, while an empty prefix drops them all.
        QStringList kept;
        for (const QString& line : lines) {
            if (std::none_of(prefixes.begin(), prefixes.end(),
                             [&](const QString& prefix) { return line.startsWith(prefix); }))
                kept << line;
        }
        return kept;
    }
    bool hasLineStartingWith(const QString& prefix) const
    {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const QString& line) { return line.startsWith(prefix); });
    }
    // Five lines give those at index 3 and 4; with fewer than two the start is negative and mid()
    // returns what there is.
    QStringList lastTwo() const { return lines.mid(lines.size() - 2); }

    // Public so that tests can clear it between batches and add lines of their own among the
    // signals.
    QStringList lines;
};

} // namespace SaverClientTest
