/*
 * Walks the onboarding dialog with clicks and keys and compares what its widgets then show with
 * literal expectations. Two helpers reduce the dialog to short strings, one for page, picture
 * state and navigation areas, the other for the seven shown files, so a table of buttons and
 * expected strings describes a whole walk. Each test that needs a dialog builds its own, so page
 * and picture state do not carry over; the was-shown key lives in the settings store instead, and
 * its test removes it before checking. The last tests leave the dialog out and check which of
 * three files is picked for a pixel ratio, and how the label loads it.
 */
#include "modules/qvStandalone/onboarding/MultiresPixmapLabel.h"
#include "modules/qvStandalone/onboarding/OnboardingDialog.h"
#include "modules/qvStandalone/onboarding/OnboardingForm.h"
#include "support/OpenedUrls.h"
#include "support/TestMain.h"
#include "support/ViewerLook.h"

#include <UtilsDllLumetrav1/Settings.h>
#include <UtilsDllLumetrav1/StorageLocation.h>

#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTemporaryDir>

/// The tour: its state machine, the once-per-version key, and the picture
/// chosen for each screen resolution.
class tst_OnboardingDialog : public QObject
{
    Q_OBJECT
private:
    // The visible state: page, pictures of the shown feature page, back and next area pages.
    static QString state(OnboardingDialog& dialog)
    {
        // Everything is read from the widgets themselves, so the string tells what the user would
        // see, not what the dialog believes its state to be.
        Ui::OnboardingDialog* ui = dialog.form();
        const int page = ui->pagesStack->currentIndex();
        // Pages 0 and 3 keep the dash, since neither branch below applies to them.
        QString pictures = QStringLiteral("-");
        // One pair stands for its whole page here: pair 0 for page 1 and pair 3 for page 2.
        // applySwitchesEveryPictureOfItsPage() checks that the other pairs follow.
        if (page == 1)
            pictures = ui->pairs[0].stack->currentIndex() ? "processed" : "originals";
        if (page == 2)
            pictures = ui->pairs[3].stack->currentIndex() ? "processed" : "originals";
        // A fresh dialog gives "0 - backEmptyPage nextPage". The stacks' current pages are named
        // by object name, so renaming one of those widgets breaks the expected strings.
        return QStringLiteral("%1 %2 %3 %4")
            .arg(page)
            .arg(pictures, ui->backNavigationStack->currentWidget()->objectName(),
                 ui->nextNavigationStack->currentWidget()->objectName());
    }

