/*
 * Checks the about card through its public methods and its child widgets, which are found by
 * object name. One main window with a page stack is built and shown before the first test and
 * shared by the rest, while each test makes its own card on the stack, so only the window's state,
 * such as its position, carries over. Input is synthesised with QTest. Where a test runs the card
 * modally, a zero timer set beforehand acts from inside the nested event loop, because exec() does
 * not return until the card has closed.
 */
#include "modules/qvStandalone/aboutDlg/AboutDlg.h"
#include "support/OpenedUrls.h"
#include "support/TestMain.h"

#include <QLabel>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

/// The about card: its texts, the gathered notices, and how it closes.
class tst_AboutDlg : public QObject
{
    Q_OBJECT
private:
    // Parent of the card in each test. The cards are locals, so they are destroyed long before
    // this window and never deleted through it.
    QWidget m_window;
    // Owned by m_window through Qt's parent link, so nothing deletes it here; null until
    // initTestCase has run.
    QStackedWidget* m_stack = nullptr;

    // Gives null when no label has that object name. Callers use the result unchecked, so the
    // names passed in must match the ones the card sets.
    static QLabel* label(QWidget* dialog, const char* name)
    {
        return dialog->findChild<QLabel*>(QLatin1String(name));
    }

private slots:
    void initTestCase()
    {
        // The main window's page stack, which the card centres itself on.
        m_stack = new QStackedWidget(&m_window);
        // The card is handed only the window, not this stack, so the stack has to be recognisable
        // among the window's children.
        m_stack->setObjectName("swFileModeStackedWidget");
        auto* layout = new QVBoxLayout(&m_window);
        layout->addWidget(m_stack);
        m_window.resize(1200, 800);
        m_window.show();
        // Later tests send presses to the window and map its coordinates to the screen, which
        // needs it really shown.
        QVERIFY(QTest::qWaitForWindowExposed(&m_window));
    }

    void texts()
    {
        CAboutDlg dialog(&m_window);
        QCOMPARE(label(&dialog, "productNameLabel")->text(), QString("Orvo Lumetra"));
        QCOMPARE(label(&dialog, "versionLabel")->text(), QString("Version 1.0.12 / Build 208 / 64 bits"));
        QVERIFY(label(&dialog, "orvoLinkLabel")->text().contains("href=\"http"));
        // A leftover placeholder would mean the address was never filled into the label's text.
        QVERIFY(!label(&dialog, "orvoLinkLabel")->text().contains("%1"));
        // The address shown is the one the link opens.
        const QRegularExpression link(QStringLiteral("href=\"([^\"]+)\"><span[^>]*>([^<]+)<"));
        const QRegularExpressionMatch match = link.match(label(&dialog, "orvoLinkLabel")->text());
        QVERIFY(match.hasMatch());
        QCOMPARE(match.captured(2), QUrl(match.captured(1)).host());
    }

