/*
 * Describes the machine from Qt, /etc/os-release and the /proc and /sys trees, and renders the
 * result as a text report. Screens come in through the constructor, while init() fills the members
 * that most getters return, so those getters give empty strings and zeros until it has run.
 * Architecture and language are asked of Qt on each call instead. The parsers are static and touch
 * no members, so they work on any text or folder given to them. A source that cannot be read
 * leaves its fields empty or zero and raises no error.
 */
#include "RiVurezaDizev/modules/feedbackManager/HardwareInfo.h"

#include <UtilsDllLumetrav1/Log.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLocale>
#include <QScreen>
#include <QSysInfo>

#include <algorithm>

namespace {

/// Files of /proc and /sys are small; a larger one is not read.
constexpr qint64 kMaxFileBytes = 4 * 1024 * 1024;

// An unreadable file and an empty one look the same to callers: both give an empty array, from
// which the parsers below produce zeros and empty strings.
QByteArray readSmallFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    // /proc files report size 0: read up to the cap.
    return file.read(kMaxFileBytes);
}

// Cuts at the first colon only, so a value with colons of its own stays whole: "model name : A: B"
// gives "A: B". A line without a colon gives a null string.
QString valueAfterColon(const QByteArray& line)
{
    const int colon = line.indexOf(':');
    return colon < 0 ? QString() : QString::fromUtf8(line.mid(colon + 1)).trimmed();
}

} // namespace

QList<DisplayData> CrossplatformHardwareInfo::applicationScreens()
{
    QList<DisplayData> result;
    // QGuiApplication::screens() needs a GUI application; with a plain QCoreApplication, or none
    // at all, the cast gives null and the list stays empty.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return result;
    for (const QScreen* screen : QGuiApplication::screens()) {
        DisplayData display;
        display.model = screen->name();
        const QString model = screen->model();
        // The screen name set above remains when the model is unknown; otherwise the manufacturer,
        // if known, goes before the model.
        if (!model.isEmpty())
            display.model =
                (screen->manufacturer().isEmpty() ? QString() : screen->manufacturer() + QLatin1Char(' ')) +
                model;
        // Qt reports sizes in device-independent pixels, so the ratio turns them into physical
        // ones: a width of 1280 at ratio 1.5 gives 1920. Fractions are cut off by the int
        // conversion.
        const qreal ratio = screen->devicePixelRatio();
        display.width = int(screen->size().width() * ratio);
        display.height = int(screen->size().height() * ratio);
        display.resolution = double(float(screen->physicalDotsPerInch() * ratio));
        display.hires = screen->logicalDotsPerInch() > 96;
        result.append(display);
    }
    return result;
}

// Reads everything through the virtual getters, so the values are those of the derived class at
// the time of the call. Each entry brings its own leading newline, hence no newline at the end.
QString CrossplatformHardwareInfo::hardwareReport() const
{
    QString report = QStringLiteral("-----------Hardware Info begin--------------");
    report += QStringLiteral("\nSYS_Platform: ") + platform();
    report += QStringLiteral("\nSYS_Version: ") + version();
    report += QStringLiteral("\nSYS_OSVersionPatch: ") + osVersionPatch();
    report += QStringLiteral("\nSYS_Architecture: ") + architecture();
    report += QStringLiteral("\nSYS_Language: ") + language();
    report += QStringLiteral("\nSYS_CPU_Model: ") + cpuModel();
    report += QStringLiteral("\nSYS_CPU_Speed: ") + QString::number(cpuSpeed(), 'g', 6);
    report += QStringLiteral("\nSYS_CPU_Count: ") + QString::number(cpuCount());
    report += QStringLiteral("\nSYS_Memory_Size: ") + QString::number(memorySize());
    report += QStringLiteral("\nSYS_Swap_Size: ") + QString::number(swapSize());
    report += QStringLiteral("\nSYS_OpenCL_Available: ") +
              (openCLAvailable() ? QStringLiteral("true") : QStringLiteral("false"));
    const QList<GPUData> adapters = gpus();
    report += QStringLiteral("\nNumber of GPUs found: ") + QString::number(adapters.size());
    for (int k = 0; k < adapters.size(); ++k) {
        const GPUData& gpu = adapters.at(k);
        report += QStringLiteral("\nGPU #") + QString::number(k + 1) + QLatin1Char(':');
        report += QStringLiteral("\nSYS_GPU_Model: ") + gpu.model;
        report += QStringLiteral("\nSYS_GPU_OpenCL_Version: ") + gpu.openCLVersion;
        report += QStringLiteral("\nSYS_GPU_Memory: ") + QString::number(gpu.memory);
        report += QStringLiteral("\nSYS_GPU_PerfRank: ") + QString::number(gpu.perfRank);
    }
    const QList<DisplayData> screens = displays();
    report += QStringLiteral("\nNumber of displays found: ") + QString::number(screens.size());
    for (int k = 0; k < screens.size(); ++k) {
        const DisplayData& display = screens.at(k);
        report += QStringLiteral("\nDisplay #") + QString::number(k + 1) + QLatin1Char(':');
        report += QStringLiteral("\nSYS_Display_Model: ") + display.model;
        report += QStringLiteral("\nSYS_Display_Width: ") + QString::number(display.width);
        report += QStringLiteral("\nSYS_Display_Height: ") + QString::number(display.height);
        report += QStringLiteral("\nSYS_Display_Resolution: ") + QString::number(display.resolution, 'g', 6);
    }
    report += QStringLiteral("\n-----------Hardware Info end--------------");
    return report;
}

CLinuxHardwareInfo::CLinuxHardwareInfo(const QList<DisplayData>& displays, const QString& procFolder,
                                       const QString& sysFolder)
    : m_proc(procFolder), m_sys(sysFolder), m_displays(displays)
{
}

