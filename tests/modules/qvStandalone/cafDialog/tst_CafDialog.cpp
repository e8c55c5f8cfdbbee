/*
 * Runs the module selection dialog against a local HTTP server, and once against a local folder,
 * then reads back row states, buttons, received requests and files on disk. Before each test a
 * fresh server is started, the three module files are removed and the stored decisions reset, so a
 * test that wants a module present creates its file before building the dialog. Rows are addressed
 * by list and then by position in that list. Downloads start inside a button click but finish
 * through the event loop, so their results are polled, while effects of the click itself are
 * compared at once.
 */
#include "RiVurezaDizev/modules/caf/CAFModulesManager.h"
#include "RiVurezaDizev/modules/caf/CAFUserDecisionsStorage.h"
#include "modules/qvStandalone/cafDialog/CafDialog.h"
#include "modules/qvStandalone/cafDialog/CafListWidget.h"

#include "support/HttpTestServer.h"
#include "support/TestMain.h"

#include <UtilsDllLumetrav1/MessageBox.h>
#include <UtilsDllLumetrav1/Settings.h>
#include <UtilsDllLumetrav1/StorageLocation.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

using LumTest::HttpTestServer;
using State = CCafItem::ModuleState;

namespace {
// Gives null for an unknown name, and callers use the result unchecked.
QPushButton* button(const CCafDialog& dialog, const char* name)
{
    return dialog.findChild<QPushButton*>(name);
}

// Rows follow the group's id list, with "None of the above" last: for lens-a and lens-b, index 0
// is lens-a, 1 is lens-b and 2 is none. Both indexes must be in range.
CCafItem* row(const CCafDialog& dialog, int list, int index)
{
    return dialog.cafLists().at(list)->cafItems().at(index);
}

QString modulesFolder()
{
    return ORVO_Lumetrav1::CStorageLocation::getCafModulesPathCurrent();
}

/// Fails the whole test run when the GUI thread stops answering: a deadlock
/// would otherwise only end at the test's time limit.
class Watchdog
{
public:
    // Counts on a thread of its own, because a timer could not fire while the GUI thread is
    // blocked. Sleeping in slices of 50 ms lets it notice m_done soon, so a watchdog that is no
    // longer needed delays the test by about one slice at most.
    explicit Watchdog(int milliseconds)
        : m_thread([this, milliseconds] {
              for (int waited = 0; waited < milliseconds && !m_done; waited += 50)
                  std::this_thread::sleep_for(std::chrono::milliseconds(50));
              // The loop ends either because time ran out or because the guarded call returned;
              // only the first case may abort the process.
              if (!m_done)
                  qFatal("The dialog did not come back: deadlock");
          })
    {
    }
    ~Watchdog()
    {
        // The flag must be set before the join, or the join would wait out the whole limit and the
        // thread would then abort the run.
        m_done = true;
        m_thread.join();
    }

private:
    // Declared before m_thread because members are initialised in declaration order: the thread
    // reads this flag as soon as it starts. Atomic, since the GUI thread writes it while the other
    // one reads.
    std::atomic_bool m_done{false};
    std::thread m_thread;
};
} // namespace

/// The module selection dialog against a local module server.
class tst_CafDialog : public QObject
{
    Q_OBJECT

    HttpTestServer* m_server = nullptr;
    // Filled once in initTestCase and only read afterwards, so tests can share it.
    CafGroups m_groups;
    // Maps a group's id list to the display name of each id. "None of the above" has no entry
    // because the dialog adds that row by itself.
    CafGroupNames m_names{{{"lens-a", "lens-b"},
                           {{"lens-a", "Canon PowerShot G2 + fixed lens"},
                            {"lens-b", "Canon PowerShot G2 + fixed lens with 0.5x converter"}}},
                          {{"lens-c"}, {{"lens-c", "Canon EOS 6D + EF 24-105mm f/4L IS USM"}}}};

