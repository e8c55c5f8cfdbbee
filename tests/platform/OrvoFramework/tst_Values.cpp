/*
 * Checks how an Orvo::Value of each basic type reads through the accessors for the other types,
 * that dictionaries copy by value, and what text a value prints as. The conversion and text tests
 * are data-driven: Qt Test runs the slot ending in _data first, then the slot of the same name
 * once per row. QFETCH finds a cell by column name and type, so a renamed or retyped column must
 * change in both slots, and a row must give its cells in the order of the addColumn calls. The
 * tests share no state.
 */
#include "support/TestMain.h"

#include <OrvoFramework/Dictionary.h>
#include <OrvoFramework/StringRepr.h>
#include <OrvoFramework/Value.h>
#include <OrvoFramework/ValueArray.h>

#include <cmath>
#include <limits>

// Makes the type known to QVariant's machinery, which addColumn and QFETCH need to carry a Value
// in a test table.
Q_DECLARE_METATYPE(Orvo::Value)

class tst_Values : public QObject
{
    Q_OBJECT
private slots:
    // Each row gives one value, its expected type, and what every listed accessor must return for
    // it, so a reading across types is pinned down as well as the matching one.
    void conversions_data()
    {
        QTest::addColumn<Orvo::Value>("value");
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("asBool");
        QTest::addColumn<int>("asInt");
        QTest::addColumn<qint64>("asInt64");
        QTest::addColumn<double>("asDouble");
        QTest::addColumn<QByteArray>("asString");

        // This is 2^63 - 1. A double cannot hold it exactly, so double(big) in the rows below is
        // the rounded 2^63, and AsDouble must round the same way.
        const qint64 big = std::numeric_limits<qint64>::max();
        QTest::newRow("null") << Orvo::Value() << int(Orvo::Value::kNull) << false << 0 << qint64(0) << 0.0
                              << QByteArray();
        QTest::newRow("true") << Orvo::Value(true) << int(Orvo::Value::kBool) << true << 1 << qint64(1) << 1.0
                              << QByteArray();
        // C++ prefers the built-in conversion from a pointer to bool over a user-defined one to
        // std::string, so C text needs handling of its own to be kept as a string. Text also reads
        // as false, even when it is not empty.
        QTest::newRow("C text is a string, not a bool")
            << Orvo::Value("Full") << int(Orvo::Value::kString) << false << 0 << qint64(0) << 0.0
            << QByteArray("Full");
        QTest::newRow("numeric text is not a number")
            << Orvo::Value(std::string("7")) << int(Orvo::Value::kString) << false << 0 << qint64(0) << 0.0
            << QByteArray("7");
        QTest::newRow("int") << Orvo::Value(-42) << int(Orvo::Value::kInt) << true << -42 << qint64(-42)
                             << -42.0 << QByteArray();
        QTest::newRow("int64 clamps to int")
            << Orvo::Value(big) << int(Orvo::Value::kInt) << true << std::numeric_limits<int>::max() << big
            << double(big) << QByteArray();
        QTest::newRow("largest unsigned that fits int64 stays an int")
            << Orvo::Value(static_cast<unsigned long long>(big)) << int(Orvo::Value::kInt) << true
            << std::numeric_limits<int>::max() << big << double(big) << QByteArray();
        // The value is 2^64 - 1, too large for a signed 64-bit integer. As a double it rounds to
        // 2^64, as the literal here does too, and the integer readings then clamp to their own
        // maxima instead of wrapping to -1.
        QTest::newRow("unsigned above int64 becomes double")
            << Orvo::Value(std::numeric_limits<unsigned long long>::max()) << int(Orvo::Value::kDouble)
            << true << std::numeric_limits<int>::max() << big << 18446744073709551615.0 << QByteArray();
        QTest::newRow("double truncates toward zero") << Orvo::Value(-2.9) << int(Orvo::Value::kDouble)
                                                      << true << -2 << qint64(-2) << -2.9 << QByteArray();
        // Converting a double that is out of range to an integer is undefined in C++, so the
        // limits have to be applied before the cast, not after it.
        QTest::newRow("huge double clamps")
            << Orvo::Value(1e300) << int(Orvo::Value::kDouble) << true << std::numeric_limits<int>::max()
            << big << 1e300 << QByteArray();
        // NaN is not zero, so it reads as true while both integer readings give 0. The two do not
        // follow from each other.
        QTest::newRow("nan reads as zero")
            << Orvo::Value(std::nan("")) << int(Orvo::Value::kDouble) << true << 0 << qint64(0)
            << std::numeric_limits<double>::quiet_NaN() << QByteArray();
    }

