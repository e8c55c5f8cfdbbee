// The processing-options dialog and the remove-photos dialog.
#include "modules/qvStandalone/mainWindow/Dialogs/ImportConfig/ImportConfig.h"
#include "modules/qvStandalone/mainWindow/Dialogs/RemovePhotosDialog.h"

#include "modules/qvStandalone/estimations/ProcessingEstimationManager.h"
#include "modules/qvStandalone/settingsManager/SettingsManager.h"

#include "support/TestMain.h"
#include "support/WidgetShot.h"

#include <UtilsDllLumetrav1/DelayedCall.h>
#include <UtilsDllLumetrav1/NativeDialogs.h>
#include <UtilsDllLumetrav1/OutputPath.h>
#include <UtilsDllLumetrav1/Settings.h>
#include <UtilsDllLumetrav1/Singleton.h>

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>

#include <unistd.h>

using ORVO_Lumetrav1::CSettings;

namespace {
/// Makes the process's real user "nobody" while it lives, when it runs as
/// root: access checks then weigh that user's rights, as for any other user.
struct RealUserNobody
{
    // Passing -1 leaves the effective and saved user ids as they are, so the process keeps root's
    // effective id and can switch back later. Without root, or if the call fails, `switched` is
    // false and nothing has to be undone.
    RealUserNobody() : switched(::geteuid() == 0 && ::setresuid(65534, uid_t(-1), uid_t(-1)) == 0) {}
    ~RealUserNobody()
    {
        // Works because the constructor left the effective id at 0. A failure aborts the whole
        // run, since the remaining tests would otherwise go on under the wrong real user.
        if (switched && ::setresuid(0, uid_t(-1), uid_t(-1)) != 0)
            qFatal("could not become root again");
    }
    // Fixed at construction, so the destructor undoes the switch just when it took place.
    const bool switched;
};

// Answers folder requests from a field instead of a window, so a click on Browse returns at once
// and a test decides what the user "chose".
class ScriptedDialogs : public ORVO_Lumetrav1::CNativeDialogs
{
public:
    // An empty string plays the cancelled choice. init() empties it, so a test that needs a folder
    // sets it first.
    QString folder;
    QString getExistingDirectory(QWidget*, const QString&, const QString&, QFileDialog::Options) override
    {
        return folder;
    }
};

// The name must be the one the dialog uses, and T the widget's class or a base of it; otherwise
// the cast gives null. Most callers use the result unchecked.
template <typename T> T* part(const CImportConfig& dialog, const char* name)
{
    return qobject_cast<T*>(dialog.part(QLatin1String(name)));
}

// Makes a new manager for each dialog, owned by the returned pointer, so no two dialogs here share
// one.
QSharedPointer<ISettingsManager> settingsManager()
{
    return QSharedPointer<ISettingsManager>(new CSettingsManager);
}
} // namespace

// Most tests build a dialog from a photo count, a megapixel total, a mode and a format, then drive
// its parts by name. In the plain numbers used below, modes are 0 HQ, 1 Stilla and 2 Noctis;
// formats are 0 JPEG and 3 DNG. The stored settings, the output path and m_dialogs are shared by
// the tests, which is why init() resets them.
class tst_ImportConfig : public QObject
{
    Q_OBJECT

    ScriptedDialogs m_dialogs;

private slots:
    // Hands over the address of a member, which lives as long as the test object and so outlasts
    // every dialog the tests open.
    void initTestCase() { ORVO_Lumetrav1::CNativeDialogs::setInstance(&m_dialogs); }
    // Takes the pointer back before m_dialogs is destroyed along with the test object.
    void cleanupTestCase() { ORVO_Lumetrav1::CNativeDialogs::setInstance(nullptr); }

