/*
 * Starts and stops the correction engine and hands it the processing device stored in the
 * settings. initializeEngine builds the configuration, reads the feature toggles from a resource,
 * sets up logging and the device, and only then calls Engine::Initialize; the camera black list
 * follows once the engine runs. g_started carries the result between start and stop, so a repeated
 * start returns at once and a stop without a start leaves the engine alone. Missing or malformed
 * toggles end the start before logging or the device is changed.
 */
#include "RiVurezaDizev/modules/correctionEngine/CEutils.h"

#include "RiVurezaDizev/modules/correctionEngine/CELogBridge.h"
#include "RiVurezaDizev/modules/correctionEngine/CETypedef.h"

#include <OrvoCorrectionEngine/Engine.h>
#include <OrvoFramework/Exception.h>
#include <OrvoFramework/LuaSerializer.h>
#include <UtilsDllLumetrav1/Log.h>
#include <UtilsDllLumetrav1/Settings.h>

#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <atomic>
#include <limits>
#include <memory>
#include <vector>

namespace {

std::atomic<bool> g_started{false};

const QString kFeatureTogglesPath = QStringLiteral(":/presets/lumetra1.lua");

// Camera bodies whose raw images the engine must refuse.
const std::vector<Orvo::BodyType>& bodyBlackList()
{
    static const std::vector<Orvo::BodyType> bodies{9002, 9003, 9005, 9014, 13015, 13016, 13017};
    return bodies;
}

// The default comes back when the key is absent, so callers need no separate test for a setting
// that was not stored.
QVariant setting(const QString& key, const QVariant& defaultValue)
{
    return ORVO_Lumetrav1::CSettings().value(key, defaultValue);
}

// Reads the "settings" table of the feature-toggles resource into `features`.
bool readFeatureToggles(Orvo::Dictionary& features)
{
    QFile file(kFeatureTogglesPath);
    const QString path = QFileInfo(file).absoluteFilePath();
    if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        ORVO_LOG('E', "Feature toggles file cannot be opened: " << path);
        return false;
    }
    QTextStream stream(&file);
    const QByteArray data = stream.readAll().toUtf8();
    file.close();
    ORVO_LOG('D', "GOT data from ft :" << data << ":");

    // Stays null when Read throws, so the test below covers a parse failure as well as a value of
    // the wrong type.
    std::unique_ptr<Orvo::Value> value;
    try {
        value = Orvo::LuaSerializer(0).Read("settings", data.toStdString());
    } catch (const Orvo::Exception& error) {
        ORVO_LOG('E', "Feature toggles: " << error.GetDescription());
    }
    // A "settings" that is not a table would silently start without toggles.
    if (!value || value->GetType() != Orvo::Value::kDictionary) {
        ORVO_LOG('E', "Feature toggles data not read from : " << path);
        return false;
    }
    // Assigned only with a table in hand; after a failure `features` still holds what the caller
    // passed in.
    features = value->AsDictionary();
    return true;
}

} // namespace

// The resource lives in this static library: register it from a file that
// every user of the engine start links, so ":/presets" exists before main().
static void registerCorrectionEngineResources()
{
    // Q_INIT_RESOURCE declares a function and must expand outside any namespace, which is why this
    // helper stands between the two unnamed ones.
    Q_INIT_RESOURCE(correctionEngine);
}

namespace {
// The comma expression runs the registration and yields true; the variable exists only so that its
// initializer runs.
const bool g_resourcesRegistered = (registerCorrectionEngineResources(), true);
}

