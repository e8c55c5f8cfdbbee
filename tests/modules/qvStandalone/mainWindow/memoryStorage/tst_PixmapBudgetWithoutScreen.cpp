#include "support/TestMain.h"

#include "modules/qvStandalone/mainWindow/memoryStorage/FileBrowserThumbnailPixmapCache.h"

// Without a screen the depth is unknown; the budget must stay bounded.
class tst_PixmapBudgetWithoutScreen : public QObject
{
    Q_OBJECT
private slots:
    void budgetFallsBackToFourBytesPerPixel()
    {
        QCOMPARE(FileBrowserThumbnailPixmapCache::bytesPerScreenPixel(), 0);
        QCOMPARE(FileBrowserThumbnailPixmapCache(0x4000000).limit(), 16777.216);
    }
};

LUM_TEST_GUILESS_MAIN(tst_PixmapBudgetWithoutScreen)
#include "tst_PixmapBudgetWithoutScreen.moc"