    // Qt Test runs this before each test function and each data row, so what one row stores cannot
    // reach the next.
    void init()
    {
        // The keys are removed rather than set to a default: firstRunDefaults() needs them absent,
        // and unusableCustomFolderIsCaught() takes a missing "ImportOption" as proof that nothing
        // was stored.
        for (const char* key : {"ProcessingOptionDefault", "RawToJpegProcessingDefault",
                                "JpegQualitySavedValue", "ImportOption"})
            CSettings().remove(QLatin1String(key));
        OutputPath::setCustomDestinationFolder(QString());
        OutputPath::setUseCustomDestinationFolder(false);
        m_dialogs.folder.clear();
    }

    // With no stored keys the dialog must open on Noctis, DNG and quality 90.
    void firstRunDefaults()
    {
        QCOMPARE(CImportConfig::defaultProcessingOption(), 2);
        QCOMPARE(CImportConfig::defaultOutputFileFormat(), Orvo::kFileFormatDNG);
        CImportConfig dialog(settingsManager(), 12, 240.0,
                             ProcessingOptions(CImportConfig::defaultProcessingOption()),
                             CImportConfig::defaultOutputFileFormat(), nullptr);
        QVERIFY(part<QPushButton>(dialog, "rawNoctisButton")->isChecked());
        QVERIFY(!part<QPushButton>(dialog, "rawHQButton")->isChecked());
        QVERIFY(part<QPushButton>(dialog, "btnDNG")->isChecked());
        // isHidden() reads the part's own state. isVisible() would be false for every part here,
        // because the dialog itself is not shown.
        QVERIFY(part<QWidget>(dialog, "imageQualityWidget")->isHidden());
        QCOMPARE(part<QSlider>(dialog, "jpegQualitySlider")->value(), 90);
        QCOMPARE(part<QSpinBox>(dialog, "jpegQualitySpinBox")->value(), 90);
        // The expected text comes from the same estimation functions the program has, so this
        // checks which megapixels, mode and format the dialog uses, not how good the estimate is.
        QCOMPARE(part<QLabel>(dialog, "lbTimeValue")->text(),
                 CProcessingEstimationManager::durationText(
                     qRound64(CProcessingEstimationManager::estimateSeconds(240.0, 2, 3))));
        QVERIFY(part<QLabel>(dialog, "lbImport")->text().contains("photos"));
        QCOMPARE(part<QPushButton>(dialog, "okPushButton")->text(), QStringLiteral("Process"));
        QCOMPARE(dialog.processingOption(), 2);
        QCOMPARE(dialog.outputFileFormat(), 3);
    }

    // The stored columns are QVariants so that an empty one can mean "key absent"; the others hold
    // the value expected after fallback or clamping.
    void storedDefaults_data()
    {
        QTest::addColumn<QVariant>("storedMode");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QVariant>("storedJpeg");
        QTest::addColumn<int>("format");
        QTest::addColumn<QVariant>("storedQuality");
        QTest::addColumn<int>("quality");
        QTest::newRow("HQ, JPEG, 75") << QVariant(0) << 0 << QVariant(true) << 0 << QVariant(75) << 75;
        QTest::newRow("Stilla, DNG") << QVariant(1) << 1 << QVariant(false) << 3 << QVariant() << 90;
        // Mode 7 lies outside 0 to 2 and becomes 2, the absent format becomes DNG (3), and quality
        // 5 is raised to the lower bound of 10.
        QTest::newRow("unknown mode falls back") << QVariant(7) << 2 << QVariant() << 3 << QVariant(5) << 10;
        // A negative mode falls back to 2 as well, and quality 400 is cut to the upper bound of
        // 100.
        QTest::newRow("negative mode, quality above range")
            << QVariant(-1) << 2 << QVariant(true) << 0 << QVariant(400) << 100;
    }

