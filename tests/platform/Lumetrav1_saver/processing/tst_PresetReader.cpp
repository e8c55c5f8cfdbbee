/*
 * Checks how preset text becomes processing settings, and what comes of text that cannot be read.
 * Valid presets are written by the framework's own serializer, read back by PresetReader and
 * turned into settings, so the whole path is tested; the faulty ones are given as literal text.
 */
#include "support/TestMain.h"

#include "PresetReader.h"

#include <OrvoFramework/LuaSerializer.h>
#include <OrvoFramework/Value.h>

using namespace LumetraSaver;

namespace {

// The preset as the application sends it: written by the framework.
QString presetText(const QVariantMap& entries)
{
    Orvo::Dictionary dictionary;
    for (auto it = entries.constBegin(); it != entries.constEnd(); ++it) {
        const QVariant& v = it.value();
        const std::string key = it.key().toStdString();
        // The value's type decides how it is written: without the first two branches, true and 1
        // would reach the reader as strings.
        if (v.type() == QVariant::Bool)
            dictionary.SetValueForKey(key, Orvo::Value(v.toBool()));
        else if (v.type() == QVariant::Int)
            dictionary.SetValueForKey(key, Orvo::Value(v.toInt()));
        else
            dictionary.SetValueForKey(key, Orvo::Value(v.toString().toStdString()));
    }
    // The name given here matters: the reader refuses the same kind of table under another name,
    // as the "other name" row below shows.
    return QString::fromStdString(Orvo::LuaSerializer(0).Write("Dictionary", Orvo::Value(dictionary)));
}

} // namespace

class tst_PresetReader : public QObject
{
    Q_OBJECT
private slots:
    void settingsFollowTheModeAndZoomKeys_data()
    {
        QTest::addColumn<QVariantMap>("preset");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("crop");
        QTest::addColumn<bool>("scale");
        // The method alone selects nothing: "ultra" gives mode 0 while NoiseActive is false and
        // mode 1 once it is true.
        QTest::newRow("HQ") << QVariantMap{{"NoiseActive", false}, {"NoiseRemovalMethod", "ultra"}} << 0
                            << false << false;
        QTest::newRow("Stilla") << QVariantMap{{"NoiseActive", true}, {"NoiseRemovalMethod", "ultra"}} << 1
                                << false << false;
        QTest::newRow("Noctis zoomed")
            << QVariantMap{{"NoiseActive", true},    {"NoiseRemovalMethod", "DeepRaw2RGB"},
                           {"BlurIntensity", 1},     {"CropAuto", true},
                           {"CropActive", true},     {"KeystoningKeepOriginalSize", false},
                           {"OutputSizeUnit", "px"}, {"OutputInterpolation", "Bilinear"}}
            << 2 << true << true;
        // Cropping needs both crop keys, while scaling back needs output keys as well; in the next
        // row an output unit without an active crop gives neither.
        QTest::newRow("zoom without size")
            << QVariantMap{{"CropAuto", true}, {"CropActive", true}} << 0 << true << false;
        QTest::newRow("crop not active")
            << QVariantMap{{"CropAuto", true}, {"CropActive", false}, {"OutputSizeUnit", "px"}} << 0 << false
            << false;
        QTest::newRow("empty") << QVariantMap() << 0 << false << false;
    }
    void settingsFollowTheModeAndZoomKeys()
    {
        QFETCH(QVariantMap, preset);
        QFETCH(int, mode);
        QFETCH(bool, crop);
        QFETCH(bool, scale);
        bool ok = false;
        const ProcessingSettings settings =
            ProcessingSettings::fromPreset(PresetReader::read(presetText(preset), &ok));
        QVERIFY(ok);
        QCOMPARE(int(settings.mode), mode);
        QCOMPARE(settings.digitalZoomCrop, crop);
        QCOMPARE(settings.scaleCropToFullSize, scale);
    }

    void unreadableTextGivesDefaults_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        // Empty text counts as a readable preset without entries, not as an error.
        QTest::newRow("empty preset") << "" << true;
        QTest::newRow("unterminated") << "Dictionary = { NoiseActive = true" << false;
        QTest::newRow("code") << "Dictionary = { NoiseActive = os.execute('x') }" << false;
        QTest::newRow("other name") << "Settings = { NoiseActive = true }" << false;
    }
    void unreadableTextGivesDefaults()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        // Starts as the opposite of the expected answer, so a reader that never sets the flag
        // fails in every row.
        bool readOk = !ok;
        const Orvo::Dictionary preset = PresetReader::read(text, &readOk);
        QCOMPARE(readOk, ok);
        // Nothing read before the fault may survive: the unterminated text holds a complete
        // NoiseActive entry, yet the dictionary must be empty and the mode 0.
        QVERIFY(preset.Empty());
        QCOMPARE(int(ProcessingSettings::fromPreset(preset).mode), 0);
    }
};

LUM_TEST_GUILESS_MAIN(tst_PresetReader)
#include "tst_PresetReader.moc"
