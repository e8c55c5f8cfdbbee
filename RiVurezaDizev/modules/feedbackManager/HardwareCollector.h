#pragma once

#include "RiVurezaDizev/modules/feedbackManager/HardwareInfo.h"

#include <QObject>

#include <memory>

/// The hardware record of this computer, collected once per run.
struct ComputerData
{
    QString platform;
    QString version;
    QString osVersionPatch;
    QString architecture;
    QString language;
    QString cpuModel;
    double cpuSpeed = 0.0;
    int cpuCount = 0;
    int memorySize = 0;
    int swapSize = 0;
    bool openCLAvailable = false;
    QList<GPUData> gpus;
    QList<DisplayData> displays;
};

Q_DECLARE_METATYPE(const ComputerData*)

class CHardwareCollectorRunnable;

/// Collects the hardware record on Qt's global thread pool and hands it over
/// with `finished`. Lives on the GUI thread (it reads the screens there); the
/// record stays valid until the collector is destroyed. A collector collects
/// at most once, and is never destroyed while its runnable still runs.
class HardwareCollector : public QObject
{
    Q_OBJECT
public:
    HardwareCollector(int priority, QObject* parent);
    ~HardwareCollector() override;

    void start();
    const ComputerData* data() const;

signals:
    void finished(const ComputerData* pData);

public slots:
    void onFinished();

private:
    struct Private;
    int m_priority;
    std::unique_ptr<Private> d;
};
