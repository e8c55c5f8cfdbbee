/*
 * Tests the parts of the module dialog one at a time, with no network and no stored choices: size
 * texts, the states of an item, the row that draws it, the list that keeps one item checked, and
 * the striped bar. Downloads are played by calling the item's slots with made-up ids, after which
 * the item or its row is read. Child widgets are found by object name, so renaming one in the
 * widget breaks the tests here. Each slot builds its own objects and does not depend on the
 * others.
 */
#include "modules/qvStandalone/cafDialog/CafItem.h"
#include "modules/qvStandalone/cafDialog/CafListItemWidget.h"
#include "modules/qvStandalone/cafDialog/CafListWidget.h"
#include "modules/qvStandalone/cafDialog/ProgressWidget.h"

#include "support/TestMain.h"

#include <QLabel>
#include <QProgressBar>
#include <QRadioButton>
#include <QSignalSpy>

using State = CCafItem::ModuleState;

namespace {
QString statusText(const CafListItemWidget& row)
{
    return row.findChild<QLabel*>("mStatusLabel")->text();
}
// The rows tested with this are never shown, so isVisible() would be false for every child.
// isVisibleTo() tells whether the child would appear once its row does.
bool statusShown(const CafListItemWidget& row)
{
    return row.findChild<QWidget*>("mStatusWidget")->isVisibleTo(&row);
}
bool progressShown(const CafListItemWidget& row)
{
    return row.findChild<QWidget*>("mProgressWidget")->isVisibleTo(&row);
}
} // namespace

