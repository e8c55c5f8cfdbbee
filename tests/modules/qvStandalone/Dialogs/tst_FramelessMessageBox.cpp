// The frameless message box: buttons and roles, results of exec, factories.
#include "modules/qvStandalone/Dialogs/FramelessMessageBox.h"

#include "support/LogSearch.h"
#include "support/TestMain.h"

#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Opens frameless message boxes, presses, closes or quits them, and compares what they report
// afterwards. A box comes from a factory or straight from its constructor, gets its buttons from
// descriptions filled in by this helper, and is then shown or run modally. Because exec blocks,
// the modal tests register their action beforehand; it fires inside the box's own loop and has to
// end it. The log reader is started once, before the tests, and the refusal test searches it for
// the text that rejected buttons leave.
FramelessMessageBox::Button button(FramelessMessageBox* box, const QString& text,
                                   FramelessMessageBoxButtonRole role, int alignment = 1)
{
    FramelessMessageBox::Button b;
    b.text = text;
    b.objectName = QStringLiteral("pb") + text;
    b.receiver = box;
    // accept() ends a modal box with result 1, which the click and Return rows of execResults
    // expect from exec.
    b.member = SLOT(accept());
    b.role = role;
    b.alignment = alignment;
    return b;
}

// Runs `action` once the box's modal loop is running.
void whenShown(FramelessMessageBox* box, std::function<void()> action)
{
    // The zero timer puts the action off until the event loop next turns, so it runs inside exec
    // rather than within the emission of shown. The action is copied into the lambda, but whatever
    // it captures by reference must outlive the loop.
    QObject::connect(box, &FramelessMessageBox::shown, box, [action] { QTimer::singleShot(0, action); });
}
} // namespace

// QtTest runs the private slots in the order they are declared, so a new test belongs before
// quitWhileOpen. A slot ending in _data supplies the rows for the slot of the same name.
class tst_FramelessMessageBox : public QObject
{
    Q_OBJECT

    LumTest::AppLogReader m_log;

private slots:
    // When initTestCase fails, QtTest skips the test functions, so no log search runs against a
    // reader that did not start.
    void initTestCase() { QVERIFY(m_log.start()); }

    void refusedButtons()
    {
        std::unique_ptr<FramelessMessageBox> box(FramelessMessageBox::createInformation(
            nullptr, "Done", "Next?", Qt::AlignRight, Qt::AlignHCenter));
        m_log.take();
        QVERIFY(box->addButton(button(box.get(), "OK", FramelessMessageBoxButtonRole::OkRole)));
        // Text and object name differ from the first button's; the repeated role alone gets this
        // one refused.
        QVERIFY(!box->addButton(button(box.get(), "Again", FramelessMessageBoxButtonRole::OkRole)));
        QVERIFY(LumTest::logShows(m_log, "ASSERT_X_RETURN_VALUE in FramelessMessageBox.cpp"));
        QVERIFY(!box->addButton(button(box.get(), "None", FramelessMessageBoxButtonRole::NoRole)));
        QVERIFY(LumTest::logShows(m_log, ": Bug!!!"));
        // Refused buttons must not leave a widget behind in the box: after three calls there is
        // one child.
        QCOMPARE(box->findChildren<FramelessMessageBoxButton*>().size(), 1);

        // A role stays taken after its button is gone.
        delete box->button(FramelessMessageBoxButtonRole::OkRole);
        QVERIFY(!box->addButton(button(box.get(), "OK", FramelessMessageBoxButtonRole::OkRole)));

        // A member that cannot be connected is logged; the button is made.
        FramelessMessageBox::Button broken =
            button(box.get(), "Export", FramelessMessageBoxButtonRole::ExportRole);
        // SLOT() is only a string, so the missing slot shows up when the connection is made at run
        // time, not when this compiles.
        broken.member = SLOT(noSuchSlot());
        m_log.take();
        QVERIFY(box->addButton(broken));
        QVERIFY(LumTest::logShows(m_log, "ASSERT in FramelessMessageBox.cpp"));
    }

