#include "support/TestMain.h"

#include <UtilsDllLumetrav1/OutputPath.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

class tst_OutputPath : public QObject
{
    Q_OBJECT
private:
    static void touch(const QString& path)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // Gives `path` the modification time `seconds` after a fixed moment.
    static void age(const QString& path, int seconds)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime(QDate(2024, 5, 1), QTime(12, 0)).addSecs(seconds),
                                 QFileDevice::FileModificationTime));
    }

private slots:
    void namesAreNumberedAndNeverReused()
    {
        QTemporaryDir dir;
        const QFileInfo input(dir.filePath(QStringLiteral("IMG_0001.CR2")));
        const QString folder = OutputPath::defaultProcessedDirFromInput(input);
        QCOMPARE(folder, dir.filePath(QStringLiteral("Orvo")));
        QVERIFY(QDir().mkpath(folder));

        QCOMPARE(OutputPath::lastProcessedOutputPathFromInput(input.filePath(), QStringLiteral("dng")), QString());
        const QString first = OutputPath::uniqueOutputPath(folder, input, QStringLiteral("dng"));
        QCOMPARE(QFileInfo(first).fileName(), QStringLiteral("IMG_0001.dng"));
        touch(first);
        const QString second = OutputPath::uniqueOutputPath(folder, input, QStringLiteral("dng"));
        QCOMPARE(QFileInfo(second).fileName(), QStringLiteral("IMG_0001_1.dng"));
        touch(second);
        touch(QDir(folder).filePath(QStringLiteral("IMG_0001_10.dng")));
        touch(QDir(folder).filePath(QStringLiteral("IMG_0001_x.dng")));
        touch(QDir(folder).filePath(QStringLiteral("IMG_00012.dng")));
        // The first name was freed and taken again: it is the newest. The
        // other two were written in one moment.
        age(first, 30);
        age(second, 10);
        age(QDir(folder).filePath(QStringLiteral("IMG_0001_10.dng")), 10);

        QCOMPARE(
            QFileInfo(OutputPath::lastProcessedOutputPathFromInput(input.filePath(), QStringLiteral("dng")))
                .fileName(),
            QStringLiteral("IMG_0001.dng"));
        QCOMPARE(OutputPath::lastProcessedOutputPathFromInput(input.filePath(), QStringLiteral("jpg")), QString());
        // Every name of the pattern, the most recent first, of one moment the
        // highest number first; with those in the custom folder when it is in use.
        const auto names = [&] {
            QStringList found;
            for (const QString& path : OutputPath::processedOutputPathsFromInput(input.filePath(), "dng"))
                found << QDir(dir.path()).relativeFilePath(path);
            return found;
        };
        QCOMPARE(names(), (QStringList{"Orvo/IMG_0001.dng", "Orvo/IMG_0001_10.dng", "Orvo/IMG_0001_1.dng"}));
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("custom")));
        touch(dir.filePath(QStringLiteral("custom/IMG_0001_3.dng")));
        age(dir.filePath(QStringLiteral("custom/IMG_0001_3.dng")), 20);
        OutputPath::setCustomDestinationFolder(dir.filePath(QStringLiteral("custom")));
        QCOMPARE(names().size(), 3);
        OutputPath::setUseCustomDestinationFolder(true);
        QCOMPARE(names(), (QStringList{"Orvo/IMG_0001.dng", "custom/IMG_0001_3.dng", "Orvo/IMG_0001_10.dng",
                                       "Orvo/IMG_0001_1.dng"}));
        age(dir.filePath(QStringLiteral("custom/IMG_0001_3.dng")), 40);
        QCOMPARE(QDir(dir.path())
                     .relativeFilePath(OutputPath::lastProcessedOutputPathFromInput(input.filePath(),
                                                                                    QStringLiteral("dng"))),
                 QStringLiteral("custom/IMG_0001_3.dng"));
        OutputPath::setCustomDestinationFolder(folder);
        QCOMPARE(names().size(), 3); // the same folder counts once
        OutputPath::setUseCustomDestinationFolder(false);
        QCOMPARE(QFileInfo(OutputPath::uniqueOutputPath(folder, input, QStringLiteral("dng"))).fileName(),
                 QStringLiteral("IMG_0001_2.dng"));
    }

    // A photo's outputs carry its whole name up to the last dot, both when
    // one is named and when the browser looks for the last one again: a
    // shorter base would number it after another photo's outputs and link
    // that photo's output to it.
    void dotsInThePhotoName()
    {
        QTemporaryDir dir;
        const QFileInfo input(dir.filePath(QStringLiteral("party.2024.CR2")));
        const QString folder = OutputPath::defaultProcessedDirFromInput(input);
        QVERIFY(QDir().mkpath(folder));
        touch(QDir(folder).filePath(QStringLiteral("party.dng"))); // the output of "party.CR2"
        QCOMPARE(QFileInfo(OutputPath::uniqueOutputPath(folder, input, QStringLiteral("dng"))).fileName(),
                 QStringLiteral("party.2024.dng"));
        QCOMPARE(OutputPath::lastProcessedOutputPathFromInput(input.filePath(), QStringLiteral("dng")),
                 QString());

        touch(QDir(folder).filePath(QStringLiteral("party.2024.dng")));
        QCOMPARE(QFileInfo(OutputPath::uniqueOutputPath(folder, input, QStringLiteral("dng"))).fileName(),
                 QStringLiteral("party.2024_1.dng"));
        QCOMPARE(
            QFileInfo(OutputPath::lastProcessedOutputPathFromInput(input.filePath(), QStringLiteral("dng")))
                .fileName(),
            QStringLiteral("party.2024.dng"));
    }

    // An output goes into the folder asked for, whatever its photo's name
    // starts with: Qt reads a name starting with ':' as a resource's.
    void outputStaysInItsFolder_data()
    {
        QTest::addColumn<QString>("photo");
        QTest::addColumn<QString>("taken"); // an output there already, or none
        QTest::addColumn<QString>("output");
        QTest::newRow("plain") << "IMG_0003.CR2"
                               << ""
                               << "IMG_0003.dng";
        QTest::newRow("name starting with a colon") << ":IMG_0003.CR2"
                                                    << ""
                                                    << ":IMG_0003.dng";
        QTest::newRow("name starting with a colon, first name taken") << ":IMG_0003.CR2"
                                                                      << ":IMG_0003.dng"
                                                                      << ":IMG_0003_1.dng";
    }
    void outputStaysInItsFolder()
    {
        QFETCH(QString, photo);
        QFETCH(QString, taken);
        QFETCH(QString, output);
        QTemporaryDir dir;
        const QFileInfo input(dir.path() + QLatin1Char('/') + photo);
        const QString folder = OutputPath::defaultProcessedDirFromInput(input);
        QVERIFY(QDir().mkpath(folder));
        if (!taken.isEmpty())
            touch(folder + QLatin1Char('/') + taken);
        QCOMPARE(OutputPath::uniqueOutputPath(folder, input, QStringLiteral("dng")),
                 folder + QLatin1Char('/') + output);
    }

    // A name held by a symbolic link is taken even when the link points
    // nowhere: the output could not be stored under it.
    void linksTakeTheirName_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("link to nothing") << QStringLiteral("gone.dng");
        QTest::newRow("link to a file") << QStringLiteral("other.dng");
    }
    void linksTakeTheirName()
    {
        QFETCH(QString, target);
        QTemporaryDir dir;
        touch(dir.filePath(QStringLiteral("other.dng")));
        QVERIFY(QFile::link(target, dir.filePath(QStringLiteral("IMG_0002.dng"))));
        const QFileInfo input(dir.filePath(QStringLiteral("IMG_0002.CR2")));
        QCOMPARE(QFileInfo(OutputPath::uniqueOutputPath(dir.path(), input, QStringLiteral("dng"))).fileName(),
                 QStringLiteral("IMG_0002_1.dng"));
    }

    void customFolderIsPersistent()
    {
        OutputPath::setCustomDestinationFolder(QStringLiteral("/tmp/out"));
        OutputPath::setUseCustomDestinationFolder(true);
        QCOMPARE(OutputPath::customDestinationFolder(), QStringLiteral("/tmp/out"));
        QVERIFY(OutputPath::useCustomDestinationFolder());
        OutputPath::setUseCustomDestinationFolder(false);
        QVERIFY(!OutputPath::useCustomDestinationFolder());
    }
};

LUM_TEST_GUILESS_MAIN(tst_OutputPath)
#include "tst_OutputPath.moc"
