/*
 * Checks how a photo item and its attributes are turned into a processing preset and a full
 * processing request. Expected results are written as differences from a base preset, so a table
 * row names just the keys that a mode, format or zoom setting should alter. Each test builds a
 * fresh item, sets attributes on it, calls the code under test and then inspects the returned
 * data, the item or the captured log. The temporary folder and the log reader are shared by the
 * tests, so a test that looks at the log empties it first.
 */
#include "modules/qvStandalone/processManager/ProcessManagerUtils.h"

#include "support/LogSearch.h"
#include "support/TestData.h"
#include "support/TestMain.h"

#include <OrvoFramework/LuaSerializer.h>
#include <UtilsDllLumetrav1/OutputPath.h>

#include <QFile>
#include <QSize>
#include <QTemporaryDir>

#include <stdexcept>

namespace {

// Serves both as the file to read and as the exact text expected in a new item's preset attribute,
// so a different spelling of the same resource path would fail the comparison.
const QString kDefaultPreset = QStringLiteral("://presets/Orvo Lumetra - Auto.preset");

using Changes = QMap<QString, QVariant>;

// Booleans, integers and strings keep their own type, so table rows can state them as plain
// literals. Other kinds, such as nested tables, become their Lua text, which still lets two of
// them be compared.
QVariant toVariant(const Orvo::Value& value)
{
    switch (value.GetType()) {
    case Orvo::Value::kBool:
        return value.AsBool();
    case Orvo::Value::kInt:
        return value.AsInt();
    case Orvo::Value::kString:
        return QString::fromStdString(value.AsString());
    default:
        return QString::fromStdString(Orvo::LuaSerializer(1).Write("v", value));
    }
}

/// Keys whose value differs from `base`, with the new value.
Changes changedKeys(const Orvo::Dictionary& base, const Orvo::Dictionary& built)
{
    // The walk covers the keys of `built`, and a key absent from `base` counts as changed. With
    // base {NoiseActive=false} and built {NoiseActive=true, NoiseRemovalMethod="ultra"}, both keys
    // are returned.
    Changes changes;
    for (const auto& entry : built) {
        if (!base.HasKey(entry.first) || !(base.GetValueForKey(entry.first) == entry.second))
            changes.insert(QString::fromStdString(entry.first), toVariant(entry.second));
    }
    return changes;
}

// Reads the shipped preset independently of the code under test. A file that can't be opened or
// parsed gives an empty dictionary instead of a failure, so callers that need real content must
// check the count.
Orvo::Dictionary defaultPreset()
{
    QFile file(kDefaultPreset);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const auto value = Orvo::LuaSerializer().Read("Settings", file.readAll().toStdString());
    return value ? value->AsDictionary() : Orvo::Dictionary();
}

} // namespace

Q_DECLARE_METATYPE(Changes)

