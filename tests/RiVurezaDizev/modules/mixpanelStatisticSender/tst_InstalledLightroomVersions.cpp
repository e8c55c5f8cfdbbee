/*
 * Checks which versions findInstalledLightroomVersions() reports for given uninstall entries. Each
 * data row lists entries, fillRegistry() writes them to the INI file that CRegistry uses in place
 * of a registry, and the search then reads that file. The rows fix the matching rules: names match
 * by prefix and letter case, and a match in the 32-bit view ends the search before the 64-bit
 * view.
 */
#include "RiVurezaDizev/modules/mixpanelStatisticSender/InstalledLightroomVersions.h"

#include "support/TestMain.h"

#include <QSettings>

using ORVO_Lumetrav1::CRegistry;
using ORVO_Lumetrav1::RegistryView;

namespace {
struct Entry
{
    RegistryView view;
    QString subkey;
    QString name;    // empty: no DisplayName
    QString version; // empty: no DisplayVersion
};
using Entries = QList<Entry>;

// Deletes the old file first, so entries from an earlier row can't be found again. The QSettings
// object writes its values out when it is destroyed at the end, before the search runs.
void fillRegistry(const Entries& entries)
{
    QFile::remove(CRegistry::filePath());
    QSettings registry(CRegistry::filePath(), QSettings::IniFormat);
    for (const Entry& entry : entries) {
        const QString key = CRegistry::groupPath(
            "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + entry.subkey,
            entry.view);
        if (!entry.name.isEmpty())
            registry.setValue(key + "/DisplayName", entry.name);
        if (!entry.version.isEmpty())
            registry.setValue(key + "/DisplayVersion", entry.version);
        // An INI group exists only through its values, so an entry without name and version needs
        // some other value to be there at all.
        if (entry.name.isEmpty() && entry.version.isEmpty())
            registry.setValue(key + "/Publisher", "someone");
    }
}

QStringList toStrings(const std::list<std::wstring>& list)
{
    QStringList out;
    for (const std::wstring& text : list)
        out << QString::fromStdWString(text);
    return out;
}
} // namespace
// Needed to use Entries as a test data column; the macro has to stand outside any namespace.
Q_DECLARE_METATYPE(Entries)

/// Installed catalogue-application versions read from the registry stand-in.
class tst_InstalledLightroomVersions : public QObject
{
    Q_OBJECT
private slots:
    void versions_data()
    {
        QTest::addColumn<Entries>("entries");
        QTest::addColumn<QStringList>("versions");
        const RegistryView v32 = RegistryView::Bits32, v64 = RegistryView::Bits64;
        QTest::newRow("nothing installed") << Entries{{v64, "{1}", "Some Editor", "2.0"}} << QStringList{};
        // The version comes from DisplayVersion and not from the name: the third entry is called
        // 5.7 but gives 5.7.1.
        QTest::newRow("classic names by prefix")
            << Entries{{v64, "{a}", "Adobe Lightroom Classic", "10.2"},
                       {v64, "{b}", "Adobe Lightroom Classic CC 7.3", "7.3"},
                       {v64, "{c}", "Adobe Photoshop Lightroom 5.7", "5.7.1"}}
            << QStringList{"10.2", "7.3", "5.7.1"};
        QTest::newRow("name later in the text")
            << Entries{{v64, "{a}", "Plug-in for Adobe Lightroom", "1.0"}} << QStringList{};
        QTest::newRow("other letter case")
            << Entries{{v64, "{a}", "adobe lightroom", "9.0"}} << QStringList{};
        // The 32-bit match ends the search although it has no version to add, so the result is
        // empty and 9.1 isn't reported.
        QTest::newRow("32-bit match without version hides 64-bit")
            << Entries{{v32, "{a}", "Adobe Lightroom", ""}, {v64, "{b}", "Adobe Lightroom", "9.1"}}
            << QStringList{};
        QTest::newRow("32-bit view first")
            << Entries{{v32, "{a}", "Adobe Lightroom CC", "3.2"}, {v64, "{b}", "Adobe Lightroom", "9.1"}}
            << QStringList{"3.2"};
        // Equal versions are both kept, and the entry without a name is passed over.
        QTest::newRow("two in one view, registry order") << Entries{{v64, "{x2}", "Adobe Lightroom", "6.1"},
                                                                    {v64, "{x1}", "Adobe Lightroom", "6.1"},
                                                                    {v64, "{x3}", "", ""}}
                                                         << QStringList{"6.1", "6.1"};
    }

    void versions()
    {
        QFETCH(Entries, entries);
        QFETCH(QStringList, versions);
        fillRegistry(entries);
        QCOMPARE(toStrings(findInstalledLightroomVersions()), versions);
    }

    // Without a list to fill, the scan only answers whether a match exists. The entry is in the
    // 64-bit view alone, so the same key in the 32-bit view must give false.
    void firstMatchStopsWithoutList()
    {
        fillRegistry({{RegistryView::Bits64, "{a}", "Adobe Lightroom", "1"}});
        QVERIFY(scanUninstallEntries("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
                                     RegistryView::Bits64, lightroomDisplayNames(), "DisplayName",
                                     "DisplayVersion", nullptr));
        QVERIFY(!scanUninstallEntries("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
                                      RegistryView::Bits32, lightroomDisplayNames(), "DisplayName",
                                      "DisplayVersion", nullptr));
    }
};

LUM_TEST_GUILESS_MAIN(tst_InstalledLightroomVersions)
#include "tst_InstalledLightroomVersions.moc"
