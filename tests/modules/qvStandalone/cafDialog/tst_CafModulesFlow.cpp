/*
 * Takes real CRW and NEF files through the whole module choice, from grouping to the path stored
 * on each photo, with a local HTTP server as the download host. initTestCase fills one collection
 * that most later slots share. Qt Test runs the slots in declaration order, so the module files,
 * stored decision and dialog count left by one slot are the starting point of the next. run()
 * starts the flow and hands the modal dialog to a script, while the grouping slots call
 * collectCafGroups directly. Slots that need other photos build a collection of their own.
 */
#include "RiVurezaDizev/modules/caf/CAFModulesManager.h"
#include "RiVurezaDizev/modules/caf/CAFUserDecisionsStorage.h"
#include "modules/qvStandalone/cafDialog/CafListWidget.h"
#include "modules/qvStandalone/cafDialog/CafModulesFlow.h"
#include "modules/qvStandalone/fileModelView/core/FileItemAttributesProvider.h"
#include "modules/qvStandalone/fileModelView/models/FilesCollectionList.h"
#include "modules/qvStandalone/processManager/ProcessManagerUtils.h"

#include "support/DngFixture.h"
#include "support/HttpTestServer.h"
#include "support/TestData.h"
#include "support/TestMain.h"

#include <OrvoCorrectionEngine/Engine.h>
#include <UtilsDllLumetrav1/Settings.h>
#include <UtilsDllLumetrav1/Singleton.h>
#include <UtilsDllLumetrav1/StorageLocation.h>

#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <functional>

using LumTest::HttpTestServer;

namespace {
CAFModulesManager* manager()
{
    return Singleton<CAFModulesManager>::instance();
}
} // namespace

/// The whole flow over real camera files: grouping, the dialog, stored choices and the photos' module files.
class tst_CafModulesFlow : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // The settings point the download host at this server, so a click on the download button never
    // leaves the machine.
    HttpTestServer m_server;
    // Declared before the collection, which is built on its raw pointer: members are destroyed in
    // reverse order, so the collection goes first. The slots with their own collection borrow it
    // too.
    std::unique_ptr<CFileItemAttributesProvider> m_provider;
    std::unique_ptr<CFilesCollectionList> m_collection;
    // Module ids as matched for the G2 photos. m_g2Cids holds the database's cid for each one at
    // the same index, and that list is also the key of the G2 group.
    QStringList m_g2Ids;
    QStringList m_g2Cids;
    // Counts over the whole run and is never reset, so an expected value includes the dialogs of
    // the slots before. Adding, removing or moving a slot that shows a dialog shifts the numbers
    // in those after it.
    int m_dialogsShown = 0;

    static QString copyTo(const QTemporaryDir& dir, const QString& source, const QString& name)
    {
        const QString path = dir.filePath(name);
        QFile::copy(LumTest::testDataFile(source), path);
        return path;
    }

    QString copy(const QString& source, const QString& name) { return copyTo(m_dir, source, name); }

    // Looks the photo up by its full path in m_dir. The callers use the result at once without a
    // null check, so the name must be one of the three photos received in initTestCase.
    CFileItem* item(const QString& name) const
    {
        return m_collection->itemForFile(QFileInfo(m_dir.filePath(name)));
    }

    /// Runs the flow; `script` acts on the dialog when one is shown. The
    /// timer goes with the call: a flow that shows no dialog must not leave
    /// its script to act on the next test's.
    CCafDialog::CafModuleUsingState run(bool again, std::function<void(CCafDialog&)> script)
    {
        // The flow blocks inside the dialog's own event loop, so the script has to be queued
        // before the call. A zero timer fires as soon as an event loop runs.
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(0);
        connect(&timer, &QTimer::timeout, this, [this, script] {
            auto* dialog = qobject_cast<CCafDialog*>(QApplication::activeModalWidget());
            // With no module dialog on top the script is skipped and the counter stays as it was,
            // which is how a slot can tell that nothing was asked.
            if (!dialog)
                return;
            ++m_dialogsShown;
            // A failed QCOMPARE or QVERIFY leaves the script early with the dialog still open.
            // Without this guard the modal loop would go on and the test would hang instead of
            // failing. A script that has closed the dialog itself is not affected.
            const auto close = qScopeGuard([dialog] {
                if (dialog->isVisible())
                    dialog->reject();
            });
            script(*dialog);
        });
        // With `again` false a group whose choice is stored and whose file exists brings up no
        // dialog; with true it is shown all the same.
        return manageCafModules(nullptr, m_collection.get(), again);
    }

