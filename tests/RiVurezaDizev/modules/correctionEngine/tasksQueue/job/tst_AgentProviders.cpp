/*
 * Checks CSequentialAgentProvider through its own calls: targets are added, scheduled and removed,
 * a calibration module is installed and reset, and an agent is handed back. Each test builds a
 * wrapper over a generated picture and then a provider on top of it, so no provider state passes
 * between tests. Tests that care about messages start the log reader first and read it back at the
 * end.
 */
#include "support/LogSearch.h"
#include "support/TestMain.h"

#include "RiVurezaDizev/modules/correctionEngine/OrvoImageWrapper.h"
#include "RiVurezaDizev/modules/correctionEngine/tasksQueue/job/AgentProviders.h"

#include <OrvoCorrectionEngine/Agent.h>
#include <OrvoCorrectionEngine/Target.h>
#include <OrvoFramework/Image.h>

namespace {

// The caller owns the result. The sides differ on purpose, so that a rotated output can be told
// from an unrotated one.
COrvoImageWrapper* makeWrapper()
{
    QImage picture(64, 48, QImage::Format_RGB888);
    picture.fill(Qt::darkCyan);
    return new COrvoImageWrapper(Orvo::CreateImageFromPixels(picture), QStringLiteral("picture.png"), -1);
}

} // namespace

class tst_AgentProviders : public QObject
{
    Q_OBJECT
private slots:
    void targetsComeAndGo()
    {
        QScopedPointer<COrvoImageWrapper> wrapper(makeWrapper());
        CSequentialAgentProvider provider(wrapper.data());
        Orvo::Target* target = provider.addTarget(3, Orvo::Dictionary{{"OutputRotation", 1}});
        QVERIFY(target);
        int width = 0, height = 0;
        QVERIFY(target->ComputeScaledOutputSize(0, width, height));
        // OutputRotation 1 swaps the sides: the 64x48 picture comes out as 48x64, and the scaled
        // height read below is 64.
        QCOMPARE(QSize(width, height), QSize(48, 64));
        QCOMPARE(provider.getOutputParameters(target->GetName(), 0).GetValueForKey("OutputHeight").AsInt(),
                 64);
        // An empty name matches no target even while one exists, so the result is empty and
        // scheduling below is refused.
        QVERIFY(provider.getOutputParameters(std::string(), 0).Empty());

        std::string state;
        Orvo::ThreadGraph graph;
        QVERIFY(provider.scheduleProcess(target->GetName(), 1, nullptr, "", state, graph));
        QVERIFY(!provider.scheduleProcess(std::string(), 1, nullptr, "", state, graph));

        provider.removeTarget(nullptr);
        QCOMPARE(provider.acquireAgent()->GetTargetCount(), 1);
        provider.removeTarget(target);
        QCOMPARE(provider.acquireAgent()->GetTargetCount(), 0);
    }

    void profiles_data()
    {
        QTest::addColumn<bool>("preinstalled");
        QTest::addColumn<bool>("installNull");
        QTest::addColumn<bool>("result");
        QTest::addColumn<bool>("profileAfterwards");

        // Passing null means reset. The call returns true when it changes something, so repeating
        // an install or resetting with nothing installed gives false.
        QTest::newRow("install") << false << false << true << true;
        QTest::newRow("install again") << true << false << false << true;
        QTest::newRow("reset") << true << true << true << false;
        QTest::newRow("reset without profile") << false << true << false << false;
    }

    void profiles()
    {
        QFETCH(bool, preinstalled);
        QFETCH(bool, installNull);
        QFETCH(bool, result);
        QFETCH(bool, profileAfterwards);

        LumTest::AppLogReader log;
        QVERIFY(log.start());
        QScopedPointer<COrvoImageWrapper> wrapper(makeWrapper());
        CSequentialAgentProvider provider(wrapper.data());
        const Orvo::CalibrationModule module("/modules/lens.caf");
        if (preinstalled)
            QVERIFY(provider.installCafModule(&module));
        QCOMPARE(provider.installCafModule(installNull ? nullptr : &module), result);
        QCOMPARE(provider.isProfile(&module), profileAfterwards);
        QCOMPARE(provider.isProfile(nullptr), !profileAfterwards);
        // A refused call reports through its return value alone and logs nothing.
        QVERIFY(log.take().isEmpty());
        QVERIFY(!CAgentProvider::setCafModule(nullptr, &module, nullptr));
    }

    void releasingAForeignAgentIsReported()
    {
        LumTest::AppLogReader log;
        QVERIFY(log.start());
        QScopedPointer<COrvoImageWrapper> wrapper(makeWrapper());
        CSequentialAgentProvider provider(wrapper.data());
        Orvo::Agent foreign(nullptr);
        // The provider's own agent goes back first and must leave the log empty, so the assertion
        // found below can come only from the foreign one.
        provider.releaseAgent(provider.acquireAgent());
        QVERIFY(log.take().isEmpty());
        provider.releaseAgent(&foreign);
        QVERIFY(LumTest::logShows(log, QStringLiteral("ASSERT in AgentProviders")));
    }
};

LUM_TEST_GUILESS_MAIN(tst_AgentProviders)
#include "tst_AgentProviders.moc"
