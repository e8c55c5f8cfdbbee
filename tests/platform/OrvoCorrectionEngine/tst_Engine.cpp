/*
 * Tests the engine's start and stop, its camera body black list, its effect on the allocator and
 * the choice of the computing device. The engine is one state for the whole process, so each test
 * starts it as needed and the cleanup stops it again. Framework log lines are recorded, and a test
 * that compares them clears the record just before the start.
 */
#include "support/FrameworkLog.h"
#include "support/TestMain.h"

#include <OrvoCorrectionEngine/Engine.h>
#include <OrvoCorrectionEngine/MachineLearning.h>
#include <OrvoFramework/Logging.h>

#include <QByteArray>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

class tst_Engine : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The level is lowered so that the start messages reach the recorder, and the callback
        // must be in place before the first test starts the engine.
        Orvo::SetDefaultLoggerMinimumLevel(Orvo::kLogDebug);
        Orvo::SetLoggingToUseCallback(&LumTest::recordFrameworkLine);
    }

    // Runs after every test, also a failed or skipped one. For an engine that is not running,
    // Finalize() just returns false, which is ignored here.
    void cleanup() { Orvo::Engine::Finalize(); }

    void zeroPoolMemoryCannotStart()
    {
        Orvo::Engine::Configuration configuration;
        configuration.poolMaxMemory = 0;
        LumTest::frameworkLogLines().clear();
        QVERIFY(!Orvo::Engine::Initialize(configuration));
        QVERIFY(!Orvo::Engine::IsInitialized());
        QCOMPARE(LumTest::frameworkLogTexts(),
                 QByteArrayList{"4 Cannot start: the tile pool memory limit is 0 bytes"});
        // After a refused start the engine counts as not running: the black list takes nothing and
        // there is nothing to stop.
        QVERIFY(!Orvo::Engine::AddCameraBodyToBlackList(9002, {}));
        QVERIFY(!Orvo::Engine::Finalize());
    }

    void startBlackListAndStop()
    {
        Orvo::Engine::Configuration configuration;
        configuration.kind = 2;
        // 2048 MB in bytes is 2147483648, one more than a signed 32-bit int can hold, hence the
        // wide type before the shift.
        configuration.poolMaxMemory = uint64_t(2048) << 20;
        configuration.features.SetValueForKey("ImprovedCrossTalk", true);
        LumTest::frameworkLogLines().clear();
        QVERIFY(Orvo::Engine::Initialize(configuration));
        QCOMPARE(LumTest::frameworkLogTexts(),
                 QByteArrayList{"2 Started (pool limit 2048 MB, 1 feature toggles)"});

        // A second start changes nothing.
        Orvo::Engine::Configuration other;
        QVERIFY(Orvo::Engine::Initialize(other));
        QCOMPARE(Orvo::Engine::GetConfiguration().kind, 2);
        QCOMPARE(Orvo::Engine::GetConfiguration().features, configuration.features);

        const Orvo::Dictionary raw{{Orvo::kCameraBodyBlacklistImageRaw, true}};
        // 13015 comes twice: the repeat is accepted but listed once, and the list keeps the order
        // of first entry.
        for (Orvo::BodyType body : {13015, 9002, 13015})
            QVERIFY(Orvo::Engine::AddCameraBodyToBlackList(body, raw));
        // Adding a known body again replaces its options, here with none, and leaves its place in
        // the list.
        QVERIFY(Orvo::Engine::AddCameraBodyToBlackList(9002, {}));
        QCOMPARE(Orvo::Engine::GetCameraBodyBlackList(), (std::vector<Orvo::BodyType>{13015, 9002}));
        QCOMPARE(Orvo::Engine::GetCameraBodyBlackListOptions(13015), raw);
        QVERIFY(Orvo::Engine::GetCameraBodyBlackListOptions(9002).Empty());

        QVERIFY(Orvo::Engine::Finalize());
        QVERIFY(!Orvo::Engine::IsInitialized());
        QVERIFY(Orvo::Engine::GetCameraBodyBlackList().empty());
        QCOMPARE(Orvo::Engine::GetConfiguration().kind, 0);
    }

    // Many threads that allocate at once share a pool per core, so the
    // memory each pool keeps after freeing stays bounded.
    void allocatorPoolsPerCore()
    {
#ifndef __GLIBC__
        QSKIP("only glibc's allocator keeps pools per thread");
#else
        if (std::getenv("MALLOC_ARENA_MAX"))
            QSKIP("the environment sets the limit");
        Orvo::Engine::Configuration configuration;
        QVERIFY(Orvo::Engine::Initialize(configuration));
        // hardware_concurrency() may return 0 when the number is unknown; the minimum of 2 covers
        // that.
        const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
        std::mutex mutex;
        std::condition_variable allHold;
        unsigned holding = 0;
        std::vector<std::thread> threads;
        for (unsigned i = 0; i < 4 * cores; ++i) {
            threads.emplace_back([&] {
                void* block = std::malloc(1 << 20);
                std::unique_lock<std::mutex> lock(mutex);
                ++holding;
                allHold.notify_all();
                // Nobody frees until all threads hold a block. Otherwise an early thread could end
                // and hand its pool to a later one, and the count would stay low without any
                // limit. With 8 cores, 32 threads must share at most 8 pools.
                allHold.wait(lock, [&] { return holding == 4 * cores; });
                lock.unlock();
                std::free(block);
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        char* report = nullptr;
        size_t size = 0;
        FILE* stream = open_memstream(&report, &size);
        QVERIFY(stream);
        QCOMPARE(malloc_info(0, stream), 0);
        // The buffer and its size are certain only once the stream is closed; the buffer is then
        // ours to free.
        std::fclose(stream);
        // glibc's report has one such element for each pool.
        const int pools = QByteArray(report, int(size)).count("<heap nr=");
        std::free(report);
        QVERIFY2(pools >= 1 && unsigned(pools) <= cores, qPrintable(QString::number(pools)));
#endif
    }

    void onlyTheProcessorExists()
    {
        namespace ML = Orvo::MachineLearning;
        QVERIFY(ML::GetAvailableGPUDevices().empty());
        QVERIFY(!ML::GetGPUDeviceById(""));
        QVERIFY(std::holds_alternative<ML::AutoSelection>(ML::GetCurrentSelectionPolicy()));

        QVERIFY(ML::SetCurrentSelectionPolicy(ML::CPUDevice()));
        QVERIFY(std::holds_alternative<ML::CPUDevice>(ML::GetCurrentSelectionPolicy()));
        // A device that is not available is refused, and the earlier choice stays in force.
        QVERIFY(!ML::SetCurrentSelectionPolicy(
            ML::GPUDevice{"Some GPU", "pci:0000:01:00.0", ML::kFullySupported}));
        QVERIFY(std::holds_alternative<ML::CPUDevice>(ML::GetCurrentSelectionPolicy()));
        // Back to the choice found at the start, so that no later test inherits the processor
        // setting.
        QVERIFY(ML::SetCurrentSelectionPolicy(ML::AutoSelection()));
        QVERIFY(std::holds_alternative<ML::AutoSelection>(ML::GetCurrentSelectionPolicy()));
    }
};

LUM_TEST_GUILESS_MAIN(tst_Engine)
#include "tst_Engine.moc"