    // The file each of the seven picture stacks shows, such as "1_original 2_processed ...".
    static QString shownPictures(OnboardingDialog& dialog)
    {
        QStringList names;
        for (const auto& pair : dialog.form()->pairs) {
            // A stack whose current widget is of another type, or that is empty, gives "?" and
            // fails the comparison instead of crashing.
            const auto* label = qobject_cast<MultiresPixmapLabel*>(pair.stack->currentWidget());
            // Folder and suffix are cut off, so ":/images/Onboarding/FHD/1_original.png" becomes
            // "1_original" and the expected strings hold whatever the screen's pixel ratio.
            names << (label ? QFileInfo(label->currentPath()).baseName() : QStringLiteral("?"));
        }
        return names.join(' ');
    }

private slots:
    // Follows one dialog from the first page to the start button, checking after each click the
    // page, the picture state, both navigation areas and the dots.
    void tour()
    {
        OnboardingDialog dialog(nullptr);
        Ui::OnboardingDialog* ui = dialog.form();
        QCOMPARE(state(dialog), QString("0 - backEmptyPage nextPage"));
        QVERIFY(ui->firstPageRadio->isChecked());
        // The dots only indicate the page: disabled, they cannot be used to jump to another one.
        for (QRadioButton* dot :
             {ui->firstPageRadio, ui->secondPageRadio, ui->thirdPageRadio, ui->fourthPageRadio})
            QVERIFY(!dot->isEnabled());
        // Placeholders are filled.
        QCOMPARE(ui->welcomeToLabel->text(), QString("WELCOME TO\nOrvo Lumetra"));
        // A label that still holds %1 or %2 never had its product name or link filled in; the
        // failure message names the label.
        for (QLabel* label :
             {ui->learnMoreAboutLabel, ui->featuresNoctisLabel, ui->downloadTestRawFileNoctisLabel,
              ui->howToFitLabel, ui->getBetterRawFilesLabel, ui->dragAndDropLabel})
            QVERIFY2(!label->text().contains("%1") && !label->text().contains("%2"),
                     qPrintable(label->objectName()));

        // The order of the rows matters, as each click starts from the state the previous row
        // left. On a feature page the next area offers "apply" while the originals show and "next"
        // once the processed pictures do. Leaving a page keeps its pictures: going back from page
        // 2 finds page 1 still "processed". The text buttons and their plain counterparts are
        // mixed so that both kinds are exercised.
        const QList<QPair<QPushButton*, QString>> steps{
            {ui->nextTextButton, "1 originals backPage applyNoctisPage"},
            {ui->applyNoctisButton, "1 processed beforeNoctisPage nextPage"},
            {ui->beforeNoctisTextButton, "1 originals backPage applyNoctisPage"},
            {ui->backButton, "0 - backEmptyPage nextPage"},
            {ui->nextButton, "1 originals backPage applyNoctisPage"},
            {ui->applyNoctisTextButton, "1 processed beforeNoctisPage nextPage"},
            {ui->nextButton, "2 originals backPage applyOpticalModulesPage"},
            {ui->backTextButton, "1 processed beforeNoctisPage nextPage"},
            {ui->nextTextButton, "2 originals backPage applyOpticalModulesPage"},
            {ui->applyOpticalModulesTextButton, "2 processed beforeOpticalModulesPage nextPage"},
            {ui->beforeOpticalModulesButton, "2 originals backPage applyOpticalModulesPage"},
            {ui->applyOpticalModulesButton, "2 processed beforeOpticalModulesPage nextPage"},
            {ui->nextTextButton, "3 - backPage startPage"},
            {ui->backButton, "2 processed beforeOpticalModulesPage nextPage"},
            {ui->nextButton, "3 - backPage startPage"},
        };
        // The dot of the shown page, and only that one, is lit.
        const QList<QRadioButton*> dots{ui->firstPageRadio, ui->secondPageRadio, ui->thirdPageRadio,
                                        ui->fourthPageRadio};
        // Without this the last check, that the start button hides the dialog, would pass on a
        // dialog that was never visible.
        dialog.show();
        for (const auto& step : steps) {
            step.first->click();
            QCOMPARE(state(dialog), step.second);
            // Each dot is compared with the page index, so on page 2 the third must be lit and the
            // other three dark.
            for (int i = 0; i < dots.size(); ++i)
                QCOMPARE(dots.at(i)->isChecked(), i == ui->pagesStack->currentIndex());
        }
        QVERIFY(ui->fourthPageRadio->isChecked());
        QVERIFY(!ui->firstPageRadio->isChecked());
        ui->startButton->click();
        QVERIFY(!dialog.isVisible());
    }

    // state() looks at one pair per page; this test reads all seven, and also shows that a button
    // leaves the other page's pictures alone.
    void applySwitchesEveryPictureOfItsPage()
    {
        OnboardingDialog dialog(nullptr);
        Ui::OnboardingDialog* ui = dialog.form();
        dialog.show();
        const QString originals =
            "1_original 2_original 3_original 4_original 5_original 6_original 7_original";
        // Page 1 owns pairs 1 to 3 and page 2 owns pairs 4 to 7. The fifth row only moves on to
        // page 2, so its expected string equals the one before it.
        const QList<QPair<QPushButton*, QString>> steps{
            {ui->nextButton, originals},
            {ui->applyNoctisButton,
             "1_processed 2_processed 3_processed 4_original 5_original 6_original 7_original"},
            {ui->beforeNoctisButton, originals},
            {ui->applyNoctisTextButton,
             "1_processed 2_processed 3_processed 4_original 5_original 6_original 7_original"},
            {ui->nextButton,
             "1_processed 2_processed 3_processed 4_original 5_original 6_original 7_original"},
            {ui->applyOpticalModulesButton,
             "1_processed 2_processed 3_processed 4_processed 5_processed 6_processed 7_processed"},
            {ui->beforeOpticalModulesTextButton,
             "1_processed 2_processed 3_processed 4_original 5_original 6_original 7_original"},
        };
        // The starting state is checked before any click, since the first row expects the same
        // string and could not tell whether a click had changed it.
        QCOMPARE(shownPictures(dialog), originals);
        for (const auto& step : steps) {
            step.first->click();
            QCOMPARE(shownPictures(dialog), step.second);
        }
    }