private slots:
    void initTestCase()
    {
        LUM_REQUIRE_TESTDATA();
        QVERIFY(m_dir.isValid());
        QVERIFY(Orvo::Engine::Initialize(Orvo::Engine::Configuration()));
        QVERIFY(CAFModulesManager::init());
        QVERIFY(m_server.start());
        ORVO_Lumetrav1::CSettings().setValue("CAF/ModuleDownloadHost", m_server.url().toString());

        m_provider = std::make_unique<CFileItemAttributesProvider>(nullptr);
        m_collection = std::make_unique<CFilesCollectionList>(m_provider.get());
        // Two copies of one photo need the same modules, so they must end up in one group of two.
        // The D1 photo needs none and serves as the counterexample throughout.
        for (const char* name : {"G2_A.CRW", "G2_B.CRW"})
            QVERIFY(m_collection->receive(QFileInfo(copy("raw/Canon_PowerShot_G2_CRW_0304.CRW", name))));
        QVERIFY(m_collection->receive(QFileInfo(copy("raw/RAW_NIKON_D1.NEF", "D1.NEF"))));
        // Received files are pending at first. Only after the lock and the merge can count() and
        // item() be expected to see them.
        QVERIFY(m_collection->tryLockPending() >= 0);
        m_collection->mergePending();
        QCOMPARE(m_collection->count(), 3);

        m_g2Ids = item("G2_A.CRW")->attribute(faRequiredModules).toStringList();
        QCOMPARE(m_g2Ids.size(), 2);
        for (const QString& id : m_g2Ids)
            m_g2Cids << manager()->getModuleInfo(id).cid;
        // Downloads get the file the database describes.
        QFile module(ORVO_Lumetrav1::CStorageLocation::installedModuleStorePath() +
                     QStringLiteral("/Modules/") + m_g2Cids.first() + QStringLiteral(".caf"));
        // The bytes go into the server's reply before the loop below removes the module files, so
        // downloads do not depend on what is left on disk.
        QVERIFY(module.open(QIODevice::ReadOnly));
        // The same bytes answer a request for either module, and they match the checksum of the
        // first one only. A test that checks for an up-to-date file has to download the first
        // module.
        m_server.setDefaultReply(HttpTestServer::Reply::ok(module.readAll()));
        QVERIFY(item("D1.NEF")->attribute(faRequiredModules).toStringList().isEmpty());
        // Start with no module file: the shipped ones would hide the downloads.
        for (const QString& cid : m_g2Cids) {
            // Write permission comes first because Windows refuses to delete a read-only file. The
            // results are not checked, since a file that was never there is just as good.
            QFile::setPermissions(cafModuleFilePath(cid), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            QFile::remove(cafModuleFilePath(cid));
        }
    }

    // The two G2 photos have equal id lists, so they share one key made of both cids, and D1 with
    // its empty list forms no group. The slot then edits the ids of the shared photos to see which
    // changes leave that key alone.
    void grouping()
    {
        CafGroupNames names;
        const CafGroups groups = collectCafGroups(m_collection.get(), names);
        QCOMPARE(groups.size(), 1);
        QCOMPARE(groups.constBegin().key(), m_g2Cids);
        QCOMPARE(groups.constBegin().value().size(), 2);
        QCOMPARE(names.value(m_g2Cids).value(m_g2Cids.first()), QString("Canon PowerShot G2 + fixed lens"));

        // An id the database does not know drops out of the key; a photo with only such ids is in no group.
        item("G2_B.CRW")
            ->setAttribute(faRequiredModules, QStringList{"unknown-id", m_g2Ids.at(0), m_g2Ids.at(1)}, false);
        item("D1.NEF")->setAttribute(faRequiredModules, QStringList{"unknown-id"}, false);
        // The map is filled by the call, so entries from the first grouping have to go or they
        // could satisfy the checks below.
        names.clear();
        const CafGroups withUnknown = collectCafGroups(m_collection.get(), names);
        QCOMPARE(withUnknown.keys(), QList<QStringList>{m_g2Cids});
        QCOMPARE(withUnknown.constBegin().value().size(), 2);
        // The unknown id must not leave a name behind under an empty cid either.
        QVERIFY(!names.value(m_g2Cids).contains(QString()));
        // Variants of one body match the same module: it is offered once.
        const QString variant = QStringLiteral("canon-eos-6d_") + m_g2Cids.at(0);
        // Confirms the premise: a different id that leads to the same cid. The ids (first,
        // variant, second) then give the cids (a, a, b), and the key must still be (a, b), or G2_B
        // would split off into a group of its own.
        QCOMPARE(manager()->getModuleInfo(variant).cid, m_g2Cids.at(0));
        item("G2_B.CRW")
            ->setAttribute(faRequiredModules, QStringList{m_g2Ids.at(0), variant, m_g2Ids.at(1)}, false);
        names.clear();
        const CafGroups withVariant = collectCafGroups(m_collection.get(), names);
        QCOMPARE(withVariant.keys(), QList<QStringList>{m_g2Cids});
        QCOMPARE(withVariant.constBegin().value().size(), 2);
        // Puts the matched ids back, because the slots that run the dialog expect one G2 group of
        // two photos and none for D1.
        item("G2_B.CRW")->setAttribute(faRequiredModules, m_g2Ids, false);
        item("D1.NEF")->setAttribute(faRequiredModules, QStringList{}, false);
    }

    // Works on a separate collection, so the shared one keeps its three photos for the slots that
    // follow.
    void processedOutputsAreNotGrouped()
    {
        // A photo whose DNG output from an earlier session lies in the output folder beside it.
        QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("outputs/Orvo")));
        const QString photo = copy("raw/Canon_PowerShot_G2_CRW_0304.CRW", "outputs/G2_C.CRW");
        const QString dng = m_dir.filePath(QStringLiteral("outputs/Orvo/G2_C.dng"));
        QVERIFY(LumTest::writeLinearDng(dng, 32, 32, "Canon", "Canon PowerShot G2"));
        CFilesCollectionList collection(m_provider.get());
        QVERIFY(collection.receive(QFileInfo(photo)));
        QVERIFY(collection.tryLockPending() >= 0);
        collection.mergePending();
        // One file was received but two items come out: the photo and the DNG found in its output
        // folder.
        QCOMPARE(collection.count(), 2);
        const CFileItem* output = collection.itemForFile(QFileInfo(dng));
        QVERIFY(output);
        QCOMPARE(output->kind, int(ProcessedOutputItem));
        // The output carries the camera's metadata, so it matches the photo's modules.
        QCOMPARE(output->attribute(faRequiredModules).toStringList(), m_g2Ids);

        CafGroupNames names;
        const CafGroups groups = collectCafGroups(&collection, names);
        QCOMPARE(groups.keys(), QList<QStringList>{m_g2Cids});
        QStringList grouped;
        for (const QFileInfo& file : groups.constBegin().value())
            grouped << file.absoluteFilePath();
        // Photo and output have the same ids and would share a key, so the key proves nothing
        // here. Only the list of files shows that the output was left out.
        QCOMPARE(grouped, QStringList{QFileInfo(photo).absoluteFilePath()});
    }

    // The three columns run in parallel: file i is treated as taken with body i and gets id list
    // i.
    void sharedModuleNamedForEachGroupsBody_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("bodies");
        QTest::addColumn<QList<QStringList>>("ids");
        // One module serves every body of its mount; the database names it after the body it was matched for.
        const QString ef = QStringLiteral("canon-ef-24-105mm-f-4l-is-usm-canon-ef");
        QTest::newRow("full frame and APS-C bodies, one lens")
            << QStringList{"6D_0001.CRW", "7D_0001.CRW"} << QStringList{"Canon EOS 6D", "Canon EOS 7D"}
            << QList<QStringList>{{"canon-eos-6d_" + ef},
                                  {"canon-eos-7d_" + ef, "canon-eos-7d_" + ef + "-2"}};
        const QStringList g2Lenses{"fixed-lens-canong2", "fixed-lens-with-geobartic-0.5x-converter-canong2"};
        QList<QStringList> compacts;
        // Each body gets both lenses, for example "canon-powershot-g2_fixed-lens-canong2". The G2
        // prefix appears twice because the row has two G2 files, and the order must match the file
        // names below.
        for (const QString body : {"canon-powershot-g2_", "canon-powershot-g2_", "casio-qv-4000_"})
            compacts << QStringList{body + g2Lenses.at(0), body + g2Lenses.at(1)};
        QTest::newRow("two compacts on one mount")
            << QStringList{"G2_0001.CRW", "G2_0002.CRW", "QV4000_0001.CRW"}
            << QStringList{"Canon PowerShot G2", "Canon PowerShot G2", "Casio QV-4000"} << compacts;
    }

    // Every file is a copy of the same G2 photo, and only the ids set by hand make it count as
    // another body. The names offered in each group must then begin with the body of that group's
    // first photo, even when another group uses the same module.
    void sharedModuleNamedForEachGroupsBody()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, bodies);
        QFETCH(QList<QStringList>, ids);
        QTemporaryDir dir;
        CFilesCollectionList collection(m_provider.get());
        for (const QString& file : files)
            QVERIFY(collection.receive(QFileInfo(copyTo(dir, "raw/Canon_PowerShot_G2_CRW_0304.CRW", file))));
        QVERIFY(collection.tryLockPending() >= 0);
        collection.mergePending();
        QHash<QString, QString> bodyOf;
        for (int i = 0; i < files.size(); ++i) {
            // An id the database does not know would drop out of the key unnoticed, and the row
            // would test less than it says.
            for (const QString& id : ids.at(i))
                QVERIFY2(!manager()->getModuleInfo(id).cid.isEmpty(), qPrintable(id));
            collection.itemForFile(QFileInfo(dir.filePath(files.at(i))))
                ->setAttribute(faRequiredModules, ids.at(i), false);
            bodyOf.insert(files.at(i), bodies.at(i));
        }

        CafGroupNames names;
        const CafGroups groups = collectCafGroups(&collection, names);
        // The dialog is only built, never run, so its lists can be read without a script.
        CCafDialog dialog(groups, names, nullptr);
        for (const CafListWidget* list : dialog.cafLists()) {
            // The group's header names its first photo; its modules are named for that photo's camera.
            const QString body = bodyOf.value(groups.value(list->groupKey()).first().fileName());
            // The rows start with the modules, one for each cid in the key, and the "none" row
            // comes after them. The cut removes that last row, which has no camera in its name.
            const QList<CCafItem*> rows = list->cafItems().mid(0, list->groupKey().size());
            QCOMPARE(rows.size(), list->groupKey().size());
            for (const CCafItem* row : rows)
                QVERIFY2(row->name().startsWith(body + " + "), qPrintable(row->name() + " for " + body));
        }
    }

    // Starts with no stored decision and no module file, so an automatic run has to ask. The file
    // and the decision saved here are what the next slots build on.
    void firstScanDownloadAndSave()
    {
        const auto state = run(false, [](CCafDialog& dialog) {
            QCOMPARE(dialog.cafLists().size(), 1);
            CafListWidget* list = dialog.cafLists().first();
            // Two modules and the "none of the above" row.
            QCOMPARE(list->cafItems().size(), 3);
            QCOMPARE(list->cafItems().at(0)->state(), CCafItem::eToBeDownloaded);
            dialog.findChild<QPushButton*>("downloadButton")->click();
            // Keeps the event loop turning until the download has arrived. Saving must wait for
            // it, because the module file is checked right after the dialog closes.
            QTRY_COMPARE(list->cafItems().at(0)->state(), CCafItem::eDownloaded);
            dialog.findChild<QPushButton*>("saveButton")->click();
        });
        QCOMPARE(m_dialogsShown, 1);
        QCOMPARE(state, CCafDialog::eAllChoicesApplied);
        // Database updates wait for the dialog only, not for the rest of the session.
        QVERIFY(!manager()->isCafDbReloadingBlocked());
        const QString module = cafModuleFilePath(m_g2Cids.first());
        QVERIFY(QFileInfo::exists(module));
        // The field tells three cases apart: no value before any choice, an empty string after
        // "none of the above", and otherwise a path. The fallback text "unset" keeps the first two
        // from looking equal.
        QCOMPARE(item("G2_A.CRW")->cafModuleFile.value_or("unset"), module);
        QCOMPARE(item("G2_B.CRW")->cafModuleFile.value_or("unset"), module);
        QVERIFY(!item("D1.NEF")->cafModuleFile.has_value());

        // Processing sends the module with the photo.
        const CAbstractFileItemPtr pointer = m_collection->itemPtrAt(m_collection->indexOf(item("G2_A.CRW")));
        QCOMPARE(prepareProcessingRequest(pointer, 1, 90, 3, m_dir.path()).moduleFile, module);
    }

    void decisionSurvivesRestartAndRescan()
    {
        // A new run reads the stored file.
        CAFUserDecisionsStorage reread(ORVO_Lumetrav1::CStorageLocation::CAFUserDecisionsStorageFilePath());
        QCOMPARE(reread.decision(m_g2Cids), m_g2Cids.first());
        // An empty cid in the key is ignored when a decision is looked up.
        QCOMPARE(reread.decision(QStringList{QString(), m_g2Cids.at(0), m_g2Cids.at(1)}), m_g2Cids.first());

        // Clears the value set by the previous slot, so the path found after the run can only come
        // from the stored decision.
        item("G2_A.CRW")->cafModuleFile.reset();
        const auto state = run(false, [](CCafDialog&) {});
        QCOMPARE(m_dialogsShown, 1); // nothing to ask
        QCOMPARE(state, CCafDialog::eAllChoicesApplied);
        QCOMPARE(item("G2_A.CRW")->cafModuleFile.value_or("unset"), cafModuleFilePath(m_g2Cids.first()));
    }

    void buttonShowsAllGroupsAndCancelKeepsChoice()
    {
        // Stays false if no dialog came up or a check in the script failed, so the slot cannot
        // pass without having looked at the list.
        bool checked = false;
        const auto state = run(true, [&checked](CCafDialog& dialog) {
            QCOMPARE(dialog.cafLists().first()->checkedCaf()->cid(),
                     dialog.cafLists().first()->groupKey().first());
            QVERIFY(dialog.cafLists().first()->checkedCaf()->isCurrentlyUsed());
            checked = true;
            QTest::keyClick(&dialog, Qt::Key_Escape);
        });
        QVERIFY(checked);
        QCOMPARE(m_dialogsShown, 2);
        QCOMPARE(state, CCafDialog::eAllChoicesApplied);
    }

    // The decision is still stored, but its file is missing, so even an automatic run shows the
    // group. The file stays deleted afterwards, which is why the next slot gets its dialog without
    // asking for one.
    void deletedModuleShowsGroupAgain()
    {
        QVERIFY(QFile::remove(cafModuleFilePath(m_g2Cids.first())));
        const auto state = run(false, [](CCafDialog& dialog) { dialog.reject(); });
        QCOMPARE(m_dialogsShown, 3);
        // A stored choice whose file is gone still counts as a choice; the photos keep its path.
        QCOMPARE(state, CCafDialog::eAllChoicesApplied);
        QCOMPARE(item("G2_A.CRW")->cafModuleFile.value_or("unset"), cafModuleFilePath(m_g2Cids.first()));
    }

    void noneOfTheAbove()
    {
        const auto state = run(false, [](CCafDialog& dialog) {
            CafListWidget* list = dialog.cafLists().first();
            // The last row is "none of the above". It needs no download, so saving works straight
            // away.
            list->cafItems().last()->setChecked(true);
            dialog.findChild<QPushButton*>("saveButton")->click();
        });
        QCOMPARE(m_dialogsShown, 4);
        QCOMPARE(state, CCafDialog::eNotAllChoicesApplied);
        QCOMPARE(item("G2_A.CRW")->cafModuleFile.value_or("unset"), QString());
        // A missing entry would read as 0, so -1 proves that the refusal itself was stored.
        QCOMPARE(CAFUserDecisionsStorage::instance().decisions().value(m_g2Cids), -1);

        // The next automatic run asks again, with the first module preselected.
        QString preselected;
        run(false, [&preselected](CCafDialog& dialog) {
            preselected = dialog.cafLists().first()->checkedCaf()->cid();
            dialog.reject();
        });
        QCOMPARE(m_dialogsShown, 5);
        QCOMPARE(preselected, m_g2Cids.first());
    }

    void outOfDateModuleIsDownloadedAgain_data()
    {
        QTest::addColumn<bool>("folder");
        // A module file that no longer matches the database's checksum: an older release.
        QTest::newRow("an older release") << false;
        // An empty folder in the module's place, which the download takes away.
        QTest::newRow("an empty folder") << true;
    }

    void outOfDateModuleIsDownloadedAgain()
    {
        QFETCH(bool, folder);
        const QString path = cafModuleFilePath(m_g2Cids.first());
        // Clears what the row before left: after the first row a downloaded file lies here, and no
        // folder could be made under its name.
        QFile::remove(path);
        if (folder) {
            QVERIFY(QDir().mkpath(path));
        } else {
            QFile stale(path);
            QVERIFY(stale.open(QIODevice::WriteOnly));
            stale.write("<!-- older module -->");
        }
        // Both the stale text and the folder must count as out of date, or the dialog would have
        // nothing to download.
        QVERIFY(manager()->isProfileOutOfDate(m_g2Cids.first()));
        // Starts with a state the test does not expect, so the comparison after the run fails if
        // the script never got that far.
        CCafItem::ModuleState before = CCafItem::eDownloaded;
        run(true, [&before](CCafDialog& dialog) {
            CCafItem* first = dialog.cafLists().first()->cafItems().first();
            before = first->state();
            // An outdated module cannot be saved; the button has to wait for the new download.
            QVERIFY(!dialog.findChild<QPushButton*>("saveButton")->isEnabled());
            dialog.findChild<QPushButton*>("downloadButton")->click();
            QTRY_COMPARE(first->state(), CCafItem::eDownloaded);
            dialog.findChild<QPushButton*>("saveButton")->click();
        });
        QCOMPARE(before, CCafItem::eOutOfDate);
        QVERIFY(!manager()->isProfileOutOfDate(m_g2Cids.first()));
        // For the folder row this shows that the folder has given way to a real file, as a path
        // that merely exists would not.
        QVERIFY(QFileInfo(path).isFile());
        QCOMPARE(item("G2_A.CRW")->cafModuleFile.value_or("unset"), path);
    }
};

LUM_TEST_MAIN(tst_CafModulesFlow)
#include "tst_CafModulesFlow.moc"
