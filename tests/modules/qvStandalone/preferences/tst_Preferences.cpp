/*
 * Opens the preferences dialog on a settings manager, works its controls by object name, and then
 * reads back the settings store and the manager. A fake manager counts writes and can drop them,
 * which makes a failed save repeatable; two tests use the real one. A timer accepts and counts the
 * message boxes that appear, since a box would otherwise block the test that caused it. init()
 * renews the fake, the count and the stored device before each test and data row. The dialog
 * deletes itself on close, so the tests hold it in a QPointer.
 */
#include "modules/qvStandalone/commonUiControls/RoundedCombo.h"
#include "modules/qvStandalone/preferences/Preferences.h"
#include "modules/qvStandalone/settingsManager/SettingsManager.h"
#include "support/OpenedUrls.h"
#include "support/TestMain.h"

#include <UtilsDllLumetrav1/LanguageManager.h>
#include <UtilsDllLumetrav1/MessageBox.h>
#include <UtilsDllLumetrav1/Settings.h>
#include <UtilsDllLumetrav1/Singleton.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace {
/// A settings manager whose opt-in store can be made to drop writes.
class FakeSettingsManager : public ISettingsManager
{
public:
    // Only the opt-in methods below hold any state; the path methods give empty answers.
    QString getPicturesDir() override { return QString(); }
    QString getPicturesDestDir(bool) override { return QString(); }
    void setUploadDirectory(QString) override {}
    void setFolderHierarhy(int) override {}
    QString hierarchyExportPath(const QDate&) const override { return QString(); }
    bool isStatisticsSendingEnabled() override { return stored; }
    // A dropped write still counts as a write but leaves the stored value alone, so reading it
    // back shows the old choice, as with a store that failed.
    void setStatisticsSendingEnabled(bool enabled) override
    {
        ++writes;
        if (!dropWrites)
            stored = enabled;
    }
    bool stored = false;
    bool dropWrites = false;
    // Counts attempts, not successes, so 0 means that the dialog never tried to write.
    int writes = 0;
};

// Returns an invalid QVariant for a missing key, which the tests use to tell "never written" from
// any stored value.
QVariant setting(const QString& key)
{
    return ORVO_Lumetrav1::CSettings().value(key);
}
} // namespace

/// The preferences dialog: its lists, Save, Cancel, the failure box and the opt-in label.
class tst_Preferences : public QObject
{
    Q_OBJECT
private:
    // Shared with the dialogs built on it, and replaced by init() so that no opt-in state passes
    // from one test to the next.
    QSharedPointer<FakeSettingsManager> m_manager;
    // Message boxes closed since init(); 0 after a save means that no failure was reported.
    int m_boxes = 0;
    QTimer m_boxCloser;

    // Runs the dialog the way the main window does and presses Save in it;
    // the dialog is gone afterwards.
    static void saveInItsOwnLoop(QPointer<CPreferencesDlg> dialog)
    {
        // Queued before exec() and run once its event loop has started. With the dialog as
        // context, the call is dropped if the dialog is gone by then.
        QTimer::singleShot(0, dialog, [dialog] { child<QPushButton>(dialog, "pbSave")->click(); });
        dialog->exec();
        // QDialog::exec() deletes a dialog that is set to delete itself on close before it
        // returns, so no waiting is needed.
        QVERIFY(dialog.isNull());
    }

    // Finds a widget by type and object name and ends the whole run if there is none, so callers
    // can use the result without a null check.
    template <typename T> static T* child(QObject* dialog, const char* name)
    {
        T* widget = dialog->findChild<T*>(QLatin1String(name));
        if (!widget)
            qFatal("no %s", name);
        return widget;
    }

private slots:
    void initTestCase()
    {
        // The text checks compare English wording, and saveRoundTrip() expects English to be the
        // current language after a save.
        Singleton<ORVO_Lumetrav1::CLanguageManager>::instance()->loadLanguageForApp(QLocale::English);
        // Closes (and counts) every critical box the dialog shows.
        m_boxCloser.setInterval(10);
        // A message box runs its own event loop, in which this timer keeps firing, so the box is
        // accepted from within. The preferences dialog is modal too, but the cast fails for it and
        // leaves it open.
        connect(&m_boxCloser, &QTimer::timeout, this, [this] {
            if (auto* box = qobject_cast<ORVO_Lumetrav1::CMessageBox*>(QApplication::activeModalWidget())) {
                ++m_boxes;
                box->accept();
            }
        });
        m_boxCloser.start();
    }