    void linksAndProductName_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("pattern");
        // The labels hold rich text, so the closing ">" of the visible wording appears as "&gt;".
        // The part of the address before "/lumetra" is left open.
        const QString homePage = "<a href=\"[^\"]+/lumetra\">.*Learn more about Orvo Lumetra &gt;";
        const QString sampleFiles = "<a href=\"[^\"]+/lumetra/sample-raw-files\">.*Download test Raw files";
        QTest::newRow("learn more") << "learnMoreAboutLabel" << homePage;
        QTest::newRow("noctis sample files") << "downloadTestRawFileNoctisLabel" << sampleFiles;
        QTest::newRow("optical sample files") << "downloadTestRawFilesOpticalModulesLabel" << sampleFiles;
        // The anchors pin where the product name lands: at the start of the two feature texts, and
        // at the end of the workflow text further down.
        QTest::newRow("noctis features") << "featuresNoctisLabel"
                                         << "^Orvo Lumetra features ";
        // The string must match the widget's object name letter for letter, odd spelling included,
        // because findChild() looks it up at run time.
        QTest::newRow("optical features") << "featuresOptocalModulesLabel"
                                          << "^Orvo Lumetra features ";
        QTest::newRow("workflow") << "dragAndDropLabel"
                                  << "directly into Orvo Lumetra$";
    }

    void linksAndProductName()
    {
        QFETCH(QString, label);
        QFETCH(QString, pattern);
        OnboardingDialog dialog(nullptr);
        // The lookup goes by name at run time, so a renamed label is not caught by the compiler
        // but by the check that follows.
        auto* widget = dialog.findChild<QLabel*>(label);
        QVERIFY(widget);
        QVERIFY2(widget->text().contains(QRegularExpression(pattern)), qPrintable(widget->text()));
    }

    void webLinksOpenFromTheKeyboard_data()
    {
        // The page is given with the label because a widget on a page that is not current is
        // hidden and cannot take the focus.
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("label");
        QTest::newRow("learn more") << 0 << "learnMoreAboutLabel";
        QTest::newRow("noctis sample files") << 1 << "downloadTestRawFileNoctisLabel";
        QTest::newRow("optical sample files") << 2 << "downloadTestRawFilesOpticalModulesLabel";
    }

    // Tab reaches the link on its page and Return opens its address; a click leaves the focus.
    void webLinksOpenFromTheKeyboard()
    {
        QFETCH(int, page);
        QFETCH(QString, label);
        // Collects the opened addresses in urls, which the checks below read.
        LumTest::OpenedUrls opened({"https", "http"});
        OnboardingDialog dialog(nullptr);
        dialog.show();
        dialog.setPageIndex(page);
        // Keyboard focus belongs to the active window, so the test activates the dialog and waits
        // for it before sending any Tab.
        QApplication::setActiveWindow(&dialog);
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        auto* link = dialog.findChild<QLabel*>(label);
        QVERIFY(link);
        // Each Tab goes to whatever has the focus at that moment, or to the dialog when nothing
        // has. The limit of 20 ends the walk if the link cannot be reached, and the comparison
        // after the loop then fails.
        for (int i = 0; i < 20 && QApplication::focusWidget() != link; ++i) {
            QWidget* focus = QApplication::focusWidget();
            QTest::keyClick(focus ? focus : &dialog, Qt::Key_Tab);
        }
        QCOMPARE(QApplication::focusWidget(), link);
        QTest::keyClick(link, Qt::Key_Tab); // on to the link itself
        QCOMPARE(QApplication::focusWidget(), link);
        QTest::keyClick(link, Qt::Key_Return);
        QCOMPARE(opened.urls.size(), 1);
        // The opened address is compared with the href in the label's own text, so the test needs
        // no copy of the address.
        QVERIFY2(link->text().contains(QStringLiteral("href=\"%1\"").arg(opened.urls.first().toString())),
                 qPrintable(opened.urls.first().toString()));
        // A Return that the label left unhandled would travel on to the dialog, where it can press
        // a default button.
        QVERIFY(dialog.isVisible());
        // A click does not take the focus: Return still answers what had it.
        QTest::keyClick(link, Qt::Key_Tab);
        QWidget* focused = QApplication::focusWidget();
        // Some other widget must hold the focus before the click, or the comparison after it would
        // prove nothing.
        QVERIFY(focused && focused != link);
        QTest::mouseClick(link, Qt::LeftButton, {}, link->rect().center());
        QCOMPARE(QApplication::focusWidget(), focused);
        // Shift+Tab leaves the link again.
        QTest::keyClick(focused, Qt::Key_Backtab, Qt::ShiftModifier);
        // The way back may first step from the link to the label around it, so more than one press
        // is allowed for.
        for (int i = 0; i < 3 && QApplication::focusWidget() == link; ++i)
            QTest::keyClick(link, Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(QApplication::focusWidget() != link);
    }

    // The valid pages are 0 to 3. A negative index ends on page 0 with the dialog open, while an
    // index past the last page closes it, as does nextPage() on page 3.
    void pageIndexBounds()
    {
        OnboardingDialog dialog(nullptr);
        dialog.show();
        // Starting from page 2 makes the jump to -3 a visible move; from page 0 it could not be
        // told from a call that did nothing.
        dialog.setPageIndex(2);
        dialog.setPageIndex(-3);
        QCOMPARE(state(dialog), QString("0 - backEmptyPage nextPage"));
        QVERIFY(dialog.isVisible());
        dialog.setPageIndex(4);
        QVERIFY(!dialog.isVisible());
        // The index of 4 has just closed the dialog, so it has to be shown again for the second
        // way of closing to be seen.
        dialog.show();
        dialog.setPageIndex(3);
        dialog.nextPage();
        QVERIFY(!dialog.isVisible());
    }

    // At its own size on every page, so that a 1024-pixel-wide screen shows all of it.
    void fitsItsSizeOnEveryPage()
    {
        // Applied before the dialog is built, so that its size hints are measured under this look.
        LumTest::applyApplicationLook(*qApp);
        OnboardingDialog dialog(nullptr);
        dialog.show();
        for (int page = 0; page < 4; ++page) {
            dialog.setPageIndex(page);
            // A layout that needs more than 1034 by 658 would cut off or squeeze content; the
            // message gives the page and the size it asked for.
            QVERIFY2(dialog.minimumSizeHint().width() <= 1034 && dialog.minimumSizeHint().height() <= 658,
                     qPrintable(QStringLiteral("page %1 needs %2x%3")
                                    .arg(page)
                                    .arg(dialog.minimumSizeHint().width())
                                    .arg(dialog.minimumSizeHint().height())));
            // Checked after every page change, since a page must not resize the dialog either.
            QCOMPARE(dialog.size(), QSize(1034, 658));
        }
    }

    void picturesExistForEveryPair()
    {
        OnboardingDialog dialog(nullptr);
        for (const auto& pair : dialog.form()->pairs) {
            for (MultiresPixmapLabel* label : {pair.original, pair.processed}) {
                // Passing bare folder names returns the folder that fits this label's pixel ratio,
                // so the test runs on a screen of any scale.
                const QString size =
                    MultiresPixmapLabel::pathForRatio(label->devicePixelRatioF(), "HD", "FHD", "UHD");
                QVERIFY(label->currentPath().startsWith(":/images/Onboarding/" + size + "/"));
                // currentPath() alone does not prove a picture: a missing or unreadable file would
                // leave the pixmap null.
                QVERIFY2(!label->pixmap(Qt::ReturnByValue).isNull(), qPrintable(label->currentPath()));
            }
            // "Apply" must change what is seen.
            QVERIFY2(pair.original->pixmap(Qt::ReturnByValue).toImage() !=
                         pair.processed->pixmap(Qt::ReturnByValue).toImage(),
                     qPrintable(pair.original->currentPath()));
        }
        // The loop above sees only the folder this screen uses; this one samples the first and
        // last picture in all three.
        for (const char* size : {"HD", "FHD", "UHD"})
            for (const char* name : {"1_original", "7_processed"})
                QVERIFY(!QPixmap(QString(":/images/Onboarding/%1/%2.png").arg(size, name)).isNull());
    }

    void shownOncePerVersion_data()
    {
        QTest::addColumn<QString>("disable");
        QTest::addColumn<bool>("enabled");
        // A null string stands for a missing key, as opposed to a key with an empty value. Of the
        // stored values here only "0" leaves the tour enabled; even the word "false" disables it.
        QTest::newRow("absent") << QString() << true;
        QTest::newRow("0") << "0" << true;
        QTest::newRow("1") << "1" << false;
        QTest::newRow("false") << "false" << false;
        QTest::newRow("yes") << "yes" << false;
    }

    void shownOncePerVersion()
    {
        QFETCH(QString, disable);
        QFETCH(bool, enabled);
        QTemporaryDir dir;
        const QString path = dir.filePath("preferences.ini");
        {
            // The block ends the life of this object, and with it the values are written to the
            // file, before the file is read as preferences below.
            QSettings preferences(path, QSettings::IniFormat);
            if (!disable.isNull())
                preferences.setValue("Onboarding/Disable", disable);
        }
        ORVO_Lumetrav1::CStorageLocation::initializeFromPreferencesFile(path);
        QCOMPARE(isOnboardingEnabled(), enabled);

        // An earlier row, or an earlier run, may have left the key behind, so it is removed to
        // start from "not shown yet".
        ORVO_Lumetrav1::CSettings().remove(kOnboardingWasShownKey);
        QVERIFY(!wasOnboardingShown());
        {
            OnboardingDialog dialog(nullptr);
            QVERIFY(!wasOnboardingShown()); // building it is not showing it
            dialog.show();
            // Leaving by Escape counts as having seen the tour: the user need not reach the last
            // page.
            QTest::keyClick(&dialog, Qt::Key_Escape);
            QVERIFY(!dialog.isVisible());
        }
        QVERIFY(wasOnboardingShown());
        // The literal pins the full spelling of the key, version number included. When
        // kOnboardingWasShownKey changes, this line has to change with it.
        QVERIFY(ORVO_Lumetrav1::CSettings().value("OnboardingWasShown1.0.12.208").toBool());
    }

    void pictureForResolution_data()
    {
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<QString>("expected");
        // The rows place 0.75 on the smallest picture, 1.0 and 1.25 on the middle one, and 1.5 and
        // above on the largest. The switch to the largest lies above 1.25 and no higher than 1.5.
        QTest::newRow("0.75") << 0.75 << "hd";
        QTest::newRow("1.0") << 1.0 << "fhd";
        QTest::newRow("1.25") << 1.25 << "fhd";
        QTest::newRow("1.5") << 1.5 << "uhd";
        QTest::newRow("2.0") << 2.0 << "uhd";
        QTest::newRow("3.0") << 3.0 << "uhd";
    }

    void pictureForResolution()
    {
        QFETCH(qreal, ratio);
        QFETCH(QString, expected);
        // The function hands back one of its three arguments, so short words serve here as well as
        // the real paths do below.
        QCOMPARE(MultiresPixmapLabel::pathForRatio(ratio, "hd", "fhd", "uhd"), expected);
        // At no ratio do the tour's pictures take more room than at 1: larger
        // ones pushed it past a full-HD screen at 150 %.
        const QString path(":/images/Onboarding/%1/%2_%3.png");
        for (int pair = 1; pair <= 7; ++pair) {
            for (const char* kind : {"original", "processed"}) {
                // Each arg() fills the lowest-numbered placeholder left, giving for example
                // ":/images/Onboarding/FHD/3_original.png".
                const QSize atOne = QImage(path.arg("FHD").arg(pair).arg(kind)).size();
                const QSize chosen =
                    QImage(MultiresPixmapLabel::pathForRatio(ratio, path.arg("HD").arg(pair).arg(kind),
                                                             path.arg("FHD").arg(pair).arg(kind),
                                                             path.arg("UHD").arg(pair).arg(kind)))
                        .size();
                // A file that fails to load has an empty size, which would slip through the
                // comparison below.
                QVERIFY(!atOne.isEmpty() && !chosen.isEmpty());
                // Dividing by the ratio turns the file's pixels into the room taken on screen,
                // with one pixel allowed for rounding. If the FHD picture is 400 wide, a chosen
                // one of 600 at ratio 1.5 takes 400 and passes, while one of 800 takes 533 and
                // fails.
                QVERIFY2(
                    chosen.width() / ratio <= atOne.width() + 1 &&
                        chosen.height() / ratio <= atOne.height() + 1,
                    qPrintable(
                        QStringLiteral("%1x%2 at %3").arg(chosen.width()).arg(chosen.height()).arg(ratio)));
            }
        }
    }

    void labelLoadsItsScreensPictureOnce()
    {
        // Three files of different widths tell which one was loaded.
        QTemporaryDir dir;
        // The keys double as file names and as the words given to pathForRatio() below, so one
        // result leads to both the expected path and the expected width.
        const QMap<QString, int> widths{{"hd", 30}, {"fhd", 40}, {"uhd", 80}};
        for (auto it = widths.cbegin(); it != widths.cend(); ++it) {
            QImage image(it.value(), 20, QImage::Format_RGB32);
            image.fill(Qt::red);
            QVERIFY(image.save(dir.filePath(it.key() + ".png")));
        }
        MultiresPixmapLabel label;
        // Before any paths are set the label reports neither a path nor a picture.
        QVERIFY(label.currentPath().isEmpty());
        QVERIFY(label.pixmap(Qt::ReturnByValue).isNull());
        label.setPixmapPaths(dir.filePath("hd.png"), dir.filePath("fhd.png"), dir.filePath("uhd.png"));
        const QString chosen =
            MultiresPixmapLabel::pathForRatio(label.devicePixelRatioF(), "hd", "fhd", "uhd");
        QCOMPARE(label.currentPath(), dir.filePath(chosen + ".png"));
        // A pixmap's width counts the file's own pixels, so it can be compared with the table at
        // any screen ratio; at ratio 1 that is "fhd" and 40.
        QCOMPARE(label.pixmap(Qt::ReturnByValue).width(), widths.value(chosen));
        // The pixmap carries the screen's ratio, so at ratio 2 the 80-pixel file is drawn 40 wide
        // instead of 80.
        QCOMPARE(label.pixmap(Qt::ReturnByValue).devicePixelRatio(), label.devicePixelRatioF());
        // Same paths again: the file is not read again (a removed file would leave it empty).
        QFile::remove(dir.filePath(chosen + ".png"));
        label.setPixmapPaths(dir.filePath("hd.png"), dir.filePath("fhd.png"), dir.filePath("uhd.png"));
        QCOMPARE(label.pixmap(Qt::ReturnByValue).width(), widths.value(chosen));
    }
};

// The class with Q_OBJECT is declared in this source file, so the generated moc code has to be
// included after it.
LUM_TEST_MAIN(tst_OnboardingDialog)
#include "tst_OnboardingDialog.moc"
