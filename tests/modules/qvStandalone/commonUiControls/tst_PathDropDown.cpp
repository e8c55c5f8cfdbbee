// The path drop-down and the rounded combo box it derives from.
#include "modules/qvStandalone/commonUiControls/PathDropDown.h"

#include "support/TestMain.h"

#include <UtilsDllLumetrav1/NativeDialogs.h>
#include <UtilsDllLumetrav1/ShellUtils.h>

#include <QTemporaryDir>

namespace {
// Takes the place of the system's folder dialog, so that no window opens and the test decides the
// answer. An empty folder stands for a cancelled dialog, as it does in QFileDialog.
class ScriptedDialogs : public ORVO_Lumetrav1::CNativeDialogs
{
public:
    QString folder;
    QString getExistingDirectory(QWidget*, const QString&, const QString&, QFileDialog::Options) override
    {
        return folder;
    }
};
} // namespace

class tst_PathDropDown : public QObject
{
    Q_OBJECT

    ScriptedDialogs m_dialogs;

private slots:
    void initTestCase() { ORVO_Lumetrav1::CNativeDialogs::setInstance(&m_dialogs); }
    // m_dialogs is a member of this test object, so its pointer is withdrawn before the object is
    // destroyed.
    void cleanupTestCase() { ORVO_Lumetrav1::CNativeDialogs::setInstance(nullptr); }

    void elided_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<int>("width"); // in average characters
        QTest::addColumn<QString>("expected");
        QTest::newRow("fits") << "Iceland"
                              << "2020" << 100 << "^\"Iceland\" in \"2020\"$";
        // The full text has 29 characters and 24 are allowed. The folder with its quotes takes 9
        // and " in " takes 4, which leaves the parent at most six letters before its dots.
        QTest::newRow("parent shortened first")
            << "Iceland"
            << "Expedition2020" << 24 << "^\"Iceland\" in \"Exp\\w*\\.\\.\\.\"$";
        // Shortening the parent to "Exp..." is not enough here, so the folder shrinks too: 8 + 4 +
        // 8 characters for "Ice..." in "Exp..." make exactly 20.
        QTest::newRow("then the folder")
            << "Icelandic fjords"
            << "Expedition2020" << 20 << "^\"Ice[\\w ]*\\.\\.\\.\" in \"Exp\\.\\.\\.\"$";
        QTest::newRow("three-letter parent stays") << "Icelandic fjords"
                                                   << "abc" << 24 << "^\"Ice[\\w ]*\\.\\.\\.\" in \"abc\"$";
        QTest::newRow("short names stay") << "Ice"
                                          << "abc" << 2 << "^\"Ice\" in \"abc\"$";
        // Cutting a four-letter name to three letters and three dots would make it longer, so it
        // stays whole even though the width is far too small.
        QTest::newRow("short text returned unchanged") << "Icel"
                                                       << "Expe" << 2 << "^\"Icel\" in \"Expe\"$";
    }

    void elided()
    {
        QFETCH(QString, folder);
        QFETCH(QString, parent);
        QFETCH(int, width);
        QFETCH(QString, expected);
        // With a fixed-width font, a width given in characters converts exactly to pixels; the
        // style hint picks a similar font if this one is absent.
        QFont font(QStringLiteral("Monospace"));
        font.setStyleHint(QFont::TypeWriter);
        font.setPixelSize(10);
        const QFontMetrics metrics(font);
        const int pixels = width * metrics.horizontalAdvance(QLatin1Char('x'));
        const QString text = CPathDropDown::elidedText(folder, parent, metrics, pixels);
        QVERIFY2(QRegularExpression(expected).match(text).hasMatch(), qPrintable(text));
        // Once both names carry dots, the text may still exceed the width, because each name keeps
        // at least three letters.
        if (text.contains("..."))
            QVERIFY(metrics.horizontalAdvance(text) <= pixels || text.count("...") == 2);
    }

    // A new control starts on the pictures folder at index 0, with "Custom" at index 1 and no tool
    // tip.
    void freshControl()
    {
        CPathDropDown combo;
        QCOMPARE(combo.count(), 2);
        QCOMPARE(combo.itemText(0), ORVO_Lumetrav1::getWindowsMyPicturesFolderName());
        QCOMPARE(combo.itemText(1), QStringLiteral("Custom"));
        QCOMPARE(combo.currentIndex(), 0);
        QCOMPARE(combo.toolTip(), QString());
        QCOMPARE(combo.displayedText(), combo.picturesName());
    }

    void customChoiceAndCancel()
    {
        QTemporaryDir base;
        QDir().mkpath(base.filePath("2020/Iceland"));
        CPathDropDown combo;
        combo.resize(400, 37);
        QSignalSpy changed(&combo, &CPathDropDown::currentPathChanged);
        m_dialogs.folder.clear();
        // onActivated(1) is called directly, as if the user had picked "Custom", which asks the
        // dialog for a folder.
        combo.onActivated(1); // cancelled: nothing changes
        QCOMPARE(combo.currentIndex(), 0);
        QCOMPARE(changed.count(), 0);
        m_dialogs.folder = base.filePath("2020/Iceland");
        combo.onActivated(1);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(combo.currentIndex(), 1);
        QCOMPARE(combo.displayedText(), QStringLiteral("\"Iceland\" in \"2020\""));
        QCOMPARE(combo.toolTip(), base.filePath("2020/Iceland"));
        combo.setCurrentPath(base.filePath("2020/ICELAND")); // other case: the same path here
        QCOMPARE(changed.count(), 1);
    }

    // The path the window sets up with is no change; later ones are, once.
    void firstPathIsNoChange()
    {
        QTemporaryDir base;
        CPathDropDown combo;
        QSignalSpy changed(&combo, &CPathDropDown::currentPathChanged);
        combo.setCurrentPath(base.filePath("a"));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(combo.currentPath(), base.filePath("a"));
        // A path other than the pictures folder selects the "Custom" entry.
        QCOMPARE(combo.currentIndex(), 1);
        combo.setCurrentPath(base.filePath("b"));
        QCOMPARE(changed.count(), 1);
        combo.setCurrentPath(base.filePath("b"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(combo.currentPath(), base.filePath("b"));
    }

    void folderBelowTheRoot()
    {
        // The root has no name of its own, so the slash itself is returned.
        QCOMPARE(CPathDropDown::parentFolderName("/photos"), QStringLiteral("/"));
        QCOMPARE(CPathDropDown::parentFolderName("/home/me/photos"), QStringLiteral("me"));
    }

    void roundedComboToolTipFollowsText()
    {
        RoundedCombo combo;
        combo.addItems({"A rather long device name that does not fit", "CPU"});
        // The first item added to an empty combo box becomes current, which sets the first tool
        // tip without any call to setCurrentIndex().
        QCOMPARE(combo.toolTip(), QStringLiteral("A rather long device name that does not fit"));
        combo.setCurrentIndex(1);
        QCOMPARE(combo.toolTip(), QStringLiteral("CPU"));
        combo.resize(80, 30);
        combo.grab(); // paints the elided text without failing
    }
};

LUM_TEST_MAIN(tst_PathDropDown)
#include "tst_PathDropDown.moc"
