// The pane carousel: placement by offset, stepping with rotation both ways,
// the animation and its interruption.
#include "support/TestMain.h"

#include "modules/qvStandalone/FilePreview/FilePreviewWidget.h"
#include "modules/qvStandalone/FilePreview/FilePreviewsLayout.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTimer>

class tst_FilePreviewsLayout : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_host.reset(new QWidget);
        m_host->resize(400, 300);
        m_a = new CFilePreviewWidget(m_host.get());
        m_b = new CFilePreviewWidget(m_host.get());
        m_c = new CFilePreviewWidget(m_host.get());
        m_layout = new CFilePreviewsLayout(m_a, m_b, m_c, m_host.get());
        m_host->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_host.get()));
    }
    void cleanup() { m_host.reset(); }

    void placement()
    {
        QCOMPARE(m_host->layout(), m_layout);
        QCOMPARE(m_layout->count(), 3);
        QCOMPARE(m_b->geometry(), QRect(0, 0, 400, 300));
        QCOMPARE(m_a->geometry(), QRect(-400, 0, 400, 300));
        QCOMPARE(m_c->geometry(), QRect(400, 0, 400, 300));
        // Half a width to the right: the current pane is half out on the
        // right, the previous pane shows its right half on the left.
        m_layout->setXOffset(200);
        QTRY_COMPARE(m_b->geometry(), QRect(200, 0, 400, 300));
        QCOMPARE(m_a->geometry(), QRect(-200, 0, 400, 300));
        m_layout->addXOffsetDelta(-40);
        m_layout->addXOffsetDelta(-40);
        QCOMPARE(m_layout->xOffset(), 120);
        QTRY_COMPARE(m_b->geometry(), QRect(120, 0, 400, 300));
        // A swipe given up after the panes followed it: they return.
        m_layout->resetXOffset();
        QCOMPARE(m_layout->xOffset(), 0);
        QTRY_COMPARE(m_b->geometry(), QRect(0, 0, 400, 300));
    }

    void foreignItemsIgnored()
    {
        auto* label = new QLabel(m_host.get());
        static_cast<QLayout*>(m_layout)->addWidget(label);
        QCOMPARE(m_layout->count(), 3);
        QVERIFY(!m_layout->takeAt(0));
        QCOMPARE(m_layout->count(), 3);
    }

    // The area never shrinks below what the pane in view needs, its own
    // minimum included; the panes out of view do not count.
    void minimumFollowsTheCurrentPane()
    {
        const QSize hint = m_b->minimumSizeHint().expandedTo(QSize(0, 0));
        const QSize own = hint + QSize(150, 120);
        m_b->setMinimumSize(own);
        QCOMPARE(m_layout->minimumSize(), own);
        QVERIFY(m_host->minimumSizeHint().width() >= own.width());
        QVERIFY(m_host->minimumSizeHint().height() >= own.height());
        m_layout->rotateToNext(); // m_c in view, without a minimum of its own
        QCOMPARE(m_layout->minimumSize(), m_c->minimumSizeHint().expandedTo(QSize(0, 0)));
    }

    void rotation()
    {
        m_layout->rotateToNext();
        QCOMPARE(m_layout->currentPane(), m_c);
        QCOMPARE(m_layout->previousPane(), m_b);
        QCOMPARE(m_layout->nextPane(), m_a);
        QTRY_COMPARE(m_c->geometry(), QRect(0, 0, 400, 300));
        QCOMPARE(m_a->geometry(), QRect(400, 0, 400, 300)); // the old previous, now one width right
        m_layout->rotateToPrevious();
        QCOMPARE(m_layout->currentPane(), m_b);
        QCOMPARE(m_layout->previousPane(), m_a);
        QCOMPARE(m_layout->nextPane(), m_c);
        m_layout->rotateToPrevious();
        QCOMPARE(m_layout->currentPane(), m_a);
        QCOMPARE(m_layout->previousPane(), m_c);
        QCOMPARE(m_layout->nextPane(), m_b);
        QTRY_COMPARE(m_a->geometry(), QRect(0, 0, 400, 300));
    }

    void animation()
    {
        m_layout->animateTo(0); // nothing to do: returns at once
        QVERIFY(!m_layout->isAnimating());
        m_layout->animateTo(-400);
        QCOMPARE(m_layout->xOffset(), -400);
        QVERIFY(!m_layout->isAnimating());
        QTRY_COMPARE(m_c->geometry(), QRect(0, 0, 400, 300));
    }

    void resetStopsAnimation()
    {
        QTimer::singleShot(60, m_layout, &CFilePreviewsLayout::resetXOffset);
        m_layout->animateTo(400); // returns when the reset deletes the animation
        QVERIFY(!m_layout->isAnimating());
        QCOMPARE(m_layout->xOffset(), 0);
    }

private:
    std::unique_ptr<QWidget> m_host;
    CFilePreviewWidget *m_a = nullptr, *m_b = nullptr, *m_c = nullptr;
    CFilePreviewsLayout* m_layout = nullptr;
};

LUM_TEST_MAIN(tst_FilePreviewsLayout)
#include "tst_FilePreviewsLayout.moc"