    void storedDefaults()
    {
        QFETCH(QVariant, storedMode);
        QFETCH(int, mode);
        QFETCH(QVariant, storedJpeg);
        QFETCH(int, format);
        QFETCH(QVariant, storedQuality);
        QFETCH(int, quality);
        // An invalid variant is skipped, not written, so that the key stays absent as on a first
        // run.
        if (storedMode.isValid())
            CSettings().setValue("ProcessingOptionDefault", storedMode);
        if (storedJpeg.isValid())
            CSettings().setValue("RawToJpegProcessingDefault", storedJpeg);
        if (storedQuality.isValid())
            CSettings().setValue("JpegQualitySavedValue", storedQuality);
        // The static defaults are checked before the dialog is built from them, so a failure shows
        // whether reading the settings or opening the dialog went wrong. Quality is no constructor
        // argument and can only be checked through the dialog.
        QCOMPARE(CImportConfig::defaultProcessingOption(), mode);
        QCOMPARE(int(CImportConfig::defaultOutputFileFormat()), format);
        CImportConfig dialog(settingsManager(), 3, 60.0,
                             ProcessingOptions(CImportConfig::defaultProcessingOption()),
                             CImportConfig::defaultOutputFileFormat(), nullptr);
        QCOMPARE(dialog.processingOption(), mode);
        QCOMPARE(dialog.outputFileFormat(), format);
        QCOMPARE(dialog.jpegQuality(), quality);
        // The quality row belongs to JPEG alone, so each other format must hide it.
        QCOMPARE(part<QWidget>(dialog, "imageQualityWidget")->isHidden(), format != 0);
    }

    void modeButtonsAreExclusive()
    {
        CImportConfig dialog(settingsManager(), 12, 240.0, HQ, Orvo::kFileFormatDNG, nullptr);
        auto* hq = part<QPushButton>(dialog, "rawHQButton");
        auto* stilla = part<QPushButton>(dialog, "rawStillaButton");
        auto* noctis = part<QPushButton>(dialog, "rawNoctisButton");
        QCOMPARE(dialog.processingOption(), 0);
        stilla->click();
        QVERIFY(stilla->isChecked() && !hq->isChecked() && !noctis->isChecked());
        QCOMPARE(dialog.processingOption(), 1);
        stilla->click(); // clicking the checked one keeps it
        QVERIFY(stilla->isChecked());
        noctis->click();
        QVERIFY(noctis->isChecked() && !stilla->isChecked() && !hq->isChecked());
        // The dialog opened with HQ, so this text is right only if the click on Noctis made a new
        // estimate with mode 2.
        QCOMPARE(part<QLabel>(dialog, "lbTimeValue")->text(),
                 CProcessingEstimationManager::durationText(
                     qRound64(CProcessingEstimationManager::estimateSeconds(240.0, 2, 3))));
    }

    // The dialog's width is fixed: a desktop font of 18 points must not cut
    // off the destination choices.
    void largeDesktopFontFits()
    {
        const QFont before = QApplication::font();
        // The font belongs to the whole application. The guard puts it back even when a failing
        // QVERIFY returns early, so later tests keep their usual sizes.
        const auto restore = qScopeGuard([&] { QApplication::setFont(before); });
        QFont large = before;
        // 18 points at 96 dots per inch are 18 * 96 / 72 = 24 pixels. A pixel size gives the same
        // text on any screen resolution.
        large.setPixelSize(24);
        QApplication::setFont(large);
        CImportConfig dialog(settingsManager(), 12, 240.0, Stilla, Orvo::kFileFormatJPEG, nullptr);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Finding the buttons by type also covers choices added later. The check for an empty list
        // keeps the loop below from passing without having looked at anything.
        const QList<QRadioButton*> choices = dialog.findChildren<QRadioButton*>();
        QVERIFY(!choices.isEmpty());
        // The size hint is the width the button needs for its indicator and text in the large
        // font; anything narrower would cut the label.
        for (const QRadioButton* choice : choices)
            QVERIFY2(choice->width() >= choice->sizeHint().width(), qPrintable(choice->text()));
    }

