#include "support/LocaleScope.h"
#include "support/TestData.h"
#include "support/TestMain.h"

#include "OrvoFramework/GuardedRawStream.h"
#include "OrvoFramework/private/FileMemo.h"
#include "OrvoFramework/private/RawFileStream.h"

#include <libraw/libraw.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Orvo;

namespace {

/// One step done on a stream; what it answers, for comparing two streams.
struct Step
{
    enum Kind
    {
        Seek,
        Read,
        GetChar,
    };
    Kind kind;
    qint64 offset; ///< Seek: the offset; Read: the element size
    int whence;    ///< Seek: SEEK_SET, SEEK_CUR or SEEK_END; Read: the count
};

QByteArray run(LibRaw_abstract_datastream& stream, const QVector<Step>& steps)
{
    QByteArray log;
    QByteArray buffer;
    for (const Step& step : steps) {
        switch (step.kind) {
        case Step::Seek:
            log += QByteArray::number(stream.seek(step.offset, step.whence));
            break;
        case Step::Read: {
            buffer.fill(0, int(step.offset * step.whence));
            log += QByteArray::number(stream.read(buffer.data(), size_t(step.offset), size_t(step.whence)));
            log += ':' + buffer.toHex();
            break;
        }
        case Step::GetChar:
            log += QByteArray::number(stream.get_char());
            break;
        }
        log += '@' + QByteArray::number(stream.tell()) + (stream.eof() ? "E" : "") + ' ';
    }
    return log;
}

QByteArray patterned(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 state = 12345;
    for (char& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = char(state >> 23);
    }
    return bytes;
}

/// Everything the decoder read from a file's headers and preview that a
/// thumbnail uses, for comparing two ways of reading one file.
QString opened(LibRaw& raw, int openCode)
{
    if (openCode != LIBRAW_SUCCESS)
        return QStringLiteral("open failed: %1").arg(openCode);
    const libraw_data_t& d = raw.imgdata;
    QString text = QStringLiteral("%1 %2 %3x%4 raw %5x%6 flip %7 iso %8 time %9 frames %10")
                       .arg(d.idata.make, d.idata.model)
                       .arg(d.sizes.width)
                       .arg(d.sizes.height)
                       .arg(d.sizes.raw_width)
                       .arg(d.sizes.raw_height)
                       .arg(d.sizes.flip)
                       .arg(double(d.other.iso_speed))
                       .arg(qint64(d.other.timestamp))
                       .arg(d.idata.raw_count);
    const int thumbCode = raw.unpack_thumb();
    text += QStringLiteral(" thumb %1").arg(thumbCode);
    if (thumbCode == LIBRAW_SUCCESS)
        text += QStringLiteral(" %1 %2x%3 %4")
                    .arg(d.thumbnail.tformat)
                    .arg(d.thumbnail.twidth)
                    .arg(d.thumbnail.theight)
                    .arg(QString::fromLatin1(QByteArray(d.thumbnail.thumb, int(d.thumbnail.tlength)).toHex().left(4096)));
    return text;
}

} // namespace

Q_DECLARE_METATYPE(Step)

class tst_RawFileStream : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString write(const QString& name, const QByteArray& bytes)
    {
        return LumTest::writeFile(m_dir.filePath(name), bytes);
    }

