/*
 * Pins the binary JSON form of a protocol command: a two-element array holding a header object
 * with id, version and priority, and an object with the values. One group of tests compares bytes
 * and variants in both directions, including the tagged pair used for variants that plain JSON
 * cannot express. The other feeds malformed payloads to deserialize(), some built through Qt and
 * some written byte by byte, and checks both the null result and the log. Valid JSON with the
 * wrong content is refused with one assertion, damaged or non-binary data without a word.
 */
#include "support/TestMain.h"

#include "IpcTestSupport.h"

#include "RiVurezaDizev/modules/backgroundSaver/interprocessApi/protocol/JSonProtocolCommand.h"

#include <QDataStream>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPoint>
#include <QUrl>

using IPC::CJSonProtocolCommand;

namespace {

QByteArray binaryJson(const QJsonArray& array)
{
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    return QJsonDocument(array).toBinaryData();
    QT_WARNING_POP
}

QJsonObject header(const QString& id, const QString& version)
{
    return QJsonObject{{"_JsonCommandId", id}, {"_JsonCommandVersion", version}, {"_JsonCommandPriority", 3}};
}

// Arrays nested `depth` deep, written by hand: each level is a 12-byte
// array head (size, one element, table offset), its child, then its
// one-entry table naming the child at offset 12.
QByteArray nestedArrays(int depth)
{
    // The 8-byte file header: the tag and format version 1, little-endian. The explicit length is
    // needed because the literal contains zero bytes.
    QByteArray data("qbjs\x01\0\0\0", 8);
    QDataStream out(&data, QIODevice::Append);
    out.setByteOrder(QDataStream::LittleEndian);
    for (int level = 0; level < depth; ++level) {
        // The innermost empty array takes 12 bytes and each level around it 16 more. At depth 1
        // the outer size is 28 and its table sits at 24, behind a 12-byte head and a 12-byte
        // child.
        const quint32 size = 12 + 16 * (depth - level);
        // The low bit of the second word marks an object, so one array element is written as 2.
        out << size << quint32(2) << size - 4;
    }
    out << quint32(12) << quint32(0) << quint32(0);
    // A table entry holds the type in its low bits, 4 for an array, and the offset from bit 5 up.
    // The entries are all alike, so it does not matter that the innermost table comes first.
    for (int level = 0; level < depth; ++level)
        out << quint32(4u | (12u << 5));
    return data;
}

// One array whose `count` elements all name the array itself.
QByteArray selfNamingArray(int count)
{
    QByteArray data("qbjs\x01\0\0\0", 8);
    QDataStream out(&data, QIODevice::Append);
    out.setByteOrder(QDataStream::LittleEndian);
    out << quint32(12 + 4 * count) << quint32(count) * 2 << quint32(12);
    // Type 4 with offset 0 points back to the start of this same array, so a check that follows
    // the elements meets the same array again and again.
    for (int i = 0; i < count; ++i)
        out << quint32(4);
    return data;
}

} // namespace

class tst_JSonProtocolCommand : public QObject
{
    Q_OBJECT
private slots:
    void serializesByteForByte()
    {
        const CJSonProtocolCommand quit(QStringLiteral("CQuitCommand"), 0);
        QCOMPARE(quit.serialize().toHex(), IpcTest::quitCommandPayload().toHex());

        // Parsed from the fixed bytes, not from quit.serialize(), so an error made alike in both
        // directions is still caught.
        const auto parsed = CJSonProtocolCommand::deserialize(IpcTest::quitCommandPayload());
        QVERIFY(parsed);
        QCOMPARE(parsed->name(), QStringLiteral("CQuitCommand"));
        QCOMPARE(parsed->version(), QStringLiteral("1.0.12.208"));
        QCOMPARE(parsed->priority(), 0);
        QCOMPARE(parsed->valuesCount(), 0);
    }

    void valuesRoundTrip_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QJsonValue>("stored");
        // Differs from the value where JSON loses the type: an int comes back as qlonglong, text
        // bytes and a URL as strings.
        QTest::addColumn<QVariant>("readBack");

        // A QVariant holding a byte array, as a version-17 data stream.
        const QByteArray taggedBytes = QByteArray::fromHex("0000000c" "00" "00000003" "000102");
        const QJsonArray tagged{12, QString::fromLatin1(taggedBytes.toBase64())};