/// Module rows, group lists, the size texts and the striped bar.
class tst_CafWidgets : public QObject
{
    Q_OBJECT
private slots:
    // The unit changes only above 1024, not at it: 1024 stays in bytes, while 1025 / 1024 = 1.001
    // gives "1.0KB". The same holds one step up, where 1048576 is still "1024.0KB" and one byte
    // more is "1.0MB".
    void formatDataSize_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << qint64(0) << "0B";
        QTest::newRow("1024") << qint64(1024) << "1024B";
        QTest::newRow("1025") << qint64(1025) << "1.0KB";
        QTest::newRow("1536") << qint64(1536) << "1.5KB";
        QTest::newRow("1048576") << qint64(1048576) << "1024.0KB";
        QTest::newRow("1048577") << qint64(1048577) << "1.0MB";
        QTest::newRow("3 MB") << qint64(3145728) << "3.0MB";
    }

    void formatDataSize()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        // The leading colons are needed because this slot has the same name as the free function
        // and hides it.
        QCOMPARE(::formatDataSize(bytes), text);
    }

    // stateSignals counts from the start of the download: one signal for entering eDownloading and
    // one for leaving it. A download that is still running therefore has 1.
    void stateMachine_data()
    {
        QTest::addColumn<State>("start");
        QTest::addColumn<QString>("event");
        QTest::addColumn<State>("end");
        QTest::addColumn<int>("stateSignals");
        QTest::newRow("downloaded") << State::eToBeDownloaded << "done" << State::eDownloaded << 2;
        QTest::newRow("network error") << State::eToBeDownloaded << "network" << State::eNetworkFailure << 2;
        // A save error or a cancel brings back the state from before the download, while a network
        // error has a state of its own. The next two rows start from other states to show that the
        // old one is restored, not a fixed one.
        QTest::newRow("save error back") << State::eToBeDownloaded << "save" << State::eToBeDownloaded << 2;
        QTest::newRow("cancelled back")
            << State::eNetworkFailure << "cancelled" << State::eNetworkFailure << 2;
        QTest::newRow("cancel slot back") << State::eOutOfDate << "cancel" << State::eOutOfDate << 2;
        QTest::newRow("other download ignored")
            << State::eToBeDownloaded << "other" << State::eDownloading << 1;
    }

    void stateMachine()
    {
        QFETCH(State, start);
        QFETCH(QString, event);
        QFETCH(State, end);
        QFETCH(int, stateSignals);
        CCafItem item("lens-a", "Lens A", start, 0);
        QCOMPARE(item.state(), start);
        // Created after the item, so the first signal it can count is the one from
        // onDownloadStarted.
        QSignalSpy changes(&item, &CCafItem::moduleStateChanged);
        item.onDownloadStarted("{id}");
        QCOMPARE(item.state(), State::eDownloading);
        QCOMPARE(item.downloadId(), QString("{id}"));
        if (event == "done")
            item.onDownloaded("{id}");
        else if (event == "network")
            item.onDownloadError("{id}", CDownloadManager::eNetworkError);
        else if (event == "save")
            item.onDownloadError("{id}", CDownloadManager::eSaveError);
        else if (event == "cancelled")
            item.onDownloadError("{id}", CDownloadManager::eOperationCancelled);
        else if (event == "cancel")
            item.onDownloadCanceled();
        else {
            // Events that carry another download's id must change neither the state nor the signal
            // count nor the stored id.
            item.onDownloaded("{other}");
            item.onDownloadError("{other}", CDownloadManager::eNetworkError);
            item.onProgressChanged("{other}", 5, 10);
        }
        QCOMPARE(item.state(), end);
        QCOMPARE(changes.count(), stateSignals);
        // The id is cleared however the download ends, and kept only while it is still running, as
        // in the "other" row.
        QCOMPARE(item.downloadId().isEmpty(), event != "other");
    }

    void progressText()
    {
        CCafItem item("lens-a", "Lens A", State::eToBeDownloaded, 0);
        QCOMPARE(item.progressText(), QString("Waiting..."));
        item.onDownloadStarted("{id}");
        QSignalSpy progress(&item, &CCafItem::itemProgressChanged);
        item.onProgressChanged("{id}", 1536, 3145728);
        QCOMPARE(progress.count(), 1);
        // 1536 / 1024 = 1.5 and 3145728 / 1048576 = 3, each with its own unit. The space at the
        // end is part of the text.
        QCOMPARE(item.progressText(), QString("1.5KB / 3.0MB "));
    }

    // Flag 1 marks the module in use, and its text wins over the state, so an outdated module in
    // use still reads "Currently used". Flag 2 goes with the "none" row, which shows no status at
    // all. An outdated module not in use reads "Downloaded", the same as a current one.
    void rowStatus_data()
    {
        QTest::addColumn<State>("state");
        QTest::addColumn<int>("flags");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("status");
        QTest::addColumn<bool>("progress");
        QTest::newRow("used") << State::eDownloaded << 1 << "Currently used" << true << false;
        QTest::newRow("used, out of date") << State::eOutOfDate << 1 << "Currently used" << true << false;
        QTest::newRow("downloaded") << State::eDownloaded << 0 << "Downloaded" << true << false;
        QTest::newRow("out of date") << State::eOutOfDate << 0 << "Downloaded" << true << false;
        QTest::newRow("to download") << State::eToBeDownloaded << 0 << "To be downloaded" << true << false;
        QTest::newRow("failed") << State::eNetworkFailure << 0 << "No internet connection" << true << false;
        QTest::newRow("none") << State::eNotApplied << 2 << "" << false << false;
        QTest::newRow("downloading") << State::eDownloading << 0 << "" << false << true;
    }

    void rowStatus()
    {
        QFETCH(State, state);
        QFETCH(int, flags);
        QFETCH(QString, text);
        QFETCH(bool, status);
        QFETCH(bool, progress);
        CCafItem item("lens-a", "Lens A", State::eToBeDownloaded, flags);
        // The state is set before the row exists, so the row has to draw it correctly from the
        // start and not only on a change.
        item.setState(state);
        CafListItemWidget row(&item);
        QCOMPARE(statusText(row), text);
        QCOMPARE(statusShown(row), status);
        QCOMPARE(progressShown(row), progress);
        QVERIFY(!row.findChild<QLabel*>("mCaptionIcon")->isVisibleTo(&row));
        // The height is the same for every state, so rows do not jump when the status gives way to
        // the progress bar.
        QCOMPARE(row.height(), 38);
    }

    void rowProgressBeforeAndAfterTotal()
    {
        CCafItem item("lens-a", "Lens A", State::eToBeDownloaded, 0);
        CafListItemWidget row(&item);
        item.onDownloadStarted("{id}");
        auto* bar = row.findChild<QProgressBar*>("mProgressBar");
        QVERIFY(progressShown(row));
        // The bar stands at 24 with no text until a total is known. A total of 0 gives no share to
        // work out, so the report of 0 of 0 below leaves it there; 1536 of 3072 then makes 50.
        QCOMPARE(bar->value(), 24);
        QCOMPARE(row.findChild<QLabel*>("mProgressLabel")->text(), QString());
        item.onProgressChanged("{id}", 0, 0);
        QCOMPARE(bar->value(), 24);
        item.onProgressChanged("{id}", 1536, 3072);
        QCOMPARE(bar->value(), 50);
        QCOMPARE(row.findChild<QLabel*>("mProgressLabel")->text(), QString("1.5KB / 3.0KB "));
        // Checking another row redraws this one: the bar stays where the download is.
        item.setChecked(false);
        QCOMPARE(bar->value(), 50);
        item.onDownloaded("{id}");
        QCOMPARE(statusText(row), QString("Downloaded"));
        QVERIFY(!progressShown(row));
    }

    void listChecksAndClicks()
    {
        QList<CCafItem*> items{
            new CCafItem("lens-a", "Lens A", State::eToBeDownloaded, 0, this),
            new CCafItem("lens-b", "Lens B", State::eToBeDownloaded, 0, this),
            new CCafItem("", "None of the above (correction won't be applied)", State::eNotApplied, 2, this)};
        CafListWidget list(items, {QFileInfo("/p/IMG_0001.CR2")});
        // Nothing stored: the first module is checked.
        QCOMPARE(list.checkedCaf(), items.at(0));
        // The key is built from the cids of the modules; the empty cid of the "none" row is left
        // out.
        QCOMPARE(list.groupKey(), (QStringList{"lens-a", "lens-b"}));
        list.resize(560, 200);
        list.show();
        QSignalSpy changed(&list, &CafListWidget::checkedCafChanged);
        auto rows = list.findChildren<CafListItemWidget*>();
        QCOMPARE(rows.size(), 3);
        CafListItemWidget* first = nullptr;
        CafListItemWidget* second = nullptr;
        // Rows are told apart by the tooltip of their caption, so the test does not rely on the
        // order in which findChildren returns them.
        for (CafListItemWidget* row : rows) {
            const QString name = row->findChild<QLabel*>("mCaptionLabel")->toolTip();
            if (name == "Lens A")
                first = row;
            else if (name == "Lens B")
                second = row;
        }
        QVERIFY(first && second);
        // A right click must not change the choice. The point lies at half the row's height of 38
        // and away from the radio button, so it tests the row itself.
        QTest::mouseClick(second, Qt::RightButton, {}, QPoint(200, 19));
        QCOMPARE(list.checkedCaf(), items.at(0));
        QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(200, 19));
        QCOMPARE(list.checkedCaf(), items.at(1));
        // Of the two clicks only the left one counts, and unchecking the first module adds no
        // signal of its own.
        QCOMPARE(changed.count(), 1);
        QVERIFY(!items.at(0)->isChecked());
        // Qt makes radio buttons exclusive only among children of one parent, and here each sits
        // in its own row. The list has to clear the others, which this count checks.
        int checkedRadios = 0;
        for (CafListItemWidget* row : rows)
            checkedRadios += row->findChild<QRadioButton*>("mRadioButton")->isChecked() ? 1 : 0;
        QCOMPARE(checkedRadios, 1);
        QVERIFY(second->findChild<QRadioButton*>("mRadioButton")->isChecked());
        // A click on the radio button itself checks its row as well.
        QTest::mouseClick(first->findChild<QRadioButton*>("mRadioButton"), Qt::LeftButton);
        QCOMPARE(list.checkedCaf(), items.at(0));
        QVERIFY(!items.at(1)->isChecked());

        auto* caption = list.findChild<QLabel*>("mMainCaptionLabel");
        // The caption may settle only after the list is shown and laid out, so the check is
        // repeated until it holds or times out.
        QTRY_VERIFY(caption->text().startsWith("Choose the equipment used to take IMG_0001"));
        QCOMPARE(caption->toolTip(), QString("IMG_0001.CR2"));
    }

    void listPrefersCurrentlyUsed()
    {
        // The items belong to the test object, so both lists below can be built over the same
        // three.
        QList<CCafItem*> items{new CCafItem("lens-a", "Lens A", State::eToBeDownloaded, 0, this),
                               new CCafItem("lens-b", "Lens B", State::eDownloaded, 1, this),
                               new CCafItem("", "None", State::eNotApplied, 2, this)};
        CafListWidget list(items, {QFileInfo("/p/a.cr2"), QFileInfo("/p/b.cr2")});
        // The module in use is checked ahead of the first one in the list.
        QCOMPARE(list.checkedCaf(), items.at(1));
        list.resize(560, 200);
        list.show();
        auto* caption = list.findChild<QLabel*>("mMainCaptionLabel");
        QTRY_VERIFY(caption->text().startsWith("Choose the equipment used to take 2 pictures like a.cr2"));
        // The file name ends the caption as written, even when it looks like markup.
        CafListWidget other(items, {QFileInfo("/p/<b>a.cr2")});
        other.resize(560, 200);
        other.show();
        auto* otherCaption = other.findChild<QLabel*>("mMainCaptionLabel");
        QTRY_VERIFY2(otherCaption->text().endsWith("<b>a.cr2: "), qPrintable(otherCaption->text()));
        // Read as markup, the "<b>" would take no room and the label would ask for less width than
        // the plain text needs.
        QVERIFY(otherCaption->sizeHint().width() >=
                otherCaption->fontMetrics().horizontalAdvance(otherCaption->text()));
        // Only the checked item's state is passed on: the change of item 0 stays silent, the
        // change of item 1 gives one signal.
        QSignalSpy stateOfChecked(&list, &CafListWidget::checkedCafStateChanged);
        items.at(0)->setState(State::eNetworkFailure);
        QCOMPARE(stateOfChecked.count(), 0);
        items.at(1)->setState(State::eDownloading);
        QCOMPARE(stateOfChecked.count(), 1);
    }

    void stripedProgressBar()
    {
        ProgressWidget bar;
        QCOMPARE(bar.sizeHint(), QSize(249, 9));
        bar.resize(120, 9);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        const QImage fill = bar.fillPixmap().toImage();
        QCOMPARE(fill.size(), QSize(120, 9));
        // Along the top row the stripes repeat every six pixels: c1 c1 c2 c3 c3 c2.
        const QList<QRgb> period{qRgb(0xA5, 0xC1, 0xD3), qRgb(0xA5, 0xC1, 0xD3), qRgb(0x8C, 0xAB, 0xBF),
                                 qRgb(0x68, 0x8F, 0xA7), qRgb(0x68, 0x8F, 0xA7), qRgb(0x8C, 0xAB, 0xBF)};
        // Sixty columns cover the pattern ten times. Setting the alpha bits makes the pixel
        // comparable with qRgb(), which always yields opaque colours.
        for (int x = 0; x < 60; ++x)
            QCOMPARE(fill.pixel(x, 0) | 0xff000000, period.at(x % 6));
        // The stripes are diagonal: one pixel down is one pixel to the left.
        for (int x = 10; x < 60; ++x)
            QCOMPARE(fill.pixel(x - 1, 1), fill.pixel(x, 0));

        // Half of 120 pixels is 60, so x = 30 lies in the fill and x = 100 in the track.
        bar.setProgress(0.5);
        const QImage half = bar.grab().toImage();
        const QColor filled = half.pixelColor(30, 4);
        const QColor track = half.pixelColor(100, 4);
        // The stripe colours have a blue part of at least 0xA7 = 167 and the track only 0x3a = 58.
        // The limit of 150 separates them whichever stripe falls on this pixel.
        QVERIFY2(filled.blue() > 150, qPrintable(filled.name()));
        QCOMPARE(track.name(), QColor(0x3a, 0x3a, 0x3a).name());
    }
};

LUM_TEST_MAIN(tst_CafWidgets)
#include "tst_CafWidgets.moc"