    // Visibility is asked relative to the dialog because many tests never show it, and isVisible()
    // would then be false for each child. A failed comparison returns from this helper only; the
    // calling test is marked failed but runs on.
    void buttons(const CCafDialog& dialog, bool save, bool download, bool downloadVisible, bool cancelVisible)
    {
        QCOMPARE(button(dialog, "saveButton")->isEnabled(), save);
        QCOMPARE(button(dialog, "downloadButton")->isEnabled(), download);
        QCOMPARE(button(dialog, "downloadButton")->isVisibleTo(&dialog), downloadVisible);
        QCOMPARE(button(dialog, "cancelDownloadButton")->isVisibleTo(&dialog), cancelVisible);
    }

    // Spares the tests from relying on the order of the lists. It compares whole ids and returns
    // the first list that has the id, or -1, which is no valid index for row().
    int listOf(const CCafDialog& dialog, const QString& cid)
    {
        for (int i = 0; i < dialog.cafLists().size(); ++i)
            if (dialog.cafLists().at(i)->groupKey().contains(cid))
                return i;
        return -1;
    }

private slots:
    void initTestCase()
    {
        m_groups.insert({"lens-a", "lens-b"},
                        {QFileInfo("/photos/IMG_0001.CRW"), QFileInfo("/photos/IMG_0002.CRW")});
        m_groups.insert({"lens-c"}, {QFileInfo("/photos/6D_0001.DNG")});
        // Tests create module files directly, which needs the folder to be there.
        QDir().mkpath(modulesFolder());
    }

    // Runs before each test and before each data row.
    void init()
    {
        // A new server means an empty request log and no queued replies left from an earlier test,
        // so request counts start at zero.
        m_server = new HttpTestServer(this);
        QVERIFY(m_server->start());
        m_server->setDefaultReply(HttpTestServer::Reply::ok(QByteArray(4096, 'm')));
        // Also undoes the folder address that moduleMissingFromLocalStoreFails puts in this
        // setting.
        ORVO_Lumetrav1::CSettings().setValue("CAF/ModuleDownloadHost", m_server->url().toString());
        for (const char* cid : {"lens-a", "lens-b", "lens-c"})
            QFile::remove(cafModuleFilePath(cid));
        // The storage is one instance for the whole process, so a choice made in an earlier test
        // would otherwise preselect a row here.
        CAFUserDecisionsStorage::instance().setDecisions({{{"lens-a", "lens-b"}, ""}, {{"lens-c"}, ""}});
    }

    void cleanup()
    {
        // Qt Test calls this after a failed test too. Deleting now, not through the parent at the
        // end, closes the server before the next one starts.
        delete m_server;
        m_server = nullptr;
    }

