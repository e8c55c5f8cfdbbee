#include "modules/qvStandalone/mainWindow/ModalDialogWaiter.h"

#include "support/TestMain.h"

#include <QDialog>

/// A call held back while a modal dialog is up, and run once it has gone.
class tst_ModalDialogWaiter : public QObject
{
    Q_OBJECT

    QWidget m_window;

    static QDialog* modal(QWidget* parent)
    {
        auto* dialog = new QDialog(parent);
        dialog->setWindowModality(Qt::ApplicationModal);
        dialog->show();
        return dialog;
    }

private slots:
    void initTestCase()
    {
        m_window.resize(300, 200);
        m_window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_window));
    }

    void cleanup()
    {
        // A failed check leaves no dialog up for the next case.
        qDeleteAll(m_window.findChildren<QDialog*>(QString(), Qt::FindDirectChildrenOnly));
    }

    void runsFromTheEventLoopOnce()
    {
        int calls = 0;
        CModalDialogWaiter waiter([&] { ++calls; }, nullptr);
        waiter.request();
        waiter.request();
        QCOMPARE(calls, 0); // never from inside the caller
        QVERIFY(waiter.isPending());
        QTRY_COMPARE(calls, 1);
        QVERIFY(!waiter.isPending());
        QTest::qWait(50);
        QCOMPARE(calls, 1);
    }

    // However the dialog goes, the call waits for it and then runs once.
    void waitsForTheModalDialog_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("rejected") << "reject";
        QTest::newRow("hidden") << "hide";
        QTest::newRow("closed") << "close";
        QTest::newRow("deleted") << "delete";
    }

    void waitsForTheModalDialog()
    {
        QFETCH(QString, how);
        int calls = 0;
        CModalDialogWaiter waiter([&] { ++calls; }, nullptr);
        QPointer<QDialog> dialog = modal(&m_window);
        QTRY_COMPARE(QApplication::activeModalWidget(), dialog.data());
        waiter.request();
        QTest::qWait(100);
        QCOMPARE(calls, 0);
        QVERIFY(waiter.isPending());
        if (how == "reject")
            dialog->reject();
        else if (how == "hide")
            dialog->hide();
        else if (how == "close")
            dialog->close();
        else
            delete dialog;
        QTRY_COMPARE(calls, 1);
        QVERIFY(!waiter.isPending());
        QTest::qWait(50);
        QCOMPARE(calls, 1);
    }

    void waitsForEveryStackedDialog()
    {
        // A message box over the tour goes first: the tour still blocks.
        int calls = 0;
        CModalDialogWaiter waiter([&] { ++calls; }, nullptr);
        QPointer<QDialog> tour = modal(&m_window);
        QPointer<QDialog> box = modal(tour);
        QTRY_COMPARE(QApplication::activeModalWidget(), box.data());
        waiter.request();
        QTest::qWait(50);
        box->reject();
        QTRY_COMPARE(QApplication::activeModalWidget(), tour.data());
        QTest::qWait(100);
        QCOMPARE(calls, 0);
        tour->reject();
        QTRY_COMPARE(calls, 1);
    }
};

LUM_TEST_MAIN(tst_ModalDialogWaiter)
#include "tst_ModalDialogWaiter.moc"