    // Compares pixels of the drawn buttons, since a button may be checked and still look no
    // different from its neighbours.
    void checkedChoiceIsVisible()
    {
        CImportConfig dialog(settingsManager(), 12, 240.0, Stilla, Orvo::kFileFormatJPEG, nullptr);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The keyboard starts on "Process", not on one of the choices.
        QCOMPARE(dialog.focusWidget(), part<QWidget>(dialog, "okPushButton"));
        // The colour of the button's face beside its text, away from border and label.
        const auto face = [&dialog](const char* name) {
            auto* button = part<QPushButton>(dialog, name);
            const QImage image = button->grab().toImage();
            return image.pixelColor(4, image.height() / 2);
        };
        // Adds up the differences of the three channels, at most 3 * 255 = 765. Two greys 30 steps
        // apart give exactly 90 and still count as alike; 31 steps give 93 and count as different.
        const auto differs = [](const QColor& a, const QColor& b) {
            return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue()) > 90;
        };
        // Taken while Stilla is checked and kept as a plain value, so it remains the reference
        // after later clicks change the buttons.
        const QColor checked = face("rawStillaButton");
        QVERIFY2(differs(checked, face("rawHQButton")), "a checked method looks like an unchecked one");
        QVERIFY(differs(checked, face("rawNoctisButton")));
        // Mode and format buttons must share the very same checked colour, hence an exact
        // comparison rather than the tolerant one.
        QCOMPARE(face("btnJPEG"), checked);
        QVERIFY(differs(checked, face("btnDNG")));
        // The look moves with the choice, and the format buttons stay exclusive.
        part<QPushButton>(dialog, "btnDNG")->click();
        QVERIFY(!part<QPushButton>(dialog, "btnJPEG")->isChecked());
        QCOMPARE(face("btnDNG"), checked);
        QVERIFY(differs(checked, face("btnJPEG")));
        part<QPushButton>(dialog, "rawHQButton")->click();
        QCOMPARE(face("rawHQButton"), checked);
        QVERIFY(differs(checked, face("rawStillaButton")));
    }

    // The megapixel figure is a total: 12 photos of 24.0 give 288.0. The test opens every row with
    // a count of 12, so the rows differ in that total, the mode and the format.
    void estimateFollowsCountMegapixelsAndMode_data()
    {
        QTest::addColumn<double>("megapixels");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("format");
        QTest::newRow("12 photos, Stilla, DNG") << 288.0 << 1 << 3;
        QTest::newRow("1 photo, HQ, JPEG") << 24.0 << 0 << 0;
        QTest::newRow("many photos, Noctis, JPEG") << 5000.0 << 2 << 0;
    }

    void estimateFollowsCountMegapixelsAndMode()
    {
        QFETCH(double, megapixels);
        QFETCH(int, mode);
        QFETCH(int, format);
        CImportConfig dialog(settingsManager(), 12, megapixels, ProcessingOptions(mode),
                             Orvo::FileFormat(format), nullptr);
        const QString expected = CProcessingEstimationManager::durationText(
            qRound64(CProcessingEstimationManager::estimateSeconds(megapixels, mode, format)));
        QCOMPARE(part<QLabel>(dialog, "lbTimeValue")->text(), expected);
        // Switching the format re-estimates.
        part<QPushButton>(dialog, format == 0 ? "btnDNG" : "btnJPEG")->click();
        // The format after the click: a DNG row (3) presses btnJPEG and expects 0, which also
        // brings up the quality row.
        const int other = format == 0 ? 3 : 0;
        QCOMPARE(part<QLabel>(dialog, "lbTimeValue")->text(),
                 CProcessingEstimationManager::durationText(
                     qRound64(CProcessingEstimationManager::estimateSeconds(megapixels, mode, other))));
        QCOMPARE(part<QWidget>(dialog, "imageQualityWidget")->isHidden(), other != 0);
    }

    // The quality row comes and goes with JPG, and the dialog fits it each
    // way, even when its size is adjusted before the window has handled the
    // layout requests the row left (a busy window).
    void dialogFitsTheFormat()
    {
        CImportConfig dialog(settingsManager(), 2, 40.0, HQ, Orvo::kFileFormatDNG, nullptr);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Showing the window leaves layout work to the event loop, so the height is polled until
        // it settles. Only then can it serve as the baseline without the quality row.
        QTRY_VERIFY(dialog.height() == dialog.sizeHint().height());
        const int dngHeight = dialog.height();
        for (const char* format : {"btnJPEG", "btnDNG"}) {
            part<QPushButton>(dialog, format)->click();
            // Called by name and at once, without a turn of the event loop, so the layout requests
            // left by the click are still pending. It returns false if the dialog has no such
            // invokable method, which fails the test.
            QVERIFY(QMetaObject::invokeMethod(&dialog, "adjustSizeRequest"));
            // Both sides are true after btnJPEG and false after btnDNG. The second pass alone
            // would accept a dialog that got too short, so the exact height is compared after the
            // loop.
            QCOMPARE(dialog.height() > dngHeight, QByteArray(format) == "btnJPEG");
        }
        QCOMPARE(dialog.height(), dngHeight);
    }

    // Slider and spin box must follow each other in both directions, and the step buttons must
    // stop at the bounds of 10 and 100.
    void qualityControlsMoveTogether()
    {
        CImportConfig dialog(settingsManager(), 2, 40.0, HQ, Orvo::kFileFormatJPEG, nullptr);
        auto* slider = part<QSlider>(dialog, "jpegQualitySlider");
        auto* spin = part<QSpinBox>(dialog, "jpegQualitySpinBox");
        slider->setValue(55);
        QCOMPARE(spin->value(), 55);
        spin->setValue(99);
        QCOMPARE(slider->value(), 99);
        // From 99 the first click reaches 100 and the second has to stay there.
        part<QPushButton>(dialog, "jpegQualityUpButton")->click();
        part<QPushButton>(dialog, "jpegQualityUpButton")->click();
        QCOMPARE(spin->value(), 100);
        spin->setValue(11);
        // The same at the lower end: 11 goes to 10, and the second click changes nothing.
        part<QPushButton>(dialog, "jpegQualityDownButton")->click();
        part<QPushButton>(dialog, "jpegQualityDownButton")->click();
        QCOMPARE(slider->value(), 10);
    }

    void acceptStoresTheChoices()
    {
        // 77 differs from the default of 90 and from the 64 set later, so each check below shows
        // which write it sees.
        CSettings().setValue("JpegQualitySavedValue", 77);
        {
            // Opened with Noctis and switched to HQ, so the stored mode has to come from the click
            // and not from the constructor's argument.
            CImportConfig dialog(settingsManager(), 4, 80.0, Noctis, Orvo::kFileFormatDNG, nullptr);
            part<QPushButton>(dialog, "rawHQButton")->click();
            dialog.accept();
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
        }
        QCOMPARE(CSettings().value("ProcessingOptionDefault").toInt(), 0);
        QCOMPARE(CSettings().value("RawToJpegProcessingDefault").toBool(), false);
        QCOMPARE(CSettings().value("JpegQualitySavedValue").toInt(), 77); // DNG: left as it was
        QCOMPARE(CSettings().value("ImportOption").toInt(), 1);
        {
            // With JPEG the quality is stored too, so 64 replaces the 77 that the DNG round left
            // alone.
            CImportConfig dialog(settingsManager(), 4, 80.0, HQ, Orvo::kFileFormatJPEG, nullptr);
            part<QSlider>(dialog, "jpegQualitySlider")->setValue(64);
            dialog.accept();
        }
        QCOMPARE(CSettings().value("RawToJpegProcessingDefault").toBool(), true);
        QCOMPARE(CSettings().value("JpegQualitySavedValue").toInt(), 64);
    }

    void customFolderStoredEvenOnCancel()
    {
        QTemporaryDir folder;
        m_dialogs.folder = folder.path();
        {
            CImportConfig dialog(settingsManager(), 4, 80.0, HQ, Orvo::kFileFormatDNG, nullptr);
            // The scripted picker answers with the temporary folder. Browse must also select the
            // custom-folder choice itself, as the test never touches that radio button.
            part<QPushButton>(dialog, "btnBrowse")->click();
            QVERIFY(part<QRadioButton>(dialog, "customFolderRadio")->isChecked());
            QCOMPARE(dialog.customDestinationFolder(), folder.path());
            QVERIFY(dialog.useCustomDestinationFolder());
            dialog.reject();
        }
        // Read after the rejected dialog is gone: the folder choice is kept on cancel, unlike the
        // choices that acceptStoresTheChoices() covers.
        QCOMPARE(OutputPath::customDestinationFolder(), folder.path());
        QVERIFY(OutputPath::useCustomDestinationFolder());
        // The next dialog starts from the stored choice; a cancelled folder choice changes nothing.
        m_dialogs.folder.clear();
        CImportConfig again(settingsManager(), 4, 80.0, HQ, Orvo::kFileFormatDNG, nullptr);
        // The picker now returns an empty string, which must neither clear the path nor move the
        // selection back to the default folder.
        part<QPushButton>(again, "btnBrowse")->click();
        QVERIFY(part<QRadioButton>(again, "customFolderRadio")->isChecked());
        QCOMPARE(again.customDestinationFolder(), folder.path());
    }

    void unusableCustomFolderIsCaught_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing") << "missing";
        QTest::newRow("not writable") << "readonly";
        QTest::newRow("empty") << "empty";
    }

    // For "empty" neither branch below applies, so the custom folder is switched on with no path
    // at all.
    void unusableCustomFolderIsCaught()
    {
        QFETCH(QString, kind);
        QTemporaryDir base;
        QString path;
        if (kind == "missing")
            path = base.filePath("gone");
        else if (kind == "readonly") {
            // The folder exists and can be entered and listed, but its owner has no write
            // permission; only the write check can catch it.
            path = base.filePath("locked");
            QDir().mkpath(path);
            QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner);
        }
        OutputPath::setCustomDestinationFolder(path);
        OutputPath::setUseCustomDestinationFolder(true);
        CImportConfig dialog(settingsManager(), 4, 80.0, HQ, Orvo::kFileFormatDNG, nullptr);
        {
            // Root may write anywhere; the check then runs as another user.
            const RealUserNobody nobody;
            // Checks the premise first: if this user could write there, a refusal would prove
            // nothing. A missing path also counts as not writable, while the empty path needs no
            // such check.
            QVERIFY(path.isEmpty() || !QFileInfo(path).isWritable());
            dialog.accept();
        }
        QVERIFY(dialog.result() != QDialog::Accepted);
        QVERIFY(!part<QLabel>(dialog, "customFolderErrorLabel")->isHidden());
        QVERIFY(!CSettings().contains("ImportOption")); // nothing stored, nothing started
        // A refused accept must leave the dialog usable: the same instance goes through once the
        // default folder is chosen. The real user is already restored here, as the block above has
        // ended.
        part<QRadioButton>(dialog, "defaultFolderRadio")->setChecked(true);
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        if (kind == "readonly")
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Clearing the custom-folder error, by a new folder or by the default
    // one, gives the dialog back its height.
    void customFolderErrorLeavesNoBand_data()
    {
        // The names are byte arrays because part() takes a const char*.
        QTest::addColumn<QByteArray>("clearedBy");
        QTest::newRow("Browse") << QByteArray("btnBrowse");
        QTest::newRow("default folder") << QByteArray("defaultFolderRadio");
    }

    void customFolderErrorLeavesNoBand()
    {
        QFETCH(QByteArray, clearedBy);
        QTemporaryDir base;
        OutputPath::setCustomDestinationFolder(base.filePath("gone"));
        OutputPath::setUseCustomDestinationFolder(true);
        // The parent exists although "gone" inside it does not, so Browse replaces the missing
        // folder with a usable one.
        m_dialogs.folder = base.path();
        CImportConfig dialog(settingsManager(), 2, 40.0, HQ, Orvo::kFileFormatDNG, nullptr);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTRY_VERIFY(dialog.height() == dialog.sizeHint().height());
        // The height before any error, and the one the dialog must return to at the end.
        const int height = dialog.height();
        dialog.accept(); // the folder is missing
        auto* error = part<QLabel>(dialog, "customFolderErrorLabel");
        QVERIFY(!error->isHidden());
        // The dialog has grown to fit the line before the user clears it.
        QTRY_VERIFY(
            !Singleton<ORVO_Lumetrav1::CDelayedCall>::instance()->isActive(&dialog, "adjustSizeRequest"));
        // Without this check the test would also pass if the error line had never made the dialog
        // taller.
        QVERIFY(dialog.height() > height);
        // QAbstractButton is the common base of push and radio buttons, so one line clicks either
        // kind.
        part<QAbstractButton>(dialog, clearedBy.constData())->click();
        QVERIFY(error->isHidden());
        QTRY_COMPARE(dialog.height(), height);
    }

    // One photo takes the singular and zero the plural. With no photos the dialog shows its error
    // part in place of the RAW settings.
    void titleAndNoPhotos()
    {
        CImportConfig one(settingsManager(), 1, 24.0, HQ, Orvo::kFileFormatDNG, nullptr);
        QVERIFY(part<QLabel>(one, "lbImport")->text().startsWith("Process "));
        QVERIFY(part<QLabel>(one, "lbImport")->text().endsWith(" photo"));
        CImportConfig none(settingsManager(), 0, 0.0, HQ, Orvo::kFileFormatDNG, nullptr);
        QVERIFY(part<QLabel>(none, "lbImport")->text().endsWith(" photos"));
        QVERIFY(!part<QWidget>(none, "labelRawToJpegProcessingError")->isHidden());
        QVERIFY(part<QWidget>(none, "rawSettingsWidget")->isHidden());
    }

    void elidedCustomPath()
    {
        const QString longPath =
            QStringLiteral("/home/someone/Pictures/Shoots/2020/Iceland/Day 4/Selection/Final");
        // Only the path is set here, not the switch to use it, so the label has to show a stored
        // folder even while the default one is selected.
        OutputPath::setCustomDestinationFolder(longPath);
        CImportConfig dialog(settingsManager(), 2, 40.0, HQ, Orvo::kFileFormatDNG, nullptr);
        dialog.show();
        auto* label = part<QLabel>(dialog, "customFolderPathLabel");
        // U+2026 is the ellipsis; the text is cut at its end, so the start of the path stays
        // readable. How much fits depends on the label's width after layout, hence the polling.
        QTRY_VERIFY(label->text().endsWith(QChar(0x2026)));
        QCOMPARE(label->toolTip(), longPath);
        const QString before = label->text();
        // A label 150 pixels wider has room for more of the path, so the text must be cut anew on
        // resize and not just once.
        label->resize(label->width() + 150, label->height());
        QVERIFY(label->text() != before);
    }

    // Folder names that a label could alter: Qt may take tags and entities for rich text, and a
    // single ampersand for a shortcut mark.
    void customFolderShownAsWritten_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("tag") << "Photos <i>2024";
        QTest::newRow("entities") << "a&lt;b&gt;";
        QTest::newRow("line break") << "x<br>y";
        QTest::newRow("ampersand") << "Tom & Jerry";
    }

    void customFolderShownAsWritten()
    {
        QFETCH(QString, name);
        // The folder does not exist, so accepting the dialog below also puts the name into the
        // error line.
        const QString folder = QStringLiteral("/nowhere/") + name;
        OutputPath::setCustomDestinationFolder(folder);
        OutputPath::setUseCustomDestinationFolder(true);
        CImportConfig dialog(settingsManager(), 2, 40.0, HQ, Orvo::kFileFormatDNG, nullptr);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* path = part<QLabel>(dialog, "customFolderPathLabel");
        // Wide enough to show the whole path; an ellipsis would make the comparison with the full
        // folder fail.
        path->resize(600, path->height());
        QCOMPARE(LumTest::shownText(*path), folder);
        // Sends the tooltip request straight to the label, so the test needs neither a real mouse
        // pointer nor the hover delay.
        QHelpEvent event(QEvent::ToolTip, QPoint(5, 5), path->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(path, &event);
        QCOMPARE(LumTest::shownToolTip(), folder);
        dialog.accept(); // the folder is missing
        auto* error = part<QLabel>(dialog, "customFolderErrorLabel");
        QCOMPARE(LumTest::shownText(*error), QStringLiteral("The custom folder does not exist: ") + folder);
    }

    void removeDialogTexts_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("header");
        QTest::newRow("one") << 1 << "Remove 1 photo";
        QTest::newRow("twelve") << 12 << "Remove 12 photos";
        // A count of zero leaves the header empty instead of reading "Remove 0 photos".
        QTest::newRow("none") << 0 << "";
    }

    void removeDialogTexts()
    {
        QFETCH(int, count);
        QFETCH(QString, header);
        CRemovePhotosDialog dialog(count, nullptr);
        QCOMPARE(dialog.headerLabel()->text(), header);
        QVERIFY(dialog.messageLabel()->text().contains("removed from the Orvo Lumetra library.\n"));
        QVERIFY(dialog.removeButton()->isDefault());
        // The size is the same for every count, even with an empty header.
        QCOMPARE(dialog.size(), QSize(388, 244));
    }

    // Return answers the button the keyboard has reached; elsewhere Process.
    void processingDialogReturn_data()
    {
        QTest::addColumn<QString>("focus");
        // 1 is accepted, 0 rejected, and -1 stands for a dialog that stays open.
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("browsed");
        QTest::newRow("Process") << "okPushButton" << 1 << false;
        QTest::newRow("Cancel") << "cancelPushButton" << 0 << false;
        // Return presses Browse itself: the picker's folder is taken over and the dialog remains
        // open.
        QTest::newRow("Browse") << "btnBrowse" << -1 << true;
        // Return on a method button starts processing rather than just choosing that method.
        QTest::newRow("a method") << "rawStillaButton" << 1 << false;
    }

    void processingDialogReturn()
    {
        QFETCH(QString, focus);
        QFETCH(int, result);
        QFETCH(bool, browsed);
        QTemporaryDir folder;
        m_dialogs.folder = folder.path();
        CImportConfig dialog(settingsManager(), 4, 80.0, HQ, Orvo::kFileFormatDNG, nullptr);
        dialog.show();
        // Only a widget in the active window can have the keyboard focus, so the window is
        // activated before the target is focused.
        QApplication::setActiveWindow(&dialog);
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QWidget* target = dialog.part(focus);
        QVERIFY(target);
        target->setFocus();
        QTRY_VERIFY(target->hasFocus());
        QTest::keyClick(target, Qt::Key_Return);
        QCOMPARE(dialog.isVisible(), result == -1);
        // The result code says something only once the dialog has closed, so the Browse row skips
        // it.
        if (result != -1)
            QCOMPARE(dialog.result(), result);
        QCOMPARE(dialog.useCustomDestinationFolder(), browsed);
    }

    void removeDialogKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("result");
        QTest::newRow("Enter accepts") << int(Qt::Key_Return) << 1;
        QTest::newRow("Escape rejects") << int(Qt::Key_Escape) << 0;
    }

    void removeDialogKeys()
    {
        QFETCH(int, key);
        QFETCH(int, result);
        CRemovePhotosDialog dialog(3, nullptr);
        // exec() blocks until the dialog closes, so the key press is queued beforehand and
        // delivered by the dialog's own event loop. Capturing by reference works because that loop
        // runs while this function's locals still exist.
        QTimer::singleShot(0, [&] { QTest::keyClick(&dialog, Qt::Key(key)); });
        QCOMPARE(dialog.exec(), result);
    }
};

// The Q_OBJECT class is defined in this .cpp, so its generated .moc has to be included after the
// definition; without it the meta-object code would be missing at link time.
LUM_TEST_MAIN(tst_ImportConfig)
#include "tst_ImportConfig.moc"