private slots:
    // Seeks, reads and single bytes answer as from the decoder's own memory
    // stream over the same bytes: within a block, across blocks, larger than
    // a block, in part past the end, and with positions out of the file.
    void readsAsFromMemory_data()
    {
        QTest::addColumn<QVector<Step>>("steps");
        const qint64 block = 16 << 10;
        QTest::newRow("small reads") << QVector<Step>{{Step::Read, 2, 1}, {Step::Read, 4, 3}, {Step::GetChar, 0, 0},
                                                      {Step::Seek, 100, SEEK_SET}, {Step::Read, 1, 7}};
        QTest::newRow("across blocks")
            << QVector<Step>{{Step::Seek, block - 3, SEEK_SET}, {Step::Read, 4, 2},
                             {Step::Seek, 5 * block - 1, SEEK_SET}, {Step::GetChar, 0, 0}, {Step::GetChar, 0, 0},
                             {Step::Seek, -2 * block - 2, SEEK_CUR}, {Step::Read, 2, 3}};
        QTest::newRow("larger than a block")
            << QVector<Step>{{Step::Seek, 7, SEEK_SET}, {Step::Read, 1, int(block) + 9}, {Step::Read, 2, 2}};
        QTest::newRow("many blocks in turn") << [] {
            QVector<Step> steps;
            for (int i = 0; i < 9; ++i)
                steps << Step{Step::Seek, (i * 7 % 9) * block + i, SEEK_SET} << Step{Step::Read, 4, 1};
            return steps;
        }();
        QTest::newRow("past the end")
            << QVector<Step>{{Step::Seek, -5, SEEK_END}, {Step::Read, 2, 4}, {Step::GetChar, 0, 0},
                             {Step::Read, 1, 1}, {Step::Seek, 10, SEEK_END}, {Step::Read, 1, 1}};
        QTest::newRow("out of the file")
            << QVector<Step>{{Step::Seek, -10, SEEK_SET}, {Step::Read, 1, 2}, {Step::Seek, -100, SEEK_CUR},
                             {Step::Seek, 1 << 30, SEEK_SET}, {Step::Seek, -(1 << 30), SEEK_END},
                             {Step::Read, 1, 3}};
    }
    void readsAsFromMemory()
    {
        QFETCH(QVector<Step>, steps);
        QByteArray bytes = patterned(100003);
        const QString path = write("patterned.bin", bytes);
        QVERIFY(!path.isEmpty());
        RawFileStream stream(QFile::encodeName(path).toStdString());
        QVERIFY(stream.valid());
        QCOMPARE(stream.size(), qint64(bytes.size()));
        LibRaw_buffer_datastream memory(bytes.data(), size_t(bytes.size()));
        QCOMPARE(run(stream, steps), run(memory, steps));
    }

    // Numbers and lines in text, as the decoder's file stream reads them:
    // with a point before the decimals whatever the user's language (Leaf
    // raws hold their colour matrix as text).
    void readsText_data()
    {
        QTest::addColumn<bool>("commaDecimals");
        QTest::newRow("C locale") << false;
        QTest::newRow("comma decimals") << true;
    }
    void readsText()
    {
        QFETCH(bool, commaDecimals);
        std::unique_ptr<LumTest::LocaleScope> german;
        if (commaDecimals) {
            german = std::make_unique<LumTest::LocaleScope>(LC_NUMERIC, "de_DE.UTF-8");
            QVERIFY2(german->isActive(), "no German locale could be made");
        }
        const QString path = write("text.bin", QByteArray("  1234 56.5\nsecond line\nend"));
        RawFileStream stream(QFile::encodeName(path).toStdString());
        int number = 0;
        QCOMPARE(stream.scanf_one("%d", &number), 1);
        QCOMPARE(number, 1234);
        QCOMPARE(stream.tell(), qint64(6));
        float real = 0;
        QCOMPARE(stream.scanf_one("%f", &real), 1);
        QCOMPARE(real, 56.5f);
        char line[64];
        QCOMPARE(QByteArray(stream.gets(line, sizeof line)), QByteArray("\n"));
        QCOMPARE(QByteArray(stream.gets(line, 5)), QByteArray("seco"));
        QCOMPARE(QByteArray(stream.gets(line, sizeof line)), QByteArray("nd line\n"));
        QCOMPARE(stream.scanf_one("%d", &number), 0);
        QCOMPARE(QByteArray(stream.gets(line, sizeof line)), QByteArray("end"));
        QVERIFY(stream.eof());
        QVERIFY(!stream.gets(line, sizeof line));
        QCOMPARE(stream.scanf_one("%d", &number), -1);
    }

    // Reads past the end without end stop with LibRaw's end-of-file exception, whichever stream
    // the decoder reads from; reads inside the file are never counted.
    void endlessReadsPastTheEndStop()
    {
        const QByteArray bytes = patterned(64);
        const QString path = write("short.bin", bytes);
        Orvo::GuardedRawStream<RawFileStream> blocks(QFile::encodeName(path).toStdString());
        Orvo::GuardedFileStream file(QFile::encodeName(path).constData());
        QByteArray copy = bytes;
        Orvo::GuardedBufferStream memory(copy.data(), size_t(copy.size()));
        for (LibRaw_abstract_datastream* stream : {static_cast<LibRaw_abstract_datastream*>(&blocks),
                                                   static_cast<LibRaw_abstract_datastream*>(&file),
                                                   static_cast<LibRaw_abstract_datastream*>(&memory)}) {
            char four[4];
            for (int i = 0; i < 2000000; ++i) {
                QCOMPARE(stream->seek(0, SEEK_SET), 0);
                QCOMPARE(stream->read(four, 1, 4), 4);
            }
            bool stopped = false;
            try {
                for (int i = 0; i < 2000000; ++i) {
                    stream->seek(1000, SEEK_SET);
                    stream->read(four, 1, 4);
                }
            } catch (LibRaw_exceptions e) {
                stopped = e == LIBRAW_EXCEPTION_IO_EOF;
            }
            QVERIFY(stopped);
        }
    }

    // A file cut short while it is read gives short reads, never a crash;
    // a missing one gives an invalid stream.
    void fileCutShortOrMissing()
    {
        const QByteArray bytes = patterned(80000);
        const QString path = write("cut.bin", bytes);
        RawFileStream stream(QFile::encodeName(path).toStdString());
        QVERIFY(stream.valid());
        QVERIFY(QFile::resize(path, 30000));
        QCOMPARE(stream.seek(40000, SEEK_SET), 0);
        QCOMPARE(stream.get_char(), -1);
        QByteArray buffer(20000, 0);
        QCOMPARE(stream.seek(25000, SEEK_SET), 0);
        QCOMPARE(stream.read(buffer.data(), 1, 20000), 5000);
        QCOMPARE(buffer.left(5000), bytes.mid(25000, 5000));
        QCOMPARE(stream.seek(29990, SEEK_SET), 0);
        QCOMPARE(stream.read(buffer.data(), 4, 5), 3);
        QCOMPARE(buffer.left(10), bytes.mid(29990, 10));

        RawFileStream missing(QFile::encodeName(m_dir.filePath("missing.bin")).toStdString());
        QVERIFY(!missing.valid());
        QCOMPARE(missing.get_char(), -1);
        QCOMPARE(missing.read(buffer.data(), 1, 1), 0);
    }

    // A mapped file cut short while it is read reads as zeros past its new
    // end, for the thread that mapped it, and says so; what it still holds
    // reads as before. Any other bus error still ends the process.
    void mappingOfAFileCutShort()
    {
        const int page = int(::sysconf(_SC_PAGESIZE));
        const QByteArray bytes = patterned(8 * page);
        const QString path = write("mapped.bin", bytes);
        const std::string name = QFile::encodeName(path).toStdString();
        {
            const MappedFile whole(name, MappedFile::Map);
            QVERIFY(whole.isMapped());
            QCOMPARE(QByteArray(reinterpret_cast<const char*>(whole.data()), int(whole.size())), bytes);
            QVERIFY(!whole.readFailed());
        }
        const MappedFile mapped(name, MappedFile::Map);
        QVERIFY(mapped.isMapped());
        QVERIFY(QFile::resize(path, 3 * page + 10));
        const auto* data = reinterpret_cast<const char*>(mapped.data());
        QCOMPARE(QByteArray(data + 5 * page, 2 * page), QByteArray(2 * page, '\0'));
        QVERIFY(mapped.readFailed());
        QCOMPARE(QByteArray(data, 3 * page + 10), bytes.left(3 * page + 10));
        QCOMPARE(QByteArray(data + 7 * page, page), QByteArray(page, '\0'));

        // A mapping of its own, outside the guarded ones: the fault goes on
        // to the handler before (the test's own, which ends the process).
        QVERIFY(QFile::resize(path, 8 * page));
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            const int quiet = ::open("/dev/null", O_WRONLY);
            ::dup2(quiet, STDOUT_FILENO);
            ::dup2(quiet, STDERR_FILENO);
            const int fd = ::open(name.c_str(), O_RDONLY);
            void* other = ::mmap(nullptr, std::size_t(8 * page), PROT_READ, MAP_PRIVATE, fd, 0);
            if (other == MAP_FAILED || ::ftruncate(::open(name.c_str(), O_WRONLY), page) != 0)
                ::_exit(2);
            volatile char read = static_cast<const char*>(other)[5 * page];
            (void)read;
            ::_exit(0);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        // Ended by the fault (or, under a sanitizer, by its report), not past it.
        const bool readPast = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        const bool notMapped = WIFEXITED(status) && WEXITSTATUS(status) == 2;
        QVERIFY(!readPast && !notMapped);
    }

    // The decoder reads a camera file's headers and preview through the
    // stream exactly as from the whole file in memory.
    void decoderReadsRawFiles_data()
    {
        QTest::addColumn<QString>("file");
        if (LumTest::testDataDir().isEmpty())
            return;
        // Sound files, and damaged or stripped ones that must fail alike.
        for (const char* folder : {"raw", "raw/metadata-only", "raw/unsupported", "broken"}) {
            const QDir dir(LumTest::testDataFile(folder));
            for (const QString& name : dir.entryList(QDir::Files, QDir::Name))
                QTest::newRow(qPrintable(QString(folder) + '/' + name)) << dir.filePath(name);
        }
        QTest::newRow("a JPEG, refused alike") << LumTest::testDataFile("jpeg/Canon_PowerShot_G2_IMG_0308.JPG");
    }
    void decoderReadsRawFiles()
    {
        LUM_REQUIRE_TESTDATA();
        QFETCH(QString, file);
        QFile source(file);
        QVERIFY(source.open(QIODevice::ReadOnly));
        QByteArray bytes = source.readAll();
        auto fromMemory = std::make_unique<LibRaw>();
        const QString expected =
            opened(*fromMemory, fromMemory->open_buffer(bytes.data(), size_t(bytes.size())));
        RawFileStream stream(QFile::encodeName(file).toStdString());
        auto fromStream = std::make_unique<LibRaw>();
        QCOMPARE(opened(*fromStream, fromStream->open_datastream(&stream)), expected);
    }
};

LUM_TEST_GUILESS_MAIN(tst_RawFileStream)
#include "tst_RawFileStream.moc"