    void init()
    {
        // Runs before each data row as well as each test. The device key is removed because the
        // tests read the real settings store, where an earlier save would still be found.
        m_manager.reset(new FakeSettingsManager);
        m_boxes = 0;
        ORVO_Lumetrav1::CSettings().remove(QStringLiteral("selectedDeviceId"));
    }

    void deviceList_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("selected");
        // Row 0 is the automatic choice and row 1 the processor. A stored value that matches no
        // entry falls back to row 0, and the match is case-sensitive, so "use cpu only" does not
        // find "Use CPU Only".
        QTest::newRow("nothing stored") << QVariant() << 0;
        QTest::newRow("processor only") << QVariant("Use CPU Only") << 1;
        QTest::newRow("device gone") << QVariant("PCI:0000:01:00.0") << 0;
        QTest::newRow("case differs") << QVariant("use cpu only") << 0;
    }

    void deviceList()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, selected);
        // The invalid QVariant of the first row means that no key is written at all.
        if (stored.isValid())
            ORVO_Lumetrav1::CSettings().setValue("selectedDeviceId", stored);
        QPointer<CPreferencesDlg> dialog = new CPreferencesDlg(m_manager, nullptr);
        auto* combo = child<RoundedCombo>(dialog, "noctisAccelerationComboBox");
        // No graphics devices here: exactly the two fixed choices, data untranslated.
        QCOMPARE(combo->count(), 2);
        // The item data is what gets stored, so it must stay the same in every language while the
        // visible text is translated.
        QCOMPARE(combo->itemData(0).toString(), QString("Auto selection"));
        QCOMPARE(combo->itemData(1).toString(), QString("Use CPU Only"));
        QCOMPARE(combo->itemData(1, Qt::ToolTipRole).toString(), combo->itemText(1));
        QCOMPARE(combo->currentIndex(), selected);
        // Opening the dialog writes nothing.
        QCOMPARE(setting("selectedDeviceId"), stored);
        // Never shown or closed, the dialog does not delete itself.
        delete dialog;
    }

    void texts()
    {
        QPointer<CPreferencesDlg> dialog = new CPreferencesDlg(m_manager, nullptr);
        QCOMPARE(child<QLabel>(dialog, "lbTop")->text(), QString("General"));
        const QString explanation = child<QLabel>(dialog, "noctisAccelerationDecriptionLabel")->text();
        QVERIFY(explanation.startsWith("Changing this setting requires Orvo Lumetra to be restarted.\n"));
        const QString optIn = child<QLabel>(dialog, "sendStatisticsLabel")->text();
        // A remaining %1 would mean that the link address was never filled in.
        QVERIFY(!optIn.contains("%1"));
        QVERIFY(optIn.startsWith("<html><head/><body><p>I agree to participate in the <a href=\""));
        QVERIFY(optIn.endsWith("\"><span style=\"text-decoration: underline; color:#000000;\">product "
                               "improvement program</span></a></p></body></html>"));
        // The opt-in row and its line are built but hidden.
        dialog->show();
        QVERIFY(!child<QWidget>(dialog, "sendStatistics")->isVisible());
        QVERIFY(!child<QWidget>(dialog, "line")->isVisible());
        QVERIFY(dialog->isModal());
        QCOMPARE(child<RoundedCombo>(dialog, "languageComboBox")->currentText(), QString("English"));
        delete dialog;
    }

    // Every wrapped text is shown whole when the dialog opens, however many
    // lines it wraps to.
    void wrappedTextsFit()
    {
        QPointer<CPreferencesDlg> dialog = new CPreferencesDlg(m_manager, nullptr);
        dialog->show();
        // The labels get their final widths when the dialog is laid out, and the height a wrapped
        // text needs depends on that width.
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        int wrapped = 0;
        for (QLabel* label : dialog->findChildren<QLabel*>()) {
            if (!label->wordWrap() || !label->isVisible())
                continue;
            ++wrapped;
            // heightForWidth() gives the height the text needs at its present width. A label 30
            // pixels high whose text wraps to 45 would be cut off, and the message reports both
            // numbers.
            QVERIFY2(label->height() >= label->heightForWidth(label->width()),
                     qPrintable(QStringLiteral("%1: %2 of %3 pixels")
                                    .arg(label->objectName())
                                    .arg(label->height())
                                    .arg(label->heightForWidth(label->width()))));
        }
        // Guards against a loop that skipped every label and so checked nothing.
        QVERIFY(wrapped > 0);
        delete dialog;
    }

    void saveRoundTrip_data()
    {
        QTest::addColumn<bool>("optIn");
        QTest::addColumn<int>("device");
        QTest::newRow("opt in, processor") << true << 1;
        QTest::newRow("opt out, automatic") << false << 0;
    }

    void saveRoundTrip()
    {
        QFETCH(bool, optIn);
        QFETCH(int, device);
        // The store starts with the opposite choice, so the test sees both that the dialog shows
        // the stored value and that saving changes it.
        m_manager->stored = !optIn;
        QPointer<CPreferencesDlg> dialog = new CPreferencesDlg(m_manager, nullptr);
        auto* check = child<QCheckBox>(dialog, "sendStatisticsCheckbox");
        QCOMPARE(check->isChecked(), !optIn);
        check->setChecked(optIn);
        child<RoundedCombo>(dialog, "noctisAccelerationComboBox")->setCurrentIndex(device);
        dialog->show();
        child<QPushButton>(dialog, "pbSave")->click();
        QCOMPARE(m_manager->stored, optIn);
        // The entry's untranslated data is stored, not its row number: row 1 gives "Use CPU Only"
        // and row 0 gives "Auto selection".
        QCOMPARE(setting("selectedDeviceId").toString(),
                 device ? QString("Use CPU Only") : QString("Auto selection"));
        // The language row was not touched, so saving must leave the language as it was.
        QCOMPARE(Singleton<ORVO_Lumetrav1::CLanguageManager>::instance()->currentLanguage(),
                 uint(QLocale::English));
        QCOMPARE(m_boxes, 0);
        QTRY_VERIFY(dialog.isNull()); // deletes itself on close

        // A second dialog shows what was saved.
        dialog = new CPreferencesDlg(m_manager, nullptr);
        QCOMPARE(child<QCheckBox>(dialog, "sendStatisticsCheckbox")->isChecked(), optIn);
        QCOMPARE(child<RoundedCombo>(dialog, "noctisAccelerationComboBox")->currentIndex(), device);
        delete dialog;
    }

    void realOptInStore()
    {
        // The application's settings manager stores "1" and "0" under "OrvoSendStat".
        QSharedPointer<ISettingsManager> manager(new CSettingsManager);
        // Both values are saved in turn, so whatever the store held before, at least one pass has
        // to change it.
        for (const bool optIn : {true, false}) {
            QPointer<CPreferencesDlg> dialog = new CPreferencesDlg(manager, nullptr);
            child<QCheckBox>(dialog, "sendStatisticsCheckbox")->setChecked(optIn);
            // Accepting directly does what is checked here without showing the dialog or pressing
            // its button.
            dialog->accept();
            QCOMPARE(setting("OrvoSendStat").toString(), optIn ? QString("1") : QString("0"));
            QCOMPARE(isStatisticsSendingEnabled(), optIn);
            delete dialog;
        }
        QCOMPARE(m_boxes, 0);
    }

    // A store whose file cannot be written (here a folder stands in its
    // place) keeps the choices in memory only: the read-back alone would
    // find them, so the user is told they were not saved.
    void storeThatCannotBeWrittenSaysSo()
    {
        const QString store = ORVO_Lumetrav1::CSettings::storeFilePath();
        // Pending changes are written out first, so the file set aside is complete.
        ORVO_Lumetrav1::CSettings().sync();
        const QString kept = store + QStringLiteral(".kept");
        // QFile::rename() does not overwrite, so a copy left by an interrupted run would make the
        // next step fail.
        QFile::remove(kept);
        QVERIFY(QFile::rename(store, kept));
        QVERIFY(QDir().mkdir(store));
        QSharedPointer<ISettingsManager> manager(new CSettingsManager);
        QPointer<CPreferencesDlg> dialog = new CPreferencesDlg(manager, nullptr);
        // The opposite of the current choice gives the save a real change to write.
        child<QCheckBox>(dialog, "sendStatisticsCheckbox")->setChecked(!isStatisticsSendingEnabled());
        saveInItsOwnLoop(dialog);
        // The count is kept and compared only after the store is back in place: a failing QCOMPARE
        // returns at once and would leave the folder there for the later tests.
        const int boxes = m_boxes;
        QVERIFY(QDir(store).removeRecursively());
        QVERIFY(QFile::rename(kept, store));
        QCOMPARE(boxes, 1);
    }

    void closingWithoutSaveWritesNothing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("cancel") << "pbCancel";
        QTest::newRow("close button") << "pbCloseDialog";
        // An empty name stands for the Escape key, which has no button to look up.
        QTest::newRow("escape") << "";
    }

    void closingWithoutSaveWritesNothing()
    {
        QFETCH(QString, how);
        QPointer<CPreferencesDlg> dialog = new CPreferencesDlg(m_manager, nullptr);
        // Both controls are moved away from their initial values, so a write on closing would show
        // up in the checks below.
        child<QCheckBox>(dialog, "sendStatisticsCheckbox")->setChecked(true);
        child<RoundedCombo>(dialog, "noctisAccelerationComboBox")->setCurrentIndex(1);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        if (how.isEmpty())
            QTest::keyClick(dialog, Qt::Key_Escape);
        else
            child<QPushButton>(dialog, how.toLatin1().constData())->click();
        QTRY_VERIFY(dialog.isNull());
        // The fake counts dropped and successful writes alike, so 0 rules out even an attempt; the
        // device key was removed by init() and must still be missing.
        QCOMPARE(m_manager->writes, 0);
        QVERIFY(!setting("selectedDeviceId").isValid());
    }

    void failedOptInStillStoresTheRestAndSaysSo()
    {
        // The opt-in is lost while the other settings can be stored. The save has to go on to the
        // device and report the failure in a single box.
        m_manager->dropWrites = true;
        QPointer<CPreferencesDlg> dialog = new CPreferencesDlg(m_manager, nullptr);
        child<QCheckBox>(dialog, "sendStatisticsCheckbox")->setChecked(true);
        child<RoundedCombo>(dialog, "noctisAccelerationComboBox")->setCurrentIndex(1);
        saveInItsOwnLoop(dialog);
        QCOMPARE(m_boxes, 1);
        QCOMPARE(setting("selectedDeviceId").toString(), QString("Use CPU Only"));
    }

    void failedLanguageChangeStillStoresTheDevice()
    {
        QPointer<CPreferencesDlg> dialog = new CPreferencesDlg(m_manager, nullptr);
        auto* languages = child<RoundedCombo>(dialog, "languageComboBox");
        languages->setCurrentIndex(-1); // no row: the language manager refuses
        child<RoundedCombo>(dialog, "noctisAccelerationComboBox")->setCurrentIndex(1);
        saveInItsOwnLoop(dialog);
        // One box again, and the device is stored although the language was refused: a failed part
        // does not stop the others.
        QCOMPARE(m_boxes, 1);
        QCOMPARE(setting("selectedDeviceId").toString(), QString("Use CPU Only"));
    }

    void optInLabel()
    {
        LumTest::OpenedUrls catcher({"https", "http"});
        const QList<QUrl>& opened = catcher.urls;

        QPointer<CPreferencesDlg> dialog = new CPreferencesDlg(m_manager, nullptr);
        auto* check = child<QCheckBox>(dialog, "sendStatisticsCheckbox");
        auto* label = child<QLabel>(dialog, "sendStatisticsLabel");
        // A left release on the label toggles the box; other buttons do not.
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        // The event is sent straight to the label, with no press before it, so the release alone
        // must do the toggling.
        QApplication::sendEvent(label, &release);
        QVERIFY(check->isChecked());
        QMouseEvent right(QEvent::MouseButtonRelease, QPointF(1, 1), Qt::RightButton, Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(label, &right);
        QVERIFY(check->isChecked());
        // A click on the link releases on the label too, then activates it:
        // the box ends as it was and the privacy page opens.
        QApplication::sendEvent(label, &release);
        // The release has cleared the box that the first one ticked; activating the link then
        // ticks it again, so a click on the link changes nothing overall.
        QVERIFY(!check->isChecked());
        // The address passed with the signal is not the one opened: the checks below expect the
        // privacy page whatever is given here.
        emit label->linkActivated(QStringLiteral("ignored"));
        QVERIFY(check->isChecked());
        QCOMPARE(opened.size(), 1);
        QVERIFY(opened.first().toString().contains("privacy"));
        delete dialog;
    }
};

LUM_TEST_MAIN(tst_Preferences)
#include "tst_Preferences.moc"
