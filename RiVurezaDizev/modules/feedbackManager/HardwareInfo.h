#pragma once

#include <QList>
#include <QString>

/// One graphics adapter.
struct GPUData
{
    QString model;
    QString openCLVersion;
    /// MiB; 0 when unknown.
    int memory = 0;
    int perfRank = 0;
};

/// One display.
struct DisplayData
{
    QString model;
    int width = 0;
    int height = 0;
    /// Physical dots per inch, scaled by the device pixel ratio.
    double resolution = 0.0;
    /// Logical dots per inch above 96.
    bool hires = false;
};

/// What the statistics and the log know of this computer.
class IHardwareInfo
{
public:
    virtual ~IHardwareInfo() = default;
    virtual void init() = 0;
    virtual QString platform() const = 0;
    virtual QString version() const = 0;
    virtual QString osVersionPatch() const = 0;
    virtual QString architecture() const = 0;
    virtual QString language() const = 0;
    virtual QString cpuModel() const = 0;
    /// GHz.
    virtual double cpuSpeed() const = 0;
    virtual int cpuCount() const = 0;
    /// MiB.
    virtual int memorySize() const = 0;
    /// MiB.
    virtual int swapSize() const = 0;
    virtual bool openCLAvailable() const = 0;
    virtual QList<GPUData> gpus() const = 0;
    virtual QList<DisplayData> displays() const = 0;
    /// Builds the display list afresh from the application's screens (GUI thread only).
    virtual QList<DisplayData> collectDisplays() const = 0;
};

/// Displays through Qt, and the text report.
class CrossplatformHardwareInfo : public IHardwareInfo
{
public:
    QList<DisplayData> collectDisplays() const override { return applicationScreens(); }
    /// The displays of the application's screens; empty without a GUI application.
    static QList<DisplayData> applicationScreens();
    /// The report written to the log once per run.
    QString hardwareReport() const;
};

/// The Linux form: /proc, /sys and the screens Qt knows. The screens are
/// given to it (Qt's screens are read on the GUI thread); everything else is
/// read by init(), on any thread.
class CLinuxHardwareInfo : public CrossplatformHardwareInfo
{
public:
    /// `procFolder` and `sysFolder` name the /proc and /sys trees (tests pass copies).
    explicit CLinuxHardwareInfo(const QList<DisplayData>& displays = QList<DisplayData>(),
                                const QString& procFolder = QStringLiteral("/proc"),
                                const QString& sysFolder = QStringLiteral("/sys"));

    void init() override;
    QString platform() const override { return QStringLiteral("Linux"); }
    QString version() const override { return m_osName; }
    QString osVersionPatch() const override { return m_kernel; }
    QString architecture() const override;
    QString language() const override;
    QString cpuModel() const override { return m_cpuModel; }
    double cpuSpeed() const override { return m_cpuSpeed; }
    int cpuCount() const override { return m_cpuCount; }
    int memorySize() const override { return m_memory; }
    int swapSize() const override { return m_swap; }
    bool openCLAvailable() const override { return false; }
    QList<GPUData> gpus() const override { return m_gpus; }
    QList<DisplayData> displays() const override { return m_displays; }

    struct CpuInfo
    {
        QString model;
        /// GHz; the highest "cpu MHz" seen, 0 when none.
        double speed = 0.0;
        int count = 0;
    };
    /// Parses the text of /proc/cpuinfo.
    static CpuInfo parseCpuInfo(const QByteArray& text);
    /// Parses the text of /proc/meminfo into MiB of memory and of swap.
    static void parseMemInfo(const QByteArray& text, int* memoryMiB, int* swapMiB);
    /// Graphics adapters of a /sys tree: the DRM cards with their PCI ids and driver.
    static QList<GPUData> readDrmCards(const QString& sysFolder);

private:
    QString m_proc;
    QString m_sys;
    QString m_osName;
    QString m_kernel;
    QString m_cpuModel;
    double m_cpuSpeed = 0.0;
    int m_cpuCount = 0;
    int m_memory = 0;
    int m_swap = 0;
    QList<GPUData> m_gpus;
    QList<DisplayData> m_displays;
};