    void rightHandButtonsOrder_data()
    {
        // The alignment travels as an int and is turned back into Qt::Alignment where the box is
        // made.
        QTest::addColumn<int>("buttonsAlignment");
        QTest::addColumn<bool>("centred");
        QTest::newRow("right") << int(Qt::AlignRight) << false;
        QTest::newRow("centred") << int(Qt::AlignCenter) << true;
    }

    // Right-hand buttons line up from the right edge inwards in the order they are added: A, B, C
    // appears on screen as C, B, A. Both rows check this order and the spacing; they differ in
    // where the group as a whole sits.
    void rightHandButtonsOrder()
    {
        QFETCH(int, buttonsAlignment);
        QFETCH(bool, centred);
        std::unique_ptr<FramelessMessageBox> box(FramelessMessageBox::createInformation(
            nullptr, "Processing done!", "What do you want to do next?", Qt::Alignment(buttonsAlignment),
            Qt::AlignHCenter | Qt::AlignTop));
        auto* a = box->addButton(button(box.get(), "A", FramelessMessageBoxButtonRole::ExportRole));
        auto* b = box->addButton(button(box.get(), "B", FramelessMessageBoxButtonRole::ViewResultsRole));
        auto* c = box->addButton(button(box.get(), "C", FramelessMessageBoxButtonRole::OkRole));
        // Alignment 0 puts this button on the left, apart from the other three, which take the
        // helper's default of 1.
        auto* left =
            box->addButton(button(box.get(), "L", FramelessMessageBoxButtonRole::ShowInShellRole, 0));
        box->resize(600, 300);
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box.get()));
        box->resize(600, box->height());
        // Lets pending resize and layout events run, so that the positions read below are the
        // final ones.
        QCoreApplication::processEvents();
        QVERIFY(c->x() < b->x());
        QVERIFY(b->x() < a->x());
        // QRect::right() is x + width - 1, the last pixel inside the button, hence the extra 1.
        // With C ending at pixel 179 and B starting at 191, the gap is 191 - 179 - 1 = 11.
        QCOMPARE(b->x() - c->geometry().right() - 1, 11);
        QCOMPARE(a->x() - b->geometry().right() - 1, 11);
        QCOMPARE(a->height(), 36);
        QVERIFY(a->width() >= 80);
        QVERIFY(left->x() < c->x());
        const int rightGap = box->width() - 25 - a->geometry().right() - 1;
        const int leftGap = c->x() - left->geometry().right() - 1;
        // Centred means that the A to C group has similar room on both sides: more than 20 pixels
        // on the right, and less than 40 pixels of difference from the gap after L.
        if (centred)
            QVERIFY2(rightGap > 20 && qAbs(rightGap - (leftGap)) < 40,
                     qPrintable(QString("%1 %2").arg(rightGap).arg(leftGap)));
        else
            QCOMPARE(rightGap, 0);
    }

    // A button with CloseRole goes into the header beside the title, not into the button row, and
    // must not push the icon and title off centre.
    void closeButtonInHeader()
    {
        std::unique_ptr<FramelessMessageBox> box(FramelessMessageBox::createInformation(
            nullptr, "Title", "Text", Qt::AlignRight, Qt::AlignCenter));
        FramelessMessageBox::Button closeButton =
            button(box.get(), "", FramelessMessageBoxButtonRole::CloseRole);
        // Replaces the name the helper builds, which would be a bare "pb" because the text is
        // empty.
        closeButton.objectName = QStringLiteral("pbCloseDialog");
        auto* close = box->addButton(closeButton);
        box->resize(500, 250);
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box.get()));
        QWidget* header = box->findChild<QWidget*>("wHeader");
        QLabel* title = box->findChild<QLabel*>("lbTitle");
        QWidget* mark = box->findChild<QWidget*>("wMark");
        QCOMPARE(close->parentWidget(), header);
        QVERIFY(close->x() > title->geometry().right());
        QCOMPARE(close->y(), 0); // top of the header row
        // Icon and title stay centred in the header.
        const int contentCentre = (mark->x() + title->geometry().right()) / 2;
        QVERIFY2(qAbs(contentCentre - header->width() / 2) <= 12, qPrintable(QString::number(contentCentre)));
    }

    // Result 1 does not by itself mean a button was pressed: forceClose gives it too. The flags
    // tell the cases apart, and at most one of the three is true in a row.
    void execResults_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("escape");
        QTest::addColumn<bool>("forced");
        QTest::addColumn<bool>("clicked");
        QTest::newRow("escape") << "escape" << 0 << true << false << false;
        QTest::newRow("button") << "button" << 1 << false << false << true;
        QTest::newRow("Return presses OK") << "return" << 1 << false << false << true;
        QTest::newRow("Enter presses OK") << "enter" << 1 << false << false << true;
        QTest::newRow("closed by the window") << "close" << 0 << false << true << false;
        QTest::newRow("forceClose") << "force" << 1 << false << true << false;
        // The click has already accepted the box, so the result stays 1. With the button gone
        // there is nothing to return from clickedButton, and the box counts as force closed.
        QTest::newRow("button deleted after the click") << "deleted" << 1 << false << true << false;
    }

    void execResults()
    {
        QFETCH(QString, how);
        QFETCH(int, result);
        QFETCH(bool, escape);
        QFETCH(bool, forced);
        QFETCH(bool, clicked);

        std::unique_ptr<FramelessMessageBox> box(FramelessMessageBox::createWarning(
            nullptr, "Warning", "Something", QString(), QString(), QString(), {}, Qt::AlignCenter));
        FramelessMessageBoxButton* ok =
            box->addButton(button(box.get(), "OK", FramelessMessageBoxButtonRole::OkRole));
        QSignalSpy shown(box.get(), &FramelessMessageBox::shown);
        // Capturing by reference works here because the action runs while exec below is still on
        // the stack, so box, ok and how are alive.
        whenShown(box.get(), [&] {
            if (how == "escape")
                QTest::keyClick(box.get(), Qt::Key_Escape);
            else if (how == "return")
                QTest::keyClick(box.get(), Qt::Key_Return);
            else if (how == "enter")
                QTest::keyClick(box.get(), Qt::Key_Enter, Qt::KeypadModifier);
            else if (how == "button")
                QTest::mouseClick(ok, Qt::LeftButton);
            else if (how == "close")
                box->close();
            else if (how == "force")
                box->forceClose();
            else if (how == "deleted") {
                // The click goes first so that accept() has run; the button then disappears before
                // exec returns and the results are read.
                QTest::mouseClick(ok, Qt::LeftButton);
                delete ok;
            }
            // Every way above ends the box; one that did not must fail, not hang.
            if (box->isVisible())
                box->reject();
        });
        QCOMPARE(box->exec(), result);
        QCOMPARE(box->isEscapePressed(), escape);
        QCOMPARE(box->isForceClosed(), forced);
        QCOMPARE(box->clickedButton() != nullptr, clicked);
        if (clicked) {
            // Skipped for the "deleted" row, where ok no longer points to a live button.
            QCOMPARE(box->clickedButton(), ok);
            QCOMPARE(box->clickedButton()->role(), FramelessMessageBoxButtonRole::OkRole);
        }
        QCOMPARE(shown.count(), 1);
    }

    // Covers the button alone, without running the box. The clicked text waits until
    // onButtonClicked, and both the disabled and the clicked state hold back the clicked signal.
    void clickedTextAndStates()
    {
        FramelessMessageBox box(nullptr);
        auto* b = box.addButton(button(&box, "Export", FramelessMessageBoxButtonRole::ExportRole));
        b->setClickedText("Exporting...");
        QCOMPARE(b->text(), QStringLiteral("Export"));
        b->onButtonClicked();
        QCOMPARE(b->text(), QStringLiteral("Exporting..."));
        QSignalSpy clicks(b, &QPushButton::clicked);
        b->setDisabledState(true);
        QCOMPARE(b->property("DisabledState").toBool(), true);
        b->click();
        // The spy was made after the direct onButtonClicked call, so it counts click() calls from
        // here on: 0 while disabled, 1 once enabled again, and still 1 in the clicked state.
        QCOMPARE(clicks.count(), 0);
        b->setDisabledState(false);
        b->click();
        QCOMPARE(clicks.count(), 1);
        b->setClickedState();
        QCOMPARE(b->property("ClickedState").toBool(), true);
        b->click();
        QCOMPARE(clicks.count(), 1);
    }

    void warningContent()
    {
        // The empty additional text and the empty item list must add no widgets, which leaves the
        // main label and a spacer in the layout.
        std::unique_ptr<FramelessMessageBox> plain(
            FramelessMessageBox::createWarning(nullptr, "Some files were not added", "Main", "color: red;",
                                               QString(), QString(), {}, Qt::AlignCenter));
        auto* layout = plain->findChild<QVBoxLayout*>("messageLayout");
        QVERIFY(layout);
        QCOMPARE(layout->count(), 2);
        QCOMPARE(layout->itemAt(0)->widget()->objectName(), QStringLiteral("lbMainWarningMessage"));
        QCOMPARE(layout->itemAt(0)->widget()->styleSheet(), QStringLiteral("color: red;"));
        QVERIFY(layout->itemAt(1)->spacerItem());
        QCOMPARE(layout->itemAt(1)->spacerItem()->sizeHint(), QSize(10, 10));
        QVERIFY(!plain->findChild<QListWidget*>());

        // With the optional parts given, the second label and the list appear, and the items keep
        // the order they were passed in.
        std::unique_ptr<FramelessMessageBox> full(FramelessMessageBox::createWarning(
            nullptr, "Title", "Main", QString(), "More", "color: blue;", {"a.CR2", "b.NEF"}, Qt::AlignLeft));
        QVERIFY(full->findChild<QLabel*>("lbAdditionalWarningMessage"));
        auto* list = full->findChild<QListWidget*>("warningItemList");
        QVERIFY(list);
        QCOMPARE(list->count(), 2);
        QCOMPARE(list->item(1)->text(), QStringLiteral("b.NEF"));
        QCOMPARE(list->item(1)->toolTip(), QStringLiteral("b.NEF"));
        // Long names lose their middle, so the start and the extension stay readable; the tooltip
        // carries the whole name.
        QCOMPARE(list->textElideMode(), Qt::ElideMiddle);
        QCOMPARE(list->selectionMode(), QAbstractItemView::NoSelection);
        QCOMPARE(full->findChild<QLabel*>("lbTitle")->text(), QStringLiteral("Title"));
    }

    void firstShowOnly()
    {
        QWidget parent;
        // Small and in the corner, so that centring on the parent could not be mistaken for
        // centring on the screen.
        parent.setGeometry(0, 0, 200, 200);
        parent.show();
        FramelessMessageBox box(&parent);
        QSignalSpy shown(&box, &FramelessMessageBox::shown);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        const QRect area = parent.screen()->availableGeometry();
        // Two pixels of slack absorb the rounding of halved sizes.
        QVERIFY(qAbs(box.frameGeometry().center().x() - area.center().x()) <= 2);
        QVERIFY(box.windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(box.testAttribute(Qt::WA_TranslucentBackground));
        // A position set after the first show has to survive hiding and showing again; a second
        // centring would move the box away from (5, 5), and a second shown signal would raise the
        // count to 2.
        box.move(5, 5);
        box.hide();
        box.show();
        QCOMPARE(box.pos(), QPoint(5, 5));
        QCOMPARE(shown.count(), 1);
    }

    // Last: quitting leaves the application's loops ended for this process.
    void quitWhileOpen()
    {
        std::unique_ptr<FramelessMessageBox> box(FramelessMessageBox::createInformation(
            nullptr, "Done", "Next?", Qt::AlignRight, Qt::AlignHCenter));
        box->addButton(button(box.get(), "OK", FramelessMessageBoxButtonRole::OkRole));
        // Quitting ends the box's nested loop from outside, with no button and no call on the box
        // itself.
        whenShown(box.get(), [] { QCoreApplication::quit(); });
        // The result is 0, as for Escape, whereas forceClose gives 1; isForceClosed is what tells
        // quitting from Escape.
        QCOMPARE(box->exec(), 0);
        QVERIFY(box->isForceClosed());
        QVERIFY(!box->clickedButton());
    }
};

LUM_TEST_MAIN(tst_FramelessMessageBox)
#include "tst_FramelessMessageBox.moc"