        QTest::newRow("invalid") << QVariant() << QJsonValue() << QVariant();
        QTest::newRow("int") << QVariant(7) << QJsonValue(7.0) << QVariant(qlonglong(7));
        QTest::newRow("string") << QVariant("a.nef") << QJsonValue("a.nef") << QVariant("a.nef");
        QTest::newRow("map") << QVariant(QVariantMap{{"a", 1}, {"b", "x"}})
                             << QJsonValue(QJsonObject{{"a", 1.0}, {"b", "x"}})
                             << QVariant(QVariantMap{{"a", 1.0}, {"b", "x"}});
        QTest::newRow("text bytes") << QVariant(QByteArray("abc")) << QJsonValue("abc") << QVariant("abc");
        QTest::newRow("bytes from zero") << QVariant(QByteArray::fromHex("000102")) << QJsonValue(tagged)
                                         << QVariant(QByteArray::fromHex("000102"));
        QTest::newRow("url keeps its plain text") << QVariant(QUrl("http://host/a b")) << QJsonValue("http://host/a b")
                                                  << QVariant("http://host/a b");
        QTest::newRow("point without text")
            << QVariant(QPoint(3, -4))
            << QJsonValue(QJsonArray{int(QMetaType::QPoint),
                                     QString::fromLatin1(QByteArray::fromHex("00000019" "00" "00000003" "fffffffc").toBase64())})
            << QVariant(QPoint(3, -4));
        // The list has the exact shape of a tagged pair, so the reader cannot tell them apart and
        // returns a byte array instead of the list.
        QTest::newRow("number and string pair reads as tagged")
            << QVariant(QVariantList{12, QString::fromLatin1(taggedBytes.toBase64())}) << QJsonValue(tagged)
            << QVariant(QByteArray::fromHex("000102"));
    }

    void valuesRoundTrip()
    {
        QFETCH(QVariant, value);
        QFETCH(QJsonValue, stored);
        QFETCH(QVariant, readBack);

        QCOMPARE(IPC::variantToJson(value), stored);
        CJSonProtocolCommand command(QStringLiteral("CTestCommand"), 0);
        command.setValue(QStringLiteral("key"), value);
        const auto parsed = CJSonProtocolCommand::deserialize(command.serialize());
        QVERIFY(parsed);
        QVERIFY(parsed->hasValue(QStringLiteral("key")));
        const QVariant result = parsed->value(QStringLiteral("key"));
        // QVariant's comparison converts between types, so the int 7 would equal the qlonglong 7;
        // the type has to be checked by itself. Values inside a map get no such check.
        QCOMPARE(result.userType(), readBack.userType());
        QCOMPARE(result, readBack);
    }

    void userTypesTravelTagged()
    {
        qRegisterMetaTypeStreamOperators<QList<int>>("QList<int>");
        const QVariant value = QVariant::fromValue(QList<int>{1, 2, 3});
        const QJsonValue stored = IPC::variantToJson(value);
        // 1024 is the first id Qt gives to user types, so this holds as long as nothing else in
        // the program registers a type earlier.
        QCOMPARE(stored.toArray().at(0).toInt(), 1024);
        QCOMPARE(IPC::jsonToVariant(stored).value<QList<int>>(), (QList<int>{1, 2, 3}));
    }

    void refusesMalformedPayloads_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QString>("logged");

        const QString version = QStringLiteral("1.0.12.208");
        QJsonObject noPriority = header("CQuitCommand", version);
        noPriority.remove("_JsonCommandPriority");

        QTest::newRow("empty") << QByteArray() << QString();
        QTest::newRow("json text") << QByteArray("[{\"_JsonCommandId\":\"CQuitCommand\"},{}]") << QString();
        QTest::newRow("cut short") << IpcTest::quitCommandPayload().left(100) << QString();
        // Bytes 8 to 11 hold the root's size, and the next word its length and kind. Changing that
        // word from 4 to 5 sets the object bit and leaves two elements.
        QTest::newRow("root object") << QByteArray(IpcTest::quitCommandPayload()).replace(12, 4, "\x05\0\0\0", 4)
                                     << QString();
        // About 3.2 MB of nested arrays; a check that recurses once per level would go 200000
        // calls deep.
        QTest::newRow("nested too deep") << nestedArrays(200000) << QString();
        // Its check took minutes and gigabytes for a frame of a megabyte.
        QTest::newRow("elements naming their own array") << selfNamingArray(300000) << QString();
        QTest::newRow("one element") << binaryJson({header("CQuitCommand", version)})
                                     << QStringLiteral("invalid JSON data size");
        QTest::newRow("three elements") << binaryJson({header("CQuitCommand", version), QJsonObject(), QJsonObject()})
                                        << QStringLiteral("invalid JSON data size");
        QTest::newRow("no priority") << binaryJson({noPriority, QJsonObject()})
                                     << QStringLiteral("invalid JSON data format");
        QTest::newRow("other version") << binaryJson({header("CQuitCommand", "1.0.12.209"), QJsonObject()})
                                       << QStringLiteral("wrong protocol version");
    }

    void refusesMalformedPayloads()
    {
        QFETCH(QByteArray, payload);
        QFETCH(QString, logged);

        IpcTest::LogWatch log;
        QVERIFY(!CJSonProtocolCommand::deserialize(payload));
        if (logged.isEmpty()) {
            QCOMPARE(log.lines(), QStringList());
        } else {
            QCOMPARE(log.lines().size(), 1);
            QVERIFY2(log.lines().first().contains("ASSERT in JSonProtocolCommand.cpp") &&
                         log.lines().first().endsWith(": " + logged),
                     qPrintable(log.lines().first()));
        }
    }

    void acceptsAnyPriorityAndBody()
    {
        const auto parsed = CJSonProtocolCommand::deserialize(
            binaryJson({header("CCrashCommand", "1.0.12.208"), QJsonObject{{"n", QJsonValue()}}}));
        QVERIFY(parsed);
        QCOMPARE(parsed->priority(), 3);
        // A stored null counts as present but reads as an invalid variant, so hasValue() and
        // isValid() answer different questions.
        QVERIFY(parsed->hasValue("n"));
        QVERIFY(!parsed->value("n").isValid());
    }

    void emptyKeyIsRefused()
    {
        IpcTest::LogWatch log;
        CJSonProtocolCommand command(QStringLiteral("CTestCommand"), 0);
        command.setValue(QString(), 1);
        QCOMPARE(command.valuesCount(), 0);
        QCOMPARE(log.count("empty JSON key"), 1);
    }
};

LUM_TEST_GUILESS_MAIN(tst_JSonProtocolCommand)
#include "tst_JSonProtocolCommand.moc"