    void listsAndInitialButtons()
    {
        // The file and the decision must be in place before the dialog is built. An empty file is
        // enough for the row to start as downloaded.
        QFile(cafModuleFilePath("lens-c")).open(QIODevice::WriteOnly);
        CAFUserDecisionsStorage::instance().setDecision({"lens-c"}, "lens-c");
        CCafDialog dialog(m_groups, m_names, nullptr);
        QCOMPARE(dialog.windowTitle(), QString("Orvo Optical Module selection"));
        QCOMPARE(dialog.size(), QSize(610, 609));
        // The list area fits the dialog's width instead of running past its edge.
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const auto* lists = dialog.findChild<QWidget*>("scrollArea");
        // The area's corner is mapped into dialog coordinates because its own position is relative
        // to its parent widget.
        const QRect area(lists->mapTo(&dialog, QPoint(0, 0)), lists->size());
        QVERIFY2(dialog.rect().contains(area), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                              .arg(area.x())
                                                              .arg(area.y())
                                                              .arg(area.width())
                                                              .arg(area.height())));
        dialog.hide();
        QCOMPARE(dialog.cafLists().size(), 2);
        const int g2 = listOf(dialog, "lens-a");
        const int sixD = listOf(dialog, "lens-c");
        // Two modules plus the "None of the above" row.
        QCOMPARE(dialog.cafLists().at(g2)->cafItems().size(), 3);
        QCOMPARE(row(dialog, g2, 0)->name(), QString("Canon PowerShot G2 + fixed lens"));
        QCOMPARE(row(dialog, g2, 0)->state(), State::eToBeDownloaded);
        QCOMPARE(row(dialog, g2, 2)->name(), QString("None of the above (correction won't be applied)"));
        QCOMPARE(row(dialog, g2, 2)->state(), State::eNotApplied);
        QCOMPARE(dialog.cafLists().at(g2)->checkedCaf(), row(dialog, g2, 0));
        QCOMPARE(row(dialog, sixD, 0)->state(), State::eDownloaded);
        QVERIFY(row(dialog, sixD, 0)->isCurrentlyUsed());
        // One group's module is missing: Save waits, Download Selection offers it.
        buttons(dialog, false, true, true, false);
        QCOMPARE(dialog.cafModuleUsingState(), CCafDialog::eNotAllChoicesApplied);
        // Only the missing module is fetched: the 6D's is there already.
        button(dialog, "downloadButton")->click();
        // The button is hidden while downloads run, so its return marks the end of the transfer.
        QTRY_VERIFY(button(dialog, "downloadButton")->isVisibleTo(&dialog));
        QCOMPARE(row(dialog, g2, 0)->state(), State::eDownloaded);
        QCOMPARE(m_server->requests().size(), 1);
        QCOMPARE(QString::fromUtf8(m_server->requests().first().path()), QString("/Modules/lens-a.caf"));
        // "None of the above" counts as ready.
        row(dialog, g2, 2)->setChecked(true);
        // Download Selection is disabled now: one group chose none and the other has its module,
        // so nothing is left to fetch.
        buttons(dialog, true, false, true, false);
        QCOMPARE(dialog.checkedCafs(),
                 (QHash<QStringList, QString>{{{"lens-a", "lens-b"}, ""}, {{"lens-c"}, "lens-c"}}));
    }

    void downloadWithProgressThenSave()
    {
        // 300 KiB in 32 KiB chunks takes ten chunks, nine full and one of 12 KiB. Spread over time
        // like this, the transfer yields several progress signals instead of one.
        HttpTestServer::Reply slow = HttpTestServer::Reply::ok(QByteArray(300 * 1024, 'c'));
        slow.chunkSize = 32 * 1024;
        slow.chunkIntervalMs = 30;
        m_server->setDefaultReply(slow);
        CCafDialog dialog(m_groups, m_names, nullptr);
        const int g2 = listOf(dialog, "lens-a");
        const int sixD = listOf(dialog, "lens-c");
        CCafItem* a = row(dialog, g2, 0);
        QStringList texts;
        // Records the text at the moment of each signal, since progressText() later shows only the
        // last value.
        connect(a, &CCafItem::itemProgressChanged, this, [&] { texts << a->progressText(); });
        button(dialog, "downloadButton")->click();
        // No polling here: the click itself must put the checked rows into the downloading state.
        QCOMPARE(a->state(), State::eDownloading);
        QCOMPARE(row(dialog, sixD, 0)->state(), State::eDownloading);
        // While downloads run, Download Selection is hidden yet still enabled, and Cancel takes
        // its place.
        buttons(dialog, false, true, false, true);
        QTRY_COMPARE(a->state(), State::eDownloaded);
        QTRY_COMPARE(row(dialog, sixD, 0)->state(), State::eDownloaded);
        // 300 * 1024 bytes read as 300.0KB, so a KB is 1024 bytes here. The trailing space is part
        // of the text.
        QVERIFY(texts.contains("300.0KB / 300.0KB "));
        QVERIFY2(texts.size() >= 3, qPrintable(texts.join('|')));
        QCOMPARE(QFileInfo(cafModuleFilePath("lens-a")).size(), qint64(300 * 1024));
        QVERIFY(!QFileInfo::exists(cafModuleFilePath("lens-b")));
        // The unchecked row did not download: the others' progress is not its own.
        QCOMPARE(row(dialog, g2, 1)->downloadedBytes(), qint64(0));
        QStringList paths;
        for (const auto& request : m_server->requests())
            paths << QString::fromUtf8(request.path());
        // The two requests run side by side and may arrive in either order.
        paths.sort();
        QCOMPARE(paths, (QStringList{"/Modules/lens-a.caf", "/Modules/lens-c.caf"}));
        // Asks for the bytes uncompressed. With a compressed reply the announced length would
        // differ from the bytes written, and progress could not be measured against it.
        QCOMPARE(m_server->requests().first().header("Accept-Encoding"), QByteArray("identity"));
        buttons(dialog, true, false, true, false);
        button(dialog, "saveButton")->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    // The button the keyboard has reached answers Return, as in any dialog.
    void returnAnswersTheFocusedButton_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("Save") << "saveButton";
        QTest::newRow("Download Selection") << "downloadButton";
    }

    void returnAnswersTheFocusedButton()
    {
        // This local hides the helper of the same name, which is why the call below is written
        // ::button.
        QFETCH(QString, button);
        CCafDialog dialog(m_groups, m_names, nullptr);
        const int g2 = listOf(dialog, "lens-a");
        const int sixD = listOf(dialog, "lens-c");
        if (button == "saveButton") {
            // Nothing to download: "None of the above" for both groups.
            row(dialog, g2, 2)->setChecked(true);
            // This group has a single module, so its "None of the above" row is at index 1, not 2.
            row(dialog, sixD, 1)->setChecked(true);
        }
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        // A widget reports hasFocus() only while its window is active.
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        auto* pressed = ::button(dialog, qPrintable(button));
        QVERIFY(pressed->isEnabled());
        pressed->setFocus();
        QTRY_VERIFY(pressed->hasFocus());
        QTest::keyClick(pressed, Qt::Key_Return);
        if (button == "saveButton") {
            QVERIFY(!dialog.isVisible());
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
        } else {
            // Return must have started the downloads, just as a click does, and the dialog stays
            // open for them.
            QCOMPARE(row(dialog, g2, 0)->state(), State::eDownloading);
            QCOMPARE(row(dialog, sixD, 0)->state(), State::eDownloading);
            QTRY_COMPARE(row(dialog, sixD, 0)->state(), State::eDownloaded);
        }
    }

    // One module serves several bodies: a group that lists it sees it arrive for another group.
    void moduleDownloadedForAnotherGroup_data()
    {
        QTest::addColumn<State>("before");
        QTest::newRow("to be downloaded") << State::eToBeDownloaded;
        QTest::newRow("out of date") << State::eOutOfDate;
    }

    void moduleDownloadedForAnotherGroup()
    {
        QFETCH(State, before);
        CCafDialog dialog({{{"lens-a", "lens-b"}, {QFileInfo("/photos/7D_0001.CR2")}},
                           {{"lens-a"}, {QFileInfo("/photos/6D_0001.CR2")}}},
                          m_names, nullptr);
        // The order of the lists is not assumed: the group with two ids is the 7D's. If it is list
        // 0 the other is 1 - 0 = 1, and if it is list 1 the other is 0.
        const int sevenD = dialog.cafLists().at(0)->groupKey().size() == 2 ? 0 : 1;
        CCafItem* sevenDsA = row(dialog, sevenD, 0);
        // Set by hand, so the row can start from either state although the file is missing in both
        // cases.
        sevenDsA->setState(before);
        // With lens-b checked here, only the other group asks for lens-a. The 7D's lens-a row
        // stays unchecked during the download and must still pick up the result.
        row(dialog, sevenD, 1)->setChecked(true);
        button(dialog, "downloadButton")->click();
        QTRY_COMPARE(row(dialog, 1 - sevenD, 0)->state(), State::eDownloaded);
        QTRY_COMPARE(row(dialog, sevenD, 1)->state(), State::eDownloaded);
        QCOMPARE(sevenDsA->state(), State::eDownloaded);
        // Choosing the module afterwards needs no further download, so Save is enabled straight
        // away.
        sevenDsA->setChecked(true);
        buttons(dialog, true, false, true, false);
        QStringList paths;
        for (const auto& request : m_server->requests())
            paths << QString::fromUtf8(request.path());
        paths.sort();
        // An exact match of the list also shows that lens-a was requested once and not again for
        // the second group.
        QCOMPARE(paths, (QStringList{"/Modules/lens-a.caf", "/Modules/lens-b.caf"}));
    }

    // Two groups that choose the same module fetch it once: a second download of it
    // could be cancelled or fail after the first had put the file in place.
    void moduleChosenByTwoGroupsIsFetchedOnce()
    {
        CCafDialog dialog({{{"lens-a", "lens-b"}, {QFileInfo("/photos/7D_0001.CR2")}},
                           {{"lens-a"}, {QFileInfo("/photos/6D_0001.CR2")}}},
                          m_names, nullptr);
        // lens-a comes first in both id lists, so row 0 is the shared module whichever group each
        // list shows.
        row(dialog, 0, 0)->setChecked(true);
        row(dialog, 1, 0)->setChecked(true);
        button(dialog, "downloadButton")->click();
        QTRY_COMPARE(row(dialog, 0, 0)->state(), State::eDownloaded);
        QTRY_COMPARE(row(dialog, 1, 0)->state(), State::eDownloaded);
        buttons(dialog, true, false, true, false);
        // Both rows reached the downloaded state from this single request.
        QCOMPARE(m_server->requests().size(), 1);
    }

    // A row whose own download failed takes the module when another group's arrives.
    void failedRowTakesAModuleFetchedForAnotherGroup()
    {
        CCafDialog dialog({{{"lens-a", "lens-b"}, {QFileInfo("/photos/7D_0001.CR2")}},
                           {{"lens-a"}, {QFileInfo("/photos/6D_0001.CR2")}}},
                          m_names, nullptr);
        // The later list's row fails first; the earlier list's row then fetches the module.
        dialog.cafLists().at(0)->cafItems().last()->setChecked(true); // none of the above, for now
        row(dialog, 1, 0)->setChecked(true);
        // A queued reply answers one request; later requests get the default reply. The first
        // download therefore fails and the second succeeds.
        m_server->enqueue(HttpTestServer::Reply::code(503));
        button(dialog, "downloadButton")->click();
        QTRY_COMPARE(row(dialog, 1, 0)->state(), State::eNetworkFailure);
        row(dialog, 0, 0)->setChecked(true);
        // Both groups now have lens-a checked, one row failed and one not yet tried, and they must
        // share one request.
        button(dialog, "downloadButton")->click();
        QTRY_COMPARE(row(dialog, 0, 0)->state(), State::eDownloaded);
        QTRY_COMPARE(row(dialog, 1, 0)->state(), State::eDownloaded);
        // One request that failed and one that served both rows.
        QCOMPARE(m_server->requests().size(), 2);
        buttons(dialog, true, false, true, false);
    }

    void networkFailureThenRetry()
    {
        // The two queued errors answer the first two clicks in order, and the third click gets the
        // default reply. With a single group in the dialog, each click sends one request.
        m_server->enqueue(HttpTestServer::Reply::code(404));
        m_server->enqueue(HttpTestServer::Reply::code(503));
        CCafDialog dialog({{{"lens-a", "lens-b"}, m_groups.value({"lens-a", "lens-b"})}}, m_names, nullptr);
        CCafItem* a = row(dialog, 0, 0);
        button(dialog, "downloadButton")->click();
        QTRY_COMPARE(a->state(), State::eNetworkFailure);
        buttons(dialog, false, true, true, false);
        // Checking the other module and retrying downloads only that one.
        button(dialog, "downloadButton")->click();
        QTRY_COMPARE(a->state(), State::eNetworkFailure);
        // The state reads the same after both failures, so the count is what shows that the retry
        // was really sent.
        QCOMPARE(m_server->requests().size(), 2);
        row(dialog, 0, 1)->setChecked(true);
        button(dialog, "downloadButton")->click();
        QTRY_COMPARE(row(dialog, 0, 1)->state(), State::eDownloaded);
        // The failed row keeps its state, yet Save is enabled, because only the checked row of a
        // group matters.
        QCOMPARE(a->state(), State::eNetworkFailure);
        QCOMPARE(QString::fromUtf8(m_server->requests().last().path()), QString("/Modules/lens-b.caf"));
        buttons(dialog, true, false, true, false);
    }

    // A local module store without the file fails the request at once.
    void moduleMissingFromLocalStoreFails()
    {
        QTemporaryDir store;
        QVERIFY(QDir(store.path()).mkpath("Modules"));
        // Replaces the server address with a file URL; the dialog looks for modules in the
        // "Modules" folder beneath it, as it does on the server.
        ORVO_Lumetrav1::CSettings().setValue("CAF/ModuleDownloadHost",
                                             QUrl::fromLocalFile(store.path()).toString());
        CCafDialog dialog({{{"lens-c"}, {QFileInfo("/photos/6D_0001.DNG")}}}, m_names, nullptr);
        CCafItem* c = row(dialog, 0, 0);
        button(dialog, "downloadButton")->click();
        QTRY_COMPARE(c->state(), State::eNetworkFailure);
        buttons(dialog, false, true, true, false);
        // Once the store has it, Download Selection fetches it.
        QFile module(store.filePath("Modules/lens-c.caf"));
        QVERIFY(module.open(QIODevice::WriteOnly));
        module.write(QByteArray(2048, 'f'));
        // Closing flushes the bytes to disk before the dialog reads the file.
        module.close();
        button(dialog, "downloadButton")->click();
        QTRY_COMPARE(c->state(), State::eDownloaded);
        // The default HTTP reply has 4096 bytes, so a size of 2048 shows the file came from the
        // folder.
        QCOMPARE(QFileInfo(cafModuleFilePath("lens-c")).size(), qint64(2048));
        buttons(dialog, true, false, true, false);
    }

    void cancelDownloadNeverDeadlocks()
    {
        // Trickling: a reply that stalls early may never report progress (Qt reports it at most
        // every few tens of milliseconds, and only when data comes).
        HttpTestServer::Reply trickle = HttpTestServer::Reply::ok(QByteArray(2 * 1024 * 1024, 's'));
        // 2 MiB in 4 KiB chunks is 512 chunks; at one every 50 ms that is over 25 seconds, so the
        // transfer is still running when it is cancelled.
        trickle.chunkSize = 4096;
        trickle.chunkIntervalMs = 50;
        m_server->setDefaultReply(trickle);
        CCafDialog dialog(m_groups, m_names, nullptr);
        const int g2 = listOf(dialog, "lens-a");
        const int sixD = listOf(dialog, "lens-c");
        CCafItem* a = row(dialog, g2, 0);
        CCafItem* c = row(dialog, sixD, 0);
        c->setState(State::eNetworkFailure); // an earlier failure: the state to come back to

        // Both flags start with the failing value. A failed check inside the lambda returns from
        // the lambda only, so the checks after exec() must be able to tell that it stopped early.
        State afterCancel = State::eDownloading;
        bool escapeStored = true;
        QTimer::singleShot(0, &dialog, [&] {
            // However this ends, the dialog closes, so a failed check does not hang the run.
            const auto closeDialog = qScopeGuard([&dialog] {
                if (dialog.isVisible())
                    dialog.reject();
            });
            button(dialog, "downloadButton")->click();
            // One connection for each group. The polling runs the event loop, which lets the
            // transfers proceed from within this timer.
            QTRY_COMPARE(m_server->openConnections(), 2);
            QTRY_VERIFY(a->downloadedBytes() > 0);
            buttons(dialog, false, true, false, true);
            {
                // The braces limit the watchdog to the click: it is destroyed as soon as the call
                // returns and does not time the checks that follow.
                const Watchdog watchdog(LumTest::kWaitMs);
                button(dialog, "cancelDownloadButton")->click();
            }
            // Cancelling puts each row back to what it was before the download: this one to be
            // downloaded, the other to its earlier network failure.
            QCOMPARE(a->state(), State::eToBeDownloaded);
            afterCancel = c->state();
            QCOMPARE(dialog.downloadManager()->downloadCount(), 0);
            buttons(dialog, false, true, true, false);

            // Escape with downloads running cancels them and stores nothing.
            button(dialog, "downloadButton")->click();
            QTRY_COMPARE(m_server->openConnections(), 2);
            {
                const Watchdog watchdog(LumTest::kWaitMs);
                QTest::keyClick(&dialog, Qt::Key_Escape);
            }
            // Reached only if no check above returned early. Whether anything was stored is tested
            // at the end, through the decision storage.
            escapeStored = false;
        });
        QTimer::singleShot(0, &dialog, [&dialog] { dialog.show(); });
        const int result = dialog.exec();
        // The scope guard's reject() gives the same result as Escape, so this alone does not prove
        // that the lambda ran to its end.
        QCOMPARE(result, int(QDialog::Rejected));
        QCOMPARE(afterCancel, State::eNetworkFailure);
        QVERIFY(!escapeStored);
        QCOMPARE(a->state(), State::eToBeDownloaded);
        QCOMPARE(dialog.downloadManager()->downloadCount(), 0);
        // A cancelled transfer must leave nothing under the module's final name, or the module
        // would count as present next time.
        QVERIFY(!QFileInfo::exists(cafModuleFilePath("lens-a")));
        QVERIFY(CAFUserDecisionsStorage::instance().decision({"lens-a", "lens-b"}).isEmpty());
    }

    void unwritableDestinationWarns()
    {
        // A file where the modules folder should be: nothing can be written there, whatever our rights.
        const QString folder = modulesFolder();
        QVERIFY(QDir().rename(folder, folder + ".away"));
        const auto restore = qScopeGuard([folder] {
            QFile::remove(folder);
            QDir().rename(folder + ".away", folder);
        });
        QVERIFY(QFile(folder).open(QIODevice::WriteOnly));
        CCafDialog dialog({{{"lens-c"}, {QFileInfo("/photos/6D_0001.DNG")}}}, m_names, nullptr);
        QString warning;
        // The click below blocks in the message box's own event loop, so the box has to be read
        // and closed from a timer set beforehand.
        QTimer::singleShot(0, this, [&warning] {
            QTRY_VERIFY(qobject_cast<ORVO_Lumetrav1::CMessageBox*>(QApplication::activeModalWidget()));
            auto* box = QApplication::activeModalWidget();
            // Collects the text of all labels, so the test does not depend on which one holds the
            // message.
            for (const QLabel* label : box->findChildren<QLabel*>())
                warning += label->text();
            // Queued, so this lambda finishes before the box starts to close.
            QMetaObject::invokeMethod(box, "reject", Qt::QueuedConnection);
        });
        button(dialog, "downloadButton")->click();
        QVERIFY2(warning.contains("The download failed because the file cannot be written on disk."),
                 qPrintable(warning));
        QCOMPARE(row(dialog, 0, 0)->state(), State::eToBeDownloaded);
        QVERIFY(row(dialog, 0, 0)->downloadId().isEmpty());
        // The destination is tried before anything is sent, so the server sees no request.
        QVERIFY(m_server->requests().isEmpty());
    }

    void saveWhileUncheckedRowDownloads()
    {
        HttpTestServer::Reply stall = HttpTestServer::Reply::ok(QByteArray(100 * 1024, 's'));
        // The reply stops after 1 KiB of 100, so this download cannot finish by itself during the
        // test.
        stall.stallAfter = 1024;
        m_server->setDefaultReply(stall);
        QFile(cafModuleFilePath("lens-b")).open(QIODevice::WriteOnly);
        // On the heap, so the test can destroy the dialog at a chosen moment and look at the
        // server afterwards.
        auto* dialog =
            new CCafDialog({{{"lens-a", "lens-b"}, m_groups.value({"lens-a", "lens-b"})}}, m_names, nullptr);
        button(*dialog, "downloadButton")->click();
        QTRY_COMPARE(m_server->openConnections(), 1);
        row(*dialog, 0, 1)->setChecked(true);
        // Checking lens-b, whose file exists, makes Save available while lens-a is still loading,
        // and Cancel stays visible for that download.
        buttons(*dialog, true, true, false, true);
        button(*dialog, "saveButton")->click();
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QCOMPARE(dialog->checkedCafs().value({"lens-a", "lens-b"}), QString("lens-b"));
        delete dialog;
        // The download goes with the dialog.
        QTRY_COMPARE(m_server->openConnections(), 0);
        // The unfinished transfer must not leave a partial module behind.
        QVERIFY(!QFileInfo::exists(cafModuleFilePath("lens-a")));
    }
};

LUM_TEST_MAIN(tst_CafDialog)
#include "tst_CafDialog.moc"