class tst_ProcessingRequest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    LumTest::AppLogReader m_log;

    // The item gets a path inside the temporary folder, but no image is written there. Every call
    // makes a new item, so attributes set by one row don't reach the next.
    CAbstractFileItemPtr sourceItem(const QString& name = QStringLiteral("IMG_1.NEF"))
    {
        return CAbstractFileItemPtr(
            new CFileItem(QFileInfo(m_dir.filePath(name)), SourceItem, nullptr, nullptr));
    }

    QString writePreset(const QString& name, const QByteArray& text)
    {
        return LumTest::writeFile(m_dir.filePath(name), text);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(m_log.start());
    }

    void itemsStartWithTheShippedPreset()
    {
        const CAbstractFileItemPtr item = sourceItem();
        QCOMPARE(item->attribute(faPresetPath).toString(), kDefaultPreset);
        const Orvo::Dictionary preset = defaultPreset();
        // Without this check, a failed read would leave an empty dictionary as the reference for
        // the comparison below.
        QVERIFY(preset.GetCount() > 0);
        // HQ to DNG without zoom: the file's preset as it stands.
        QVERIFY(buildProcessingPreset(item, HQ, 3) == preset);
    }

    void keysFollowModeFormatAndZoom_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("format");
        QTest::addColumn<bool>("zoomed");
        QTest::addColumn<QVariant>("exifWidth");
        QTest::addColumn<Changes>("changes");

        // These sets hold differences from the shipped preset, not everything the code writes. If
        // the preset file came to contain one of these values already, that key would drop out of
        // the result and the row would fail.
        const Changes stilla{{"NoiseActive", true}, {"NoiseRemovalMethod", "ultra"}};
        const Changes noctis{
            {"NoiseActive", true}, {"NoiseRemovalMethod", "DeepRaw2RGB"}, {"BlurIntensity", 1}};
        const Changes lighting{{"LightingActive", true}, {"LightingMode", "V3Slight"}};
        const Changes crop{{"CropAuto", true}, {"CropActive", true}, {"KeystoningKeepOriginalSize", false}};
        const Changes size{{"OutputSizeUnit", "px"}, {"OutputInterpolation", "Bilinear"}};
        auto merged = [](std::initializer_list<Changes> parts) {
            Changes all;
            for (const Changes& part : parts)
                for (auto it = part.begin(); it != part.end(); ++it)
                    all.insert(it.key(), it.value());
            return all;
        };

        QTest::newRow("HQ DNG") << 0 << 3 << false << QVariant() << Changes();
        QTest::newRow("HQ JPEG") << 0 << 0 << false << QVariant() << lighting;
        QTest::newRow("HQ no format") << 0 << -1 << false << QVariant() << Changes();
        QTest::newRow("Stilla JPEG") << 1 << 0 << false << QVariant() << merged({stilla, lighting});
        QTest::newRow("Stilla DNG") << 1 << 3 << false << QVariant() << stilla;
        // Combines three separate sets: 3 keys for the mode, 3 for the crop and 2 for the output
        // size, so exactly 8 changes are expected.
        QTest::newRow("Noctis DNG zoomed with width")
            << 2 << 3 << true << QVariant(4000u) << merged({noctis, crop, size});
        QTest::newRow("Noctis JPEG") << 2 << 0 << false << QVariant() << merged({noctis, lighting});
        // Zoom alone brings the crop keys; the size keys also need a numeric width, as this row
        // and the next show.
        QTest::newRow("HQ DNG zoomed without width") << 0 << 3 << true << QVariant() << crop;
        QTest::newRow("HQ DNG zoomed, width not a number")
            << 0 << 3 << true << QVariant(QStringLiteral("wide")) << crop;
        QTest::newRow("width without zoom") << 0 << 3 << false << QVariant(4000u) << Changes();
        // A mode of 7 matches no known mode and must leave the preset as it is, without an
        // exception.
        QTest::newRow("mode out of range") << 7 << 3 << false << QVariant() << Changes();
    }

    void keysFollowModeFormatAndZoom()
    {
        QFETCH(int, mode);
        QFETCH(int, format);
        QFETCH(bool, zoomed);
        QFETCH(QVariant, exifWidth);
        QFETCH(Changes, changes);

        const CAbstractFileItemPtr item = sourceItem();
        if (zoomed)
            item->setAttribute(faDigitalZoomCrop, true, false);
        // An invalid QVariant from the row stands for an image whose width is unknown.
        item->setAttribute(faExifImageWidth, exifWidth, false);
        QCOMPARE(changedKeys(defaultPreset(), buildProcessingPreset(item, mode, format)), changes);
    }

    void brokenPresetsThrowAfterTheirLogLine_data()
    {
        QTest::addColumn<QString>("presetPath");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("logLine");

        // This path is deliberately not created, while the next three files exist and fail at
        // later stages: cut-off syntax, no Settings entry, and a Settings that is a number.
        const QString missing = m_dir.filePath("missing.preset");
        const QString malformed = writePreset("malformed.preset", "Settings = { NoiseActive = ");
        const QString noSettings = writePreset("other.preset", "Other = { NoiseActive = true }\n");
        const QString notATable = writePreset("scalar.preset", "Settings = 5\n");
        QTest::newRow("no preset path") << QString() << "Cannot find default preset file info"
                                        << "E Cannot find default preset file info";
        QTest::newRow("missing file") << missing << "Cannot open default preset file"
                                      << "E Cannot open default preset file " + missing;
        QTest::newRow("malformed") << malformed << "Cannot read the preset file"
                                   << "E Cannot read the preset file " + malformed;
        QTest::newRow("no Settings") << noSettings << "Cannot read the preset file"
                                     << "E Cannot read the preset file " + noSettings;
        QTest::newRow("Settings not a table") << notATable << "Cannot read the preset file"
                                              << "E Cannot read the preset file " + notATable;
    }

    void brokenPresetsThrowAfterTheirLogLine()
    {
        QFETCH(QString, presetPath);
        QFETCH(QString, error);
        QFETCH(QString, logLine);

        const CAbstractFileItemPtr item = sourceItem();
        item->setAttribute(faPresetPath, presetPath, false);
        // Discards lines from earlier rows, so the match below can come only from this request.
        m_log.take();
        try {
            buildProcessingPreset(item, Noctis, 0);
            QFAIL("no exception");
        } catch (const std::runtime_error& e) {
            QCOMPARE(QString::fromLatin1(e.what()), error);
        }
        // The log line must match as a whole, including the path, which the exception text leaves
        // out.
        QVERIFY(m_log.take().contains(logLine));
        // A failed request leaves the item's processing mode untouched.
        QVERIFY_EXCEPTION_THROWN(prepareProcessingRequest(item, Noctis, 90, 0, QString()),
                                 std::runtime_error);
        // A fresh item holds 3 here; a successful request would have replaced it with the mode.
        QCOMPARE(int(item->makerNoteProcessingKey), 3);
    }

    // A batch reads each preset file once: the file gone after its first
    // photo still serves the others, each adjusted to its own mode, while a
    // file that cannot be read fails every photo, with its log line.
    void batchReadsEachPresetFileOnce()
    {
        const QString path = writePreset("batch.preset", "Settings = { NoiseActive = false }\n");
        const Orvo::Dictionary table{{"NoiseActive", false}};
        PresetFiles presetFiles;
        const CAbstractFileItemPtr first = sourceItem(QStringLiteral("a.NEF"));
        first->setAttribute(faPresetPath, path, false);
        QVERIFY(buildProcessingPreset(first, HQ, 3, &presetFiles) == table);
        // From here on, the preset can come only from `presetFiles`.
        QVERIFY(QFile::remove(path));

        const CAbstractFileItemPtr second = sourceItem(QStringLiteral("b.NEF"));
        second->setAttribute(faPresetPath, path, false);
        // The second item shares the stored table but asks for another mode, so NoiseActive turns
        // true and NoiseRemovalMethod is added.
        QCOMPARE(changedKeys(table,
                             prepareProcessingRequest(second, Stilla, 90, 3, QString(), &presetFiles).preset),
                 (Changes{{"NoiseActive", true}, {"NoiseRemovalMethod", "ultra"}}));
        // Repeating the first request proves that the second one's changes were not written back
        // into the stored table.
        QVERIFY(buildProcessingPreset(first, HQ, 3, &presetFiles) == table);

        const QString missing = m_dir.filePath("gone.preset");
        const CAbstractFileItemPtr third = sourceItem(QStringLiteral("c.NEF"));
        third->setAttribute(faPresetPath, missing, false);
        m_log.take();
        for (int attempt = 0; attempt < 2; ++attempt)
            QVERIFY_EXCEPTION_THROWN(buildProcessingPreset(third, HQ, 3, &presetFiles), std::runtime_error);
        // Two attempts must give two log lines; a remembered failure that skipped the logging
        // would give one.
        QCOMPARE(m_log.take().filter("E Cannot open default preset file " + missing).size(), 2);
        QVERIFY(!presetFiles.contains(missing));
    }

    void requestCarriesTheFileFacts_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("batchFolder");
        QTest::addColumn<bool>("withModule");
        QTest::newRow("HQ, default folder") << 0 << QString() << false;
        QTest::newRow("Noctis, chosen folder, module") << 2 << QStringLiteral("/data/out") << true;
    }

    void requestCarriesTheFileFacts()
    {
        QFETCH(int, mode);
        QFETCH(QString, batchFolder);
        QFETCH(bool, withModule);

        const CAbstractFileItemPtr item = sourceItem();
        // 6000 x 4000 is 24,000,000 pixels, hence the 24.0 megapixels expected below.
        item->setAttribute(faImageSize, QSize(6000, 4000), false);
        // Set to true beforehand so that the last check can show the request clears it.
        item->knownInCameraDatabase = true;
        if (withModule)
            item->cafModuleFile = QStringLiteral("/modules/lens.caf");

        const ProcessingRequest request = prepareProcessingRequest(item, mode, 85, 3, batchFolder);
        QCOMPARE(request.inputFile, m_dir.filePath("IMG_1.NEF"));
        // An empty batch folder falls back to a folder derived from the input file; otherwise the
        // chosen one is passed on unchanged.
        QCOMPARE(request.outputFolder, batchFolder.isEmpty() ? OutputPath::defaultProcessedDirFromInput(
                                                                   QFileInfo(request.inputFile))
                                                             : batchFolder);
        QVERIFY(request.preset == buildProcessingPreset(item, mode, 3));
        QCOMPARE(request.customExif, (QMap<QString, QVariant>{{QStringLiteral("M:21"), mode}}));
        QCOMPARE(request.megapixels, 24.0);
        QCOMPARE(request.jpegQuality, 85);
        // Both rows expect 2, whereas the JPEG quality follows the argument of 85.
        QCOMPARE(request.tiffQuality, 2);
        QCOMPARE(request.moduleFile, withModule ? QStringLiteral("/modules/lens.caf") : QString());
        QCOMPARE(request.outputFormat, 3);
        QCOMPARE(int(item->makerNoteProcessingKey), mode);
        QVERIFY(!item->knownInCameraDatabase);
    }
};

// The class uses Q_OBJECT inside a .cpp file, so the moc output has to be included after it;
// otherwise its meta-object code would be missing at link time.
LUM_TEST_GUILESS_MAIN(tst_ProcessingRequest)
#include "tst_ProcessingRequest.moc"
