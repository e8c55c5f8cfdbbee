#include "support/TestMain.h"

#include "PresetReader.h"

using namespace LumetraSaver;

class tst_PresetReader : public QObject
{
    Q_OBJECT
private slots:
    void readsValuesOfEveryKind()
    {
        bool ok = false;
        const QVariantMap map = PresetReader::read(QStringLiteral(
            "-- written by the app\n"
            "Dictionary = {\n"
            "  NoiseActive = true, [\"Noise Method\"] = 'ultra\\n', BlurIntensity = 1,\n"
            "  Exposure = -0.5, Big = 4294967296, Off = false, Gone = nil;\n"
            "  Nested = { Inner = \"x\", List = { 1, 2, 3 } },\n"
            "  Long = [[two\nlines]],\n"
            "}\n"),
                                                   &ok);
        QVERIFY(ok);
        QCOMPARE(map.value("NoiseActive"), QVariant(true));
        QCOMPARE(map.value("Noise Method"), QVariant(QStringLiteral("ultra\n")));
        QCOMPARE(map.value("BlurIntensity").type(), QVariant::Int);
        QCOMPARE(map.value("BlurIntensity").toInt(), 1);
        QCOMPARE(map.value("Exposure").toDouble(), -0.5);
        QCOMPARE(map.value("Big").toLongLong(), 4294967296LL);
        QCOMPARE(map.value("Off"), QVariant(false));
        QVERIFY(map.contains("Gone") && !map.value("Gone").isValid());
        QCOMPARE(map.value("Nested").toMap().value("Inner").toString(), QStringLiteral("x"));
        QCOMPARE(map.value("Nested").toMap().value("List").toList(), (QVariantList{1, 2, 3}));
        QCOMPARE(map.value("Long").toString(), QStringLiteral("two\nlines"));
    }

    void refusesWhatIsNotData_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("unterminated table") << "Dictionary = { A = 1";
        QTest::newRow("code") << "Dictionary = { A = os.execute('rm') }";
        QTest::newRow("unterminated string") << "{ A = \"x }";
        QTest::newRow("trailing garbage") << "{ A = 1 } B";
        QTest::newRow("too deep") << QString(200, QLatin1Char('{')) + QString(200, QLatin1Char('}'));
    }
    void refusesWhatIsNotData()
    {
        QFETCH(QString, text);
        bool ok = true;
        QVERIFY(PresetReader::read(text, &ok).isEmpty());
        QVERIFY(!ok);
    }

    void emptyTextIsAnEmptyPreset()
    {
        bool ok = false;
        QVERIFY(PresetReader::read(QString(), &ok).isEmpty());
        QVERIFY(ok);
    }

    void settingsFollowTheModeAndZoomKeys_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("crop");
        QTest::addColumn<bool>("scale");
        QTest::newRow("HQ") << "Dictionary = { NoiseActive = false, NoiseRemovalMethod = \"ultra\" }" << 0 << false << false;
        QTest::newRow("Stilla") << "Dictionary = { NoiseActive = true, NoiseRemovalMethod = \"ultra\" }" << 1 << false << false;
        QTest::newRow("Noctis zoomed") << "Dictionary = { NoiseActive = true, NoiseRemovalMethod = \"DeepRaw2RGB\","
                                          " BlurIntensity = 1, CropAuto = true, CropActive = true,"
                                          " KeystoningKeepOriginalSize = false, OutputSizeUnit = \"px\","
                                          " OutputInterpolation = \"Bilinear\" }"
                                       << 2 << true << true;
        QTest::newRow("zoom without size") << "{ CropAuto = true, CropActive = true }" << 0 << true << false;
        QTest::newRow("crop not active") << "{ CropAuto = true, CropActive = false, OutputSizeUnit = \"px\" }" << 0
                                         << false << false;
        QTest::newRow("empty") << "" << 0 << false << false;
    }
    void settingsFollowTheModeAndZoomKeys()
    {
        QFETCH(QString, text);
        QFETCH(int, mode);
        QFETCH(bool, crop);
        QFETCH(bool, scale);
        const ProcessingSettings settings = ProcessingSettings::fromPreset(PresetReader::read(text));
        QCOMPARE(int(settings.mode), mode);
        QCOMPARE(settings.digitalZoomCrop, crop);
        QCOMPARE(settings.scaleCropToFullSize, scale);
    }
};

LUM_TEST_GUILESS_MAIN(tst_PresetReader)
#include "tst_PresetReader.moc"
