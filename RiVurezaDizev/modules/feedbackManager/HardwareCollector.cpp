#include "RiVurezaDizev/modules/feedbackManager/HardwareCollector.h"

#include <UtilsDllLumetrav1/Assert.h>
#include <UtilsDllLumetrav1/Log.h>
#include <UtilsDllLumetrav1/RunnableItem.h>

#include <QMutex>
#include <QThreadPool>
#include <QWaitCondition>

namespace {
const char kSource[] = "RiVurezaDizev/modules/feedbackManager/HardwareCollector";
} // namespace

/// Fills one hardware record on a pool thread.
class CHardwareCollectorRunnable : public ORVO_Lumetrav1::CQRunnableItem
{
public:
    explicit CHardwareCollectorRunnable(const QList<DisplayData>& displays)
        : CQRunnableItem(true), m_displays(displays)
    {
    }

    std::unique_ptr<ComputerData> takeData() { return std::move(m_data); }

    void run() override
    {
        CQRunnableItem::run();
        QMutexLocker lock(&m_leftMutex);
        m_left = true;
        m_leftCondition.wakeAll();
    }

    /// Blocks until a run the pool has taken up has returned. Only for a
    /// runnable that the pool has taken out of its queue: one still waiting
    /// there is taken back with QThreadPool::tryTake instead.
    void waitUntilLeft()
    {
        QMutexLocker lock(&m_leftMutex);
        while (!m_left)
            m_leftCondition.wait(&m_leftMutex);
    }

protected:
    bool work() override
    {
        if (stopRequired())
            return false;
        CLinuxHardwareInfo info(m_displays);
        auto data = std::make_unique<ComputerData>();
        info.init();
        data->platform = info.platform();
        data->version = info.version();
        data->osVersionPatch = info.osVersionPatch();
        data->architecture = info.architecture();
        data->language = info.language();
        data->cpuModel = info.cpuModel();
        data->cpuSpeed = info.cpuSpeed();
        data->cpuCount = info.cpuCount();
        data->memorySize = info.memorySize();
        data->swapSize = info.swapSize();
        data->openCLAvailable = info.openCLAvailable();
        data->gpus = info.gpus();
        data->displays = info.displays();
        m_data = std::move(data);
        return true;
    }

private:
    QList<DisplayData> m_displays;
    std::unique_ptr<ComputerData> m_data;
    QMutex m_leftMutex;
    QWaitCondition m_leftCondition;
    bool m_left = false;
};

struct HardwareCollector::Private
{
    std::unique_ptr<CHardwareCollectorRunnable> runnable;
    std::unique_ptr<ComputerData> data;
};

HardwareCollector::HardwareCollector(int priority, QObject* parent)
    : QObject(parent), m_priority(priority), d(std::make_unique<Private>())
{
    qRegisterMetaType<const ComputerData*>("const ComputerData*");
}

HardwareCollector::~HardwareCollector()
{
    if (d->runnable) {
        d->runnable->disconnect(this);
        d->runnable->stop();
        // A runnable still queued in the pool is taken back; one the pool has
        // taken up is deleted only once its thread has left run() (with the
        // stop raised that is at once, else after reading /proc).
        if (!QThreadPool::globalInstance()->tryTake(d->runnable.get()))
            d->runnable->waitUntilLeft();
    }
}

void HardwareCollector::start()
{
    if (d->runnable || d->data)
        return;
    // Screens belong to the GUI thread: they are read here, the rest on the pool.
    d->runnable =
        std::make_unique<CHardwareCollectorRunnable>(CrossplatformHardwareInfo::applicationScreens());
    d->runnable->setAutoDelete(false);
    connect(d->runnable.get(), &CHardwareCollectorRunnable::finished, this, &HardwareCollector::onFinished);
    QThreadPool::globalInstance()->start(d->runnable.get(), m_priority);
}

const ComputerData* HardwareCollector::data() const
{
    return d->data.get();
}

void HardwareCollector::onFinished()
{
    if (!d->runnable) {
        ORVO_ASSERT(false, kSource, 105, nullptr);
        return;
    }
    std::unique_ptr<ComputerData> data = d->runnable->takeData();
    if (data)
        d->data = std::move(data);
    // The completion signal is emitted inside run(); wait until the pool
    // thread has really left it before deleting.
    d->runnable->waitUntilLeft();
    d->runnable.reset();
    emit finished(d->data.get());
}