    // Shift+Tab leaves the maker's link, as Tab does.
    void shiftTabLeavesTheLink()
    {
        CAboutDlg dialog(&m_window);
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        // Keyboard focus exists only in the active window; without this wait focusWidget() could
        // be null or belong to the main window.
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QLabel* link = label(&dialog, "orvoLinkLabel");
        link->setFocus(Qt::TabFocusReason);
        QTest::keyClick(link, Qt::Key_Tab); // onto the link itself, or past it
        // Tab may already have moved past the label. One step back then returns to it, so both
        // cases go on with the label focused.
        if (QApplication::focusWidget() != link)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), link);
        // The label and the link inside it can take a focus stop each, so one press may not be
        // enough. The limit of three turns a focus trap into a failed check instead of an endless
        // loop.
        for (int i = 0; i < 3 && QApplication::focusWidget() == link; ++i)
            QTest::keyClick(link, Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(QApplication::focusWidget() != link);
        QVERIFY(label(&dialog, "copyrightTextLabel")->text().contains("End-User License Agreement"));
        QCOMPARE(dialog.size(), QSize(541, 461));
    }

    // Two focus targets times four arrows make eight rows. The ninth repeats Down with the keypad
    // modifier, which Qt adds to arrows from the numeric keypad and which makes it a different key
    // combination from the bare arrow.
    void arrowsScrollTheTextNotThePreview_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("step"); // expected move of the scroll bar: -1 up, 0 none, 1 down
        for (const char* focus : {"copyrightTextLabel", "scrollArea"}) {
            QTest::addRow("%s up", focus) << focus << int(Qt::Key_Up) << int(Qt::NoModifier) << -1;
            QTest::addRow("%s down", focus) << focus << int(Qt::Key_Down) << int(Qt::NoModifier) << 1;
            QTest::addRow("%s left", focus) << focus << int(Qt::Key_Left) << int(Qt::NoModifier) << 0;
            QTest::addRow("%s right", focus) << focus << int(Qt::Key_Right) << int(Qt::NoModifier) << 0;
        }
        QTest::newRow("keypad down") << "copyrightTextLabel" << int(Qt::Key_Down) << int(Qt::KeypadModifier)
                                     << 1;
    }

    // The preview behind the card steps through photos with the bare arrows,
    // application-wide; while the card has the focus they scroll its text.
    void arrowsScrollTheTextNotThePreview()
    {
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, step);
        // Application-wide context lets this shortcut fire even while the card, not its parent
        // window, is active. It has no slot of its own; the spy on activated() is the only
        // observer.
        QShortcut preview(QKeySequence(key), &m_window, nullptr, nullptr, Qt::ApplicationShortcut);
        QSignalSpy stepped(&preview, &QShortcut::activated);
        CAboutDlg dialog(&m_window);
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        auto* target = dialog.findChild<QWidget*>(focus);
        QVERIFY(target);
        target->setFocus(Qt::OtherFocusReason);
        QCOMPARE(QApplication::focusWidget(), target);
        QScrollBar* bar = dialog.findChild<QScrollArea*>("scrollArea")->verticalScrollBar();
        // The range must exceed two steps so that a move from the middle is not cut off at an end.
        // With a step of 20 and a maximum of 41 the bar starts at 20, and both 0 and 40 can be
        // reached.
        QVERIFY(bar->maximum() > 2 * bar->singleStep());
        bar->setValue(bar->maximum() / 2);
        const int before = bar->value();
        QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(stepped.count(), 0);
        // With a step of 20 and a start of 50, Up must give 30, Down 70, and Left or Right must
        // leave 50.
        QCOMPARE(bar->value(), before + step * bar->singleStep());
    }

    void noticesOfTheLibraries()
    {
        // "licenses.txt" beside the executable, gathered at build time.
        QFile file(QCoreApplication::applicationDirPath() + "/licenses.txt");
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString notices = QString::fromUtf8(file.readAll());
        // The run of equals signs ties each name to a section heading, so a library merely
        // mentioned inside another's notice does not count. The name is matched as a prefix, so a
        // longer version number after "Qt 5" still passes.
        for (const char* library : {"Qt 5", "LibRaw", "Exiv2", "LibTIFF", "Lensfun", "libjpeg-turbo", "zlib"})
            QVERIFY2(notices.contains(QLatin1String("==================== ") + QLatin1String(library)),
                     library);
        QVERIFY(notices.contains("GNU Lesser General Public License") || notices.contains("LGPL"));
        CAboutDlg dialog(&m_window);
        // The label must hold the file's text unchanged, decoded as UTF-8.
        QCOMPARE(label(&dialog, "licenseLabel")->text(), notices);
    }

    void links_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("opened");
        QTest::newRow("web") << "https://www.orvo-imaging.example/privacy" << true;
        QTest::newRow("plain web") << "http://www.orvo-imaging.example/" << true;
        QTest::newRow("mail") << "mailto:someone@example.invalid" << false;
        QTest::newRow("relative") << "privacy.html" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
    }

    void links()
    {
        QFETCH(QString, link);
        QFETCH(bool, opened);
        // Schemes that must be refused are listed too, so a mail or file link opened by mistake
        // shows up in the count. It has to exist before the link is clicked.
        LumTest::OpenedUrls catcher({"http", "https", "mailto", "file"});
        CAboutDlg dialog(&m_window);
        dialog.onLinkClicked(link);
        QCOMPARE(catcher.urls.size(), opened ? 1 : 0);
    }

    void closesOnPressOutsideOnly()
    {
        CAboutDlg dialog(&m_window);
        bool stillOpenAfterInsidePress = false;
        // Fires once exec() below has started its event loop, so the presses reach an open card.
        // Capturing by reference is fine because exec() keeps this frame alive.
        QTimer::singleShot(0, &dialog, [&] {
            QTest::mousePress(&dialog, Qt::LeftButton, {}, QPoint(100, 100));
            QTest::mouseRelease(&dialog, Qt::LeftButton, {}, QPoint(100, 100));
            stillOpenAfterInsidePress = dialog.isVisible();
            // The window stays usable while the card is open; a press there closes it.
            QTest::mousePress(&m_window, Qt::LeftButton, {}, QPoint(5, 5));
        });
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
        QVERIFY(stillOpenAfterInsidePress);
        // Completes the press made in the timer, so the following tests do not start with the
        // button held down.
        QTest::mouseRelease(&m_window, Qt::LeftButton, {}, QPoint(5, 5));
    }

    // Shown again (the first show leaves the place to the base dialog, which
    // centres on the screen), the card centres on the main window's pages,
    // wherever the window stands.
    void centredOnThePagesWhenShownAgain()
    {
        CAboutDlg dialog(&m_window);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.hide();
        m_window.move(150, 40);
        // A window manager may carry out the move later, so the position is polled before the card
        // is shown again.
        QTRY_COMPARE(m_window.pos(), QPoint(150, 40));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QPoint pages = m_stack->mapToGlobal(m_stack->rect().center());
        const QPoint card = dialog.mapToGlobal(dialog.rect().center());
        // QRect::center() rounds to whole pixels: a width of 1200 gives 599 and a width of 541
        // gives 270. A small tolerance absorbs that rounding on both axes.
        QVERIFY2((card - pages).manhattanLength() <= 2,
                 qPrintable(QString("card centre %1,%2, pages centre %3,%4")
                                .arg(card.x())
                                .arg(card.y())
                                .arg(pages.x())
                                .arg(pages.y())));
    }

    void closesWhenDeactivated()
    {
        CAboutDlg dialog(&m_window);
        QTimer::singleShot(0, &dialog, [&] {
            // Sending the event directly avoids depending on a window manager to move activation
            // elsewhere. sendEvent() delivers it before returning, so a local event object is
            // enough.
            QEvent deactivate(QEvent::WindowDeactivate);
            QApplication::sendEvent(&dialog, &deactivate);
        });
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    }
};

LUM_TEST_MAIN(tst_AboutDlg)
#include "tst_AboutDlg.moc"
