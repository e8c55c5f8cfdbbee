/*
 * Pins the text a later launch sends to the first instance and the way command line names become
 * paths. buildActivationMessage() turns arguments and a launch folder into one message, and
 * parseActivationMessage() turns that back into file URLs; the tests compare both ends, so the
 * quoting on each side must change together. argumentPath() covers the names a first launch opens
 * itself. Only static functions are called, so no application object or second process is needed,
 * and files are made in a new temporary folder for each data row that needs them.
 */
#include "support/TestMain.h"

#include "modules/qvStandalone/singleApplication/SingleApplicationProtocol.h"

#include <QFile>
#include <QTemporaryDir>

namespace {
/// Under `root`: a/d1, a/d2 with x.CRW and :y.CRW, lt/d2 with other.CRW,
/// and in lt/ the links link -> ../a/d1, photo.CRW -> ../a/d2/x.CRW and
/// dangling -> nowhere.
bool makeLinkedFolders(const QString& root)
{
    // mkpath() also makes the parents a and lt, which the files and links below rely on.
    for (const QString& folder : QStringList{"a/d1", "a/d2", "lt/d2"}) {
        if (!QDir(root).mkpath(folder))
            return false;
    }
    // The files stay empty, because only their existence matters to the tests.
    for (const QString& name : QStringList{"a/d2/x.CRW", "a/d2/:y.CRW", "lt/d2/other.CRW"}) {
        QFile file(root + QLatin1Char('/') + name);
        if (!file.open(QIODevice::WriteOnly))
            return false;
    }
    // Relative link targets are resolved from the folder holding the link, here lt/, not from the
    // current directory. "nowhere" must never be created, or the dangling link would stop
    // dangling.
    return QFile::link("../a/d1", root + "/lt/link") &&
           QFile::link("../a/d2/x.CRW", root + "/lt/photo.CRW") &&
           QFile::link("nowhere", root + "/lt/dangling");
}
} // namespace

// The class has no members: each row gets its input from its _data() function, so rows can be
// added or reordered freely.
class tst_SingleApplicationProtocol : public QObject
{
    Q_OBJECT
private slots:
    void buildAndParse_data()
    {
        QTest::addColumn<QStringList>("existing"); // files made in the launch folder
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message"); // %1: the launch folder
        QTest::addColumn<QStringList>("files");

        // Expected whenever the first argument is missing or does not name an existing file;
        // whatever follows it is then not sent.
        const QString bare = QStringLiteral("activate-main-ui");
        QTest::newRow("no arguments") << QStringList() << QStringList() << bare << QStringList();
        // a.nef exists but stands second, so it does not travel.
        QTest::newRow("option first")
            << QStringList{"a.nef"} << QStringList{"--preferences", "a.nef"} << bare << QStringList();
        QTest::newRow("missing first")
            << QStringList{"a.nef"} << QStringList{"gone.nef", "a.nef"} << bare << QStringList();
        QTest::newRow("relative file made absolute")
            << QStringList{"a.nef"} << QStringList{"a.nef"} << QStringLiteral("activate-main-ui:\"%1/a.nef\"")
            << QStringList{"%1/a.nef"};
        // A missing name travels as typed, made absolute: the system may
        // find nothing where a clean-up as text would find a file.
        QTest::newRow("existing then missing, both travel")
            << QStringList{"a.nef"} << QStringList{"./a.nef", "sub/../gone.nef"}
            << QStringLiteral("activate-main-ui:\"%1/a.nef\" \"%1/sub/../gone.nef\"")
            << QStringList{"%1/a.nef", "%1/sub/../gone.nef"};
        // Once the first argument is a file, the rest travel too. The existing -rf.nef is made
        // absolute, while "--" and "-x" go as typed and are dropped by the parser because they are
        // not absolute.
        QTest::newRow("names that start like options")
            << QStringList{"a.nef", "-rf.nef"} << QStringList{"a.nef", "-rf.nef", "--", "-x"}
            << QStringLiteral("activate-main-ui:\"%1/a.nef\" \"%1/-rf.nef\" \"--\" \"-x\"")
            << QStringList{"%1/a.nef", "%1/-rf.nef"};
        // Names are wrapped in quotes, so a blank needs no escape, and a quote inside a name is
        // doubled.
        QTest::newRow("blanks and quotes in names")
            << QStringList{"my photo.nef", "say \"cheese\".nef"}
            << QStringList{"my photo.nef", "say \"cheese\".nef"}
            << QStringLiteral("activate-main-ui:\"%1/my photo.nef\" \"%1/say \"\"cheese\"\".nef\"")
            << QStringList{"%1/my photo.nef", "%1/say \"cheese\".nef"};
        // The name holds the very text that separates two names. Doubling turns its a" "b into a""
        // ""b, which the parser must read as one name, not two.
        QTest::newRow("separator inside a name")
            << QStringList{"a\" \"b.nef", "b.nef"} << QStringList{"a\" \"b.nef"}
            << QStringLiteral("activate-main-ui:\"%1/a\"\" \"\"b.nef\"") << QStringList{"%1/a\" \"b.nef"};
        // Three quotes in a row are a doubled quote of the name followed by the closing one, so b"
        // becomes "%1/b""" in the message.
        QTest::newRow("quotes at the ends of names")
            << QStringList{"\"a\"", "b\""} << QStringList{"\"a\"", "b\""}
            << QStringLiteral("activate-main-ui:\"%1/\"\"a\"\"\" \"%1/b\"\"\"")
            << QStringList{"%1/\"a\"", "%1/b\""};
        // Qt reads a name starting with ':' as one of its resources.
        QTest::newRow("names starting with a colon")
            << QStringList{":a.nef", ":b.nef"} << QStringList{":a.nef", ":b.nef"}
            << QStringLiteral("activate-main-ui:\"%1/:a.nef\" \"%1/:b.nef\"")
            << QStringList{"%1/:a.nef", "%1/:b.nef"};
        // The missing colon name is made absolute as well; left as typed, it would be dropped as
        // relative or taken for a resource.
        QTest::newRow("colon name after a file")
            << QStringList{"a.nef"} << QStringList{"a.nef", ":gone.nef"}
            << QStringLiteral("activate-main-ui:\"%1/a.nef\" \"%1/:gone.nef\"")
            << QStringList{"%1/a.nef", "%1/:gone.nef"};
    }