// Asks for the architecture of the running CPU, which can differ from the one the program was
// built for.
QString CLinuxHardwareInfo::architecture() const
{
    return QSysInfo::currentCpuArchitecture();
}

QString CLinuxHardwareInfo::language() const
{
    // Turns Qt's form into a language tag: "en_US" becomes "en-US".
    return QLocale::system().name().replace(QLatin1Char('_'), QLatin1Char('-'));
}

// Makes one pass over the lines, without separating the blocks of the individual processors. Two
// "processor" lines with 2400.000 and 3600.000 as "cpu MHz" give count 2 and speed 3.6.
CLinuxHardwareInfo::CpuInfo CLinuxHardwareInfo::parseCpuInfo(const QByteArray& text)
{
    CpuInfo info;
    for (const QByteArray& line : text.split('\n')) {
        const QByteArray key = line.left(line.indexOf(':')).trimmed();
        if (key == "processor") {
            ++info.count;
        } else if (key == "model name" && info.model.isEmpty()) {
            info.model = valueAfterColon(line);
        } else if (key == "cpu MHz") {
            bool ok = false;
            const double mhz = valueAfterColon(line).toDouble(&ok);
            if (ok && mhz > 0)
                info.speed = std::max(info.speed, mhz / 1000.0);
        } else if ((key == "Hardware" || key == "Model") && info.model.isEmpty()) {
            // Serves text that has not yet given a "model name"; the first non-empty name wins,
            // whichever key it came from.
            info.model = valueAfterColon(line);
        }
    }
    return info;
}

// Both results are zeroed first, so a missing line reports 0.
void CLinuxHardwareInfo::parseMemInfo(const QByteArray& text, int* memoryMiB, int* swapMiB)
{
    *memoryMiB = 0;
    *swapMiB = 0;
    for (const QByteArray& line : text.split('\n')) {
        // simplified() collapses the padding, so "MemTotal:   16384000 kB" splits into the key
        // with its colon, the number and the unit. 16384000 / 1024 then gives 16000 MiB.
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() < 2)
            continue;
        bool ok = false;
        const qint64 kib = parts.at(1).toLongLong(&ok);
        if (!ok || kib < 0)
            continue;
        // The limit is applied while the value is still 64-bit, so a huge number becomes the
        // largest int instead of overflowing.
        const int mib = int(std::min<qint64>(kib / 1024, std::numeric_limits<int>::max()));
        if (parts.at(0) == "MemTotal:")
            *memoryMiB = mib;
        else if (parts.at(0) == "SwapTotal:")
            *swapMiB = mib;
    }
}

// Returns one entry per card in name order. Only the model is filled in; the other fields keep
// their defaults.
QList<GPUData> CLinuxHardwareInfo::readDrmCards(const QString& sysFolder)
{
    QList<GPUData> result;
    const QDir drm(sysFolder + QStringLiteral("/class/drm"));
    const QStringList cards =
        drm.entryList({QStringLiteral("card*")}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& card : cards) {
        if (card.contains(QLatin1Char('-'))) // connectors such as card0-HDMI-A-1
            continue;
        const QString device = drm.filePath(card) + QStringLiteral("/device");
        const QString vendor =
            QString::fromLatin1(readSmallFile(device + QStringLiteral("/vendor")).trimmed());
        const QString product =
            QString::fromLatin1(readSmallFile(device + QStringLiteral("/device")).trimmed());
        // The driver entry is a symbolic link, and the last part of its target is the driver's
        // name: ".../drivers/abc" gives "abc". Without a link the name is empty.
        const QString driver =
            QFileInfo(device + QStringLiteral("/driver")).symLinkTarget().section(QLatin1Char('/'), -1);
        GPUData gpu;
        // Driver "abc" with ids "0x1234" and "0x5678" gives "abc [1234:5678]". Unknown parts are
        // left out, and a card with none of them goes by its directory name, such as "card0".
        QStringList parts;
        if (!driver.isEmpty())
            parts << driver;
        if (!vendor.isEmpty() || !product.isEmpty())
            parts << QStringLiteral("[%1:%2]").arg(
                vendor.mid(vendor.startsWith(QLatin1String("0x")) ? 2 : 0),
                product.mid(product.startsWith(QLatin1String("0x")) ? 2 : 0));
        gpu.model = parts.isEmpty() ? card : parts.join(QLatin1Char(' '));
        result.append(gpu);
    }
    return result;
}

// Runs the readers and stores their results; the report must come last because it reads those
// members back through the getters.
void CLinuxHardwareInfo::init()
{
    const QByteArray osRelease = readSmallFile(QStringLiteral("/etc/os-release"));
    // Qt's product name is the fallback, replaced when os-release has a PRETTY_NAME line.
    m_osName = QSysInfo::prettyProductName();
    for (const QByteArray& line : osRelease.split('\n')) {
        // The key with its equals sign is 12 characters long, so mid(12) is the value, from which
        // the quotes are then removed.
        if (line.startsWith("PRETTY_NAME="))
            m_osName = QString::fromUtf8(line.mid(12)).remove(QLatin1Char('"')).trimmed();
    }
    m_kernel = QSysInfo::kernelVersion();
    const CpuInfo cpu = parseCpuInfo(readSmallFile(m_proc + QStringLiteral("/cpuinfo")));
    m_cpuModel = cpu.model;
    m_cpuSpeed = cpu.speed;
    m_cpuCount = cpu.count;
    parseMemInfo(readSmallFile(m_proc + QStringLiteral("/meminfo")), &m_memory, &m_swap);
    m_gpus = readDrmCards(m_sys);
    ORVO_LOG('D', "Hardware Info: \n" << hardwareReport());
}