bool initializeEngine(const std::string& text1, const std::string& text2, const std::string& text3,
                      const std::string& text4, const std::string& text5)
{
    // A failed start leaves the flag false, so a later call tries again from the beginning.
    if (g_started.load())
        return true;

    // The setting counts in megabytes; the shift by 20 below turns the default 2048 into
    // 2147483648 bytes. Values above 17592186044415 would lose bits in the shift and become the
    // largest 64-bit number instead.
    const quint64 poolMegabytes = setting(QStringLiteral("OrvoTitlePoolMaxRAM64"), 2048).toULongLong();
    ORVO_LOG('D', "Enter to initialization of CE (titlePoolMaxRAM = " << poolMegabytes << ")");

    Orvo::Engine::Configuration configuration;
    configuration.kind = 2;
    // Saturate rather than wrap: a huge setting must not turn into a tiny limit.
    configuration.poolMaxMemory = poolMegabytes > (std::numeric_limits<uint64_t>::max() >> 20)
                                      ? std::numeric_limits<uint64_t>::max()
                                      : uint64_t(poolMegabytes) << 20;
    configuration.clientName = text1;
    configuration.clientVersion = text2;
    configuration.resourcePath = text3;
    configuration.cachePath = text4;
    configuration.userDataPath = text5;
    if (!readFeatureToggles(configuration.features))
        return false;

    // The thresholds in force serve as defaults, so absent settings change nothing.
    setFileLogThreshold(setting(QStringLiteral("Orvo_FileLogLevel"), fileLogThreshold()).toInt());
    setConsoleLogThreshold(setting(QStringLiteral("Orvo_ConsoleLogLevel"), consoleLogThreshold()).toInt());
    Orvo::SetLoggingToUseCallback(&engineLogCallback);

    applySavedGpuSelection();

    g_started.store(Orvo::Engine::Initialize(configuration));
    if (!g_started.load()) {
        ORVO_LOG('E', "Orvo::Engine was not correctly initialized!");
        return false;
    }
    ORVO_LOG('D', "Orvo::Engine initialized successfully");
    ORVO_LOG('D', "Exit from initialization of CE (titlePoolMaxRAM = " << poolMegabytes << ")");

    // The black list is filled only after Initialize has succeeded, and the same options go with
    // each body.
    Orvo::Dictionary options;
    options.SetValueForKey(Orvo::kCameraBodyBlacklistImageRaw, true);
    for (const Orvo::BodyType body : bodyBlackList())
        Orvo::Engine::AddCameraBodyToBlackList(body, options);
    return true;
}

void finalizeEngine()
{
    if (g_started.load()) {
        // The logger is reset first, so Finalize already runs without engineLogCallback. The flag
        // is cleared even when Finalize reports an error, so a later start initializes again.
        Orvo::ResetToDefaultLogger();
        if (!Orvo::Engine::Finalize())
            ORVO_LOG('E', "Error finalizing engine");
        g_started.store(false);
    }
    ORVO_LOG('D', "CE uninitialized");
}

void applySavedGpuSelection()
{
    namespace ML = Orvo::MachineLearning;
    const QString id = setting(CEParams::selectedDeviceId, CEParams::kAutoSelection).toString();
    if (id == CEParams::kAutoSelection) {
        applyGpuSelectionPolicy(ML::AutoSelection(), CEParams::kAutoSelection);
    } else if (id == CEParams::kUseCpuOnly) {
        applyGpuSelectionPolicy(ML::CPUDevice(), CEParams::kUseCpuOnly);
    } else if (const std::optional<ML::GPUDevice> device = ML::GetGPUDeviceById(id.toUtf8().toStdString())) {
        applyGpuSelectionPolicy(*device, QString::fromStdString(device->name));
    } else {
        // The stored identifier is left as it is, so a device that is absent now is looked up
        // again at the next start.
        ORVO_LOG('E', "There is no GPU devices with ID:" << id << ". Will be set Auto selection");
        applyGpuSelectionPolicy(ML::AutoSelection(), CEParams::kAutoSelection);
    }
}

void applyGpuSelectionPolicy(const Orvo::MachineLearning::SelectionPolicy& policy, const QString& displayName)
{
    // A refused policy is only logged; the caller gets no result.
    if (Orvo::MachineLearning::SetCurrentSelectionPolicy(policy))
        ORVO_LOG('E', "Was set GPU device: " << displayName);
    else
        ORVO_LOG('E', "Failed to set: " << displayName);
}