    void buildAndParse()
    {
        QFETCH(QStringList, existing);
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        QFETCH(QStringList, files);

        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        for (const QString& name : existing) {
            QFile file(folder.path() + QLatin1Char('/') + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // The temporary folder may itself be reached through a link. The comparison is on exact
        // text, so the resolved form is used for both input and expectation.
        const QString path = QDir(folder.path()).canonicalPath();

        const QString built = SingleApplicationProtocol::buildActivationMessage(arguments, QDir(path));
        // replace() also suits the bare message, which has no %1 and would make arg() print a
        // warning. It works on a copy because it changes the string in place.
        QCOMPARE(built, QString(message).replace(QLatin1String("%1"), path));
        QVERIFY(SingleApplicationProtocol::isActivationMessage(built));

        QList<QUrl> expected;
        for (const QString& file : files)
            expected << QUrl::fromLocalFile(file.arg(path));
        // The order of the files is compared too, and a bare message must give an empty list.
        QCOMPARE(SingleApplicationProtocol::parseActivationMessage(built), expected);
    }

    void parseOddMessages_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("urlCount");
        QTest::newRow("colon only") << QStringLiteral("activate-main-ui:") << 0;
        // A lone quote cannot be both the opening and the closing one, so the parser must not cut
        // a name out of it.
        QTest::newRow("colon and one quote") << QStringLiteral("activate-main-ui:\"") << 0;
        // The file name is well formed, but without the colon after the keyword no list is read.
        QTest::newRow("no colon") << QStringLiteral("activate-main-ui \"/p/a.nef\"") << 0;
        QTest::newRow("empty list") << QStringLiteral("activate-main-ui:\"\"") << 0;
        // A relative name would be resolved against the receiving process's folder, not the
        // sender's, so it is dropped.
        QTest::newRow("relative names") << QStringLiteral("activate-main-ui:\"a.nef\" \"../b.nef\"") << 0;
        QTest::newRow("resource name") << QStringLiteral("activate-main-ui:\":/icons/a.svg\"") << 0;
        QTest::newRow("other message") << QStringLiteral("quit") << 0;
    }

    void parseOddMessages()
    {
        QFETCH(QString, message);
        QFETCH(int, urlCount);
        const QList<QUrl> urls = SingleApplicationProtocol::parseActivationMessage(message);
        QCOMPARE(urls.size(), urlCount);
        for (const QUrl& url : urls)
            QVERIFY(url.toLocalFile().isEmpty());
    }

    // A name that is not absolute is skipped alone; the good one beside it is still opened.
    void onlyAbsoluteNamesAreTaken()
    {
        const QList<QUrl> urls = SingleApplicationProtocol::parseActivationMessage(
            QStringLiteral("activate-main-ui:\"/p/a.nef\" \"b.nef\""));
        QCOMPARE(urls, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/p/a.nef"))});
    }

    void isActivationMessage_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("activation");
        QTest::newRow("bare") << QStringLiteral("activate-main-ui") << true;
        QTest::newRow("with files") << QStringLiteral("activate-main-ui:\"/a\"") << true;
        // The comparison is case-sensitive, and as the next row shows, leading blanks are not
        // trimmed.
        QTest::newRow("other case") << QStringLiteral("Activate-main-ui") << false;
        QTest::newRow("leading blank") << QStringLiteral(" activate-main-ui") << false;
        QTest::newRow("empty") << QString() << false;
    }

    void isActivationMessage()
    {
        QFETCH(QString, message);
        QFETCH(bool, activation);
        QCOMPARE(SingleApplicationProtocol::isActivationMessage(message), activation);
    }

    // What a first launch opens: the path the file has in the folder, as
    // the program keys its photos, whatever the name starts with.
    void argumentPathIsTheFileInTheFolder_data()
    {
        // No files are made for these rows, so the result must not depend on the path existing.
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("path");
        QTest::newRow("plain") << "a.nef"
                               << "/p/q"
                               << "/p/q/a.nef";
        QTest::newRow("colon") << ":a.nef"
                               << "/p/q"
                               << "/p/q/:a.nef";
        // The root already ends in a slash, so joining must not give "//:a.nef".
        QTest::newRow("colon in the root") << ":a.nef"
                                           << "/"
                                           << "/:a.nef";
        QTest::newRow("absolute") << "/r/a.nef"
                                  << "/p/q"
                                  << "/r/a.nef";
        // An empty name joined to the folder would name the folder itself, so it has to stay
        // empty.
        QTest::newRow("empty, not the folder") << ""
                                               << "/p/q"
                                               << "";
    }

    void argumentPathIsTheFileInTheFolder()
    {
        QFETCH(QString, argument);
        QFETCH(QString, folder);
        QFETCH(QString, path);
        QCOMPARE(SingleApplicationProtocol::argumentPath(argument, QDir(folder)), path);
    }

    // Launched in lt/, beside lt/link -> ../a/d1: the system reads
    // "link/../d2" as a/d2, not as lt/d2. Both launches must open what the
    // shell would; a link to a photo stays the link.
    void pathsAreReadAsTheSystemReadsThem_data()
    {
        QTest::addColumn<QString>("argument"); // %1: the fixture's root
        QTest::addColumn<QString>("path");
        // The link leads to a/d1, ".." goes up to a, and d2 gives a/d2. Shortening the text first
        // would cancel "link/.." and give lt/d2.
        QTest::newRow("folder through a link") << "link/../d2"
                                               << "%1/a/d2";
        QTest::newRow("file through a link") << "link/../d2/x.CRW"
                                             << "%1/a/d2/x.CRW";
        QTest::newRow("colon file through a link") << "link/../d2/:y.CRW"
                                                   << "%1/a/d2/:y.CRW";
        // Not there as the system reads it, though the link's sibling has it.
        QTest::newRow("missing file through a link") << "link/../d2/other.CRW"
                                                     << "%1/a/d2/other.CRW";
        QTest::newRow("relative file") << "d2/other.CRW"
                                       << "%1/lt/d2/other.CRW";
        // Both the leading "./" and the trailing slash are gone from the expected path.
        QTest::newRow("relative folder") << "./d2/"
                                         << "%1/lt/d2";
        QTest::newRow("up from the launch folder") << "../a/d2/x.CRW"
                                                   << "%1/a/d2/x.CRW";
        QTest::newRow("absolute") << "%1/lt/d2/other.CRW"
                                  << "%1/lt/d2/other.CRW";
        // Only the folders on the way are resolved, not the last name; otherwise this would become
        // a/d2/x.CRW.
        QTest::newRow("link to a photo") << "photo.CRW"
                                         << "%1/lt/photo.CRW";
    }

    void pathsAreReadAsTheSystemReadsThem()
    {
        QFETCH(QString, argument);
        QFETCH(QString, path);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The expected paths have their links resolved, so the root must be resolved as well.
        const QString root = QDir(dir.path()).canonicalPath();
        QVERIFY(makeLinkedFolders(root));
        const QDir launchFolder(root + "/lt");
        argument.replace(QLatin1String("%1"), root);
        path.replace(QLatin1String("%1"), root);

        // A first launch opens the path itself; the browser shortens it as text.
        QCOMPARE(QDir::cleanPath(SingleApplicationProtocol::argumentPath(argument, launchFolder)), path);
        // A later launch hands it to the first instance, after a photo that
        // is there (a missing first name would make a bare activation).
        const QString first = root + "/a/d2/x.CRW";
        const QString message =
            SingleApplicationProtocol::buildActivationMessage({first, argument}, launchFolder);
        // The message must already hold the short, resolved path, because this comparison applies
        // no cleanPath() as the one for the first launch does.
        QCOMPARE(message, "activate-main-ui:\"" + first + "\" \"" + path + '"');
        // The parentheses keep the comma inside the braces from splitting the macro's arguments.
        QCOMPARE(SingleApplicationProtocol::parseActivationMessage(message),
                 (QList<QUrl>{QUrl::fromLocalFile(first), QUrl::fromLocalFile(path)}));
    }

    // Names the system does not find, in lt/ beside lt/d2/other.CRW and a
    // link to nowhere: neither launch adds what a textual clean-up of them
    // would name.
    void missingNamesStayMissing_data()
    {
        QTest::addColumn<QString>("argument");
        // The system looks for a/d2/other.CRW, which does not exist, while the shortened text
        // would find lt/d2/other.CRW.
        QTest::newRow("through a link") << "link/../d2/other.CRW";
        QTest::newRow("after a missing folder") << "missing/../d2/other.CRW";
        QTest::newRow("after a link and a missing folder") << "link/../missing/../d2/other.CRW";
        // The trailing slash asks for a folder, so the system finds nothing; dropping the slash
        // would find the file.
        QTest::newRow("a file as a folder") << "d2/other.CRW/";
        // A file has no parent entry to go up through, but as text this shortens to the existing
        // folder d2.
        QTest::newRow("up from a file") << "d2/other.CRW/..";
        // As text this shortens to lt itself, which would open the whole launch folder.
        QTest::newRow("up from a dangling link") << "dangling/..";
    }

    void missingNamesStayMissing()
    {
        QFETCH(QString, argument);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString root = QDir(dir.path()).canonicalPath();
        QVERIFY(makeLinkedFolders(root));
        const QDir launchFolder(root + "/lt");

        // The first launch's side: the path must keep whatever makes the name unfindable, not be
        // shortened into one that exists.
        QVERIFY(!QFileInfo::exists(SingleApplicationProtocol::argumentPath(argument, launchFolder)));
        const QString first = root + "/a/d2/x.CRW";
        const QList<QUrl> urls = SingleApplicationProtocol::parseActivationMessage(
            SingleApplicationProtocol::buildActivationMessage({first, argument}, launchFolder));
        // The missing name is expected to travel, not vanish, so that urls.last() below is really
        // that name and not the first photo.
        QCOMPARE(urls.size(), 2);
        QCOMPARE(urls.first(), QUrl::fromLocalFile(first));
        // On failure the path is printed, which shows what existing file or folder the name was
        // turned into.
        QVERIFY2(!QFileInfo::exists(urls.last().toLocalFile()), qPrintable(urls.last().toLocalFile()));
    }
};

LUM_TEST_GUILESS_MAIN(tst_SingleApplicationProtocol)
#include "tst_SingleApplicationProtocol.moc"