    void conversions()
    {
        QFETCH(Orvo::Value, value);
        QFETCH(int, type);
        QFETCH(bool, asBool);
        QFETCH(int, asInt);
        QFETCH(qint64, asInt64);
        QFETCH(double, asDouble);
        QFETCH(QByteArray, asString);
        QCOMPARE(int(value.GetType()), type);
        QCOMPARE(value.AsBool(), asBool);
        QCOMPARE(value.AsInt(), asInt);
        QCOMPARE(qint64(value.AsInt64()), asInt64);
        // NaN is unequal even to itself, so that row is checked by kind and not by comparison.
        if (std::isnan(asDouble))
            QVERIFY(std::isnan(value.AsDouble()));
        else
            QCOMPARE(value.AsDouble(), asDouble);
        // A null pointer and an empty C string both make an empty QByteArray, so for values that
        // are not text this accepts either.
        QCOMPARE(QByteArray(value.AsCStr()), asString);
        // The unsigned reading has no column and is derived from the 64-bit one: negatives give 0
        // and large values stop at UINT_MAX. So -42 gives 0, and 2^63 - 1 gives 4294967295.
        QCOMPARE(value.AsUInt(),
                 value.AsInt64() < 0 ? 0u : unsigned(qMin<qint64>(value.AsInt64(), UINT_MAX)));
        // Asking a value of another type for a dictionary must give an empty one.
        QVERIFY(value.AsDictionary().Empty() || value.GetType() == Orvo::Value::kDictionary);
    }

    // Builds one dictionary holding a bool, a nested dictionary and an array, then changes the
    // source and a copy. The checks on outer come after both changes, so storage shared by mistake
    // would show up as 99 for "Red", a false "NoiseActive" or a count of 2.
    void dictionaryIsAValueType()
    {
        Orvo::Dictionary inner{{"Red", 1}, {"Blue", 2.5}};
        Orvo::Dictionary outer;
        outer.SetValueForKey("NoiseActive", true);
        outer.SetValueForKey("Nested", inner);
        outer.SetValueForKey("List", Orvo::ValueArray{1, "two", false});

        // Changing the source after storing it, or a copy, leaves the stored value alone.
        inner.SetValueForKey("Red", 99);
        Orvo::Dictionary copy = outer;
        copy.SetValueForKey("NoiseActive", false);
        // The result tells whether the key was there: the first removal finds it, the second does
        // not.
        QVERIFY(copy.RemoveValueForKey("Nested"));
        QVERIFY(!copy.RemoveValueForKey("Nested"));

        QCOMPARE(outer.GetCount(), 3);
        QVERIFY(outer.GetValueForKey("NoiseActive").AsBool());
        QCOMPARE(outer.GetValueForKey("Nested").AsDictionary().GetValueForKey("Red").AsInt(), 1);
        QCOMPARE(outer.GetValueForKey("List").AsArray().GetCount(), 3);
        QCOMPARE(outer.GetValueForKey("List").AsArray()[1].AsString(), std::string("two"));
        // Index 3 is one past the last of three items and must read as null.
        QVERIFY(outer.GetValueForKey("List").AsArray().GetValueAtIndex(3).IsNull());
        // Keys come back sorted, not in the order they were set, which was NoiseActive, Nested,
        // List.
        QCOMPARE(outer.GetKeys(), (std::vector<std::string>{"List", "Nested", "NoiseActive"}));
        QVERIFY(copy != outer);
        QVERIFY(Orvo::Dictionary(outer) == outer);

        // A missing key reads as nothing, keys are case-sensitive.
        const Orvo::Value missing = outer.GetValueForKey("noiseactive");
        QVERIFY(missing.IsNull());
        QVERIFY(!missing.AsBool());
        QCOMPARE(missing.AsInt(), 0);
        QCOMPARE(missing.AsString(), std::string());

        // An integer is not equal to the same number as a double.
        QVERIFY(Orvo::Value(1) != Orvo::Value(1.0));
    }

    void stringRepr_data()
    {
        QTest::addColumn<Orvo::Value>("value");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("nil") << Orvo::Value() << QByteArray("nil");
        QTest::newRow("whole double keeps its point") << Orvo::Value(2.0) << QByteArray("2.0");
        QTest::newRow("shortest round-trip double") << Orvo::Value(0.1) << QByteArray("0.1");
        QTest::newRow("big double") << Orvo::Value(1e300) << QByteArray("1e+300");
        // The literal is split because a \x escape takes in every hex digit that follows, so
        // "\x012" would be a single escape. The expected text writes the control character with
        // three digits, which keeps the following 2 apart from it.
        QTest::newRow("escapes") << Orvo::Value("a\"b\\c\nd\x01"
                                                "2")
                                 << QByteArray("\"a\\\"b\\\\c\\nd\\0012\"");
        QTest::newRow("utf8 stays") << Orvo::Value("\xc3\xa9") << QByteArray("\"\xc3\xa9\"");
        QTest::newRow("array") << Orvo::Value(Orvo::ValueArray{1, true, "x"})
                               << QByteArray("{1, true, \"x\"}");
        // The digit 6 sorts before the letters, so the output order is 6_Blades, a, b, end.
        // Brackets go to the key that starts with a digit and also to "end", though that one is
        // all letters.
        QTest::newRow("dictionary in key order, odd keys bracketed")
            << Orvo::Value(Orvo::Dictionary{{"b", 1}, {"6_Blades", 2}, {"end", 3}, {"a", Orvo::Dictionary()}})
            << QByteArray("{[\"6_Blades\"] = 2, a = {}, b = 1, [\"end\"] = 3}");
    }

    void stringRepr()
    {
        QFETCH(Orvo::Value, value);
        QFETCH(QByteArray, text);
        QCOMPARE(QByteArray::fromStdString(value.StringRepr()), text);
        // The free function and the member must give the same text, so both ways of calling are
        // covered by every row.
        QCOMPARE(Orvo::StringRepr(value), value.StringRepr());
    }
};

LUM_TEST_GUILESS_MAIN(tst_Values)
#include "tst_Values.moc"
