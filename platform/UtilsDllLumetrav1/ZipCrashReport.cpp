/*
 * Packs crash dumps and an optional text into a ZIP archive in the crash folder. sendZipToServer()
 * lists the dumps through the given parser or a default one, reads them into memory, picks a free
 * file name and calls writeZipArchive(), which builds the whole archive in memory before saving
 * it. Dumps are deleted only after the archive has been committed.
 */
#include "UtilsDllLumetrav1/ZipCrashReport.h"

#include "UtilsDllLumetrav1/Log.h"
#include "UtilsDllLumetrav1/StorageLocation.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSaveFile>
#include <QtEndian>

#include <zlib.h>

namespace ORVO_Lumetrav1 {
namespace {
// ZIP fields are little-endian on every host: 0x0800 is stored as the bytes 00 08.
void put16(QByteArray& out, quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

void put32(QByteArray& out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

// Compresses in one call. The negative window size leaves out the zlib header and checksum, since
// a ZIP entry holds bare deflate data and carries its own CRC.
bool deflateRaw(const QByteArray& in, QByteArray* out)
{
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    // Room for the worst case, so a single call with Z_FINISH can reach the end of the stream.
    out->resize(int(deflateBound(&stream, uLong(in.size()))));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
    stream.avail_in = uInt(in.size());
    stream.next_out = reinterpret_cast<Bytef*>(out->data());
    stream.avail_out = uInt(out->size());
    const int result = deflate(&stream, Z_FINISH);
    // Cuts the buffer to the bytes really written; any result but Z_STREAM_END means the data is
    // incomplete and counts as failure.
    out->resize(int(stream.total_out));
    deflateEnd(&stream);
    return result == Z_STREAM_END;
}

// Packs into the two 16-bit DOS fields. The year is counted from 1980, with earlier years raised
// to it, and seconds are halved: 13:45:30 becomes (13 << 11) | (45 << 5) | 15 = 28079, and an odd
// second is rounded down.
void dosDateTime(const QDateTime& when, quint16* date, quint16* time)
{
    const QDate d = when.date();
    const QTime t = when.time();
    *date = quint16(((qMax(d.year(), 1980) - 1980) << 9) | (d.month() << 5) | d.day());
    *time = quint16((t.hour() << 11) | (t.minute() << 5) | (t.second() / 2));
}
} // namespace

QStringList CBaseCrashParser::crashDumps(const QString& folder) const
{
    QDir dir(folder);
    // Time order is newest first, so reversing it lists the oldest dump first.
    const QStringList names =
        dir.entryList({QStringLiteral("*.dmp")}, QDir::Files, QDir::Time | QDir::Reversed);
    QStringList paths;
    for (const QString& name : names)
        paths << dir.filePath(name);
    return paths;
}

bool writeZipArchive(const QString& path, const QList<QPair<QString, QByteArray>>& files)
{
    // An existing file is never replaced; the caller has to choose a free name, since QSaveFile
    // would overwrite it on commit.
    if (QFileInfo::exists(path))
        return false;
    quint16 date = 0;
    quint16 time = 0;
    dosDateTime(QDateTime::currentDateTime(), &date, &time);
    QByteArray body;
    QByteArray central;
    for (const auto& file : files) {
        const QByteArray name = file.first.toUtf8();
        QByteArray packed;
        if (!deflateRaw(file.second, &packed))
            return false;
        // Taken over the unpacked bytes, as a reader checks it after unpacking.
        const quint32 crc = quint32(
            crc32(0L, reinterpret_cast<const Bytef*>(file.second.constData()), uInt(file.second.size())));
        // Must be read before the header is appended, because the central entry points here. The
        // header has 30 fixed bytes, so after a first file with a 5-byte name and 100 packed bytes
        // the second starts at 135.
        const quint32 offset = quint32(body.size());
        put32(body, 0x04034b50);
        put16(body, 20);
        put16(body, 0x0800); // names are UTF-8
        put16(body, 8);
        put16(body, time);
        put16(body, date);
        put32(body, crc);
        put32(body, quint32(packed.size()));
        put32(body, quint32(file.second.size()));
        put16(body, quint16(name.size()));
        put16(body, 0);
        body += name;
        body += packed;

        // The central directory repeats the values of the local header and must agree with them;
        // it is collected apart because it follows all file data.
        put32(central, 0x02014b50);
        put16(central, (3 << 8) | 20); // made on Unix
        put16(central, 20);
        put16(central, 0x0800);
        put16(central, 8);
        put16(central, time);
        put16(central, date);
        put32(central, crc);
        put32(central, quint32(packed.size()));
        put32(central, quint32(file.second.size()));
        put16(central, quint16(name.size()));
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        // The Unix mode sits in the upper 16 bits: a regular file that only its owner may read and
        // write.
        put32(central, quint32(0100600) << 16);
        put32(central, offset);
        central += name;
    }
    QByteArray end;
    put32(end, 0x06054b50);
    put16(end, 0);
    put16(end, 0);
    // The count has 16 bits and the sizes and offsets 32, so callers must stay within 65535 files
    // and 4 GiB.
    put16(end, quint16(files.size()));
    put16(end, quint16(files.size()));
    put32(end, quint32(central.size()));
    // The central directory is written straight after the file data, so the size of that data is
    // its offset.
    put32(end, quint32(body.size()));
    put16(end, 0);

    // Unbuffered, so that commit() sees every failed write (it misses one of
    // writing out its buffer).
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    out.write(body);
    out.write(central);
    out.write(end);
    // The data goes to a temporary file that takes the final name only here, so a failed write
    // leaves no partial archive under that name.
    return out.commit();
}

CZipCrashReport::CZipCrashReport(const QString& applicationName, const QString& userText,
                                 const QString& details, bool removePacked, const CBaseCrashParser* parser,
                                 QObject* parent)
    : QObject(parent), m_name(applicationName), m_userText(userText), m_details(details),
      m_removePacked(removePacked), m_parser(parser), m_folder(CStorageLocation::crashTempFilesPath())
{
}

bool CZipCrashReport::isCrashDumpCreated(const CBaseCrashParser* parser)
{
    const CBaseCrashParser fallback;
    return !(parser ? parser : &fallback)->crashDumps(CStorageLocation::crashTempFilesPath()).isEmpty();
}

// Sends nothing over the network: the result is a local archive whose path is kept in m_zipPath.
// Returns false when there are no dumps, nothing could be collected or the archive cannot be
// written.
bool CZipCrashReport::sendZipToServer()
{
    const CBaseCrashParser fallback;
    const QStringList dumps = (m_parser ? m_parser : &fallback)->crashDumps(m_folder);
    if (dumps.isEmpty()) {
        ORVO_LOG('I', "No crash report to pack for " << m_name);
        return false;
    }
    QList<QPair<QString, QByteArray>> files;
    QStringList packed;
    for (const QString& dump : dumps) {
        QFile file(dump);
        if (!file.open(QIODevice::ReadOnly)) {
            ORVO_LOG('W', "Cannot read crash report " << dump << ": " << file.errorString());
            // A skipped dump is missing from the packed list too, so the clean-up below leaves it
            // on disk.
            continue;
        }
        files.append({QFileInfo(dump).fileName(), file.readAll()});
        packed << dump;
    }
    QString text;
    if (!m_userText.isEmpty())
        text += m_userText + QLatin1Char('\n');
    if (!m_details.isEmpty())
        text += m_details + QLatin1Char('\n');
    if (!text.isEmpty())
        files.append({QStringLiteral("report.txt"), text.toUtf8()});
    // Reached empty only when no dump was readable and there is no text; with text alone an
    // archive is still written.
    if (files.isEmpty())
        return false;

    QString base = m_name;
    // Each run of other characters becomes one underscore, so "My App (x64)" turns into
    // "My_App_x64_" and no slash can lead into another folder.
    base.replace(QRegExp(QStringLiteral("[^A-Za-z0-9_.-]+")), QStringLiteral("_"));
    // Western digits whatever the user's language, as in the log.
    const QString stamp =
        QLocale::c().toString(QDateTime::currentDateTime(), QStringLiteral("yyyyMMdd-HHmmss"));
    QDir dir(m_folder);
    QString path = dir.filePath(QStringLiteral("%1-%2.zip").arg(base, stamp));
    // Two archives in the same second would share a name, which writeZipArchive() refuses; the
    // second one gets "_1" before the extension.
    for (int n = 1; QFileInfo::exists(path); ++n)
        path = dir.filePath(QStringLiteral("%1-%2_%3.zip").arg(base, stamp).arg(n));
    if (!writeZipArchive(path, files)) {
        ORVO_LOG('E', "Cannot write crash archive " << path);
        return false;
    }
    m_zipPath = path;
    ORVO_LOG('I', "Crash reports of " << m_name << " packed into " << path << " (kept on this computer)");
    // Comes after the successful write, so a failure above keeps every dump for another try.
    if (m_removePacked) {
        for (const QString& dump : qAsConst(packed))
            QFile::remove(dump);
    }
    return true;
}

} // namespace ORVO_Lumetrav1
