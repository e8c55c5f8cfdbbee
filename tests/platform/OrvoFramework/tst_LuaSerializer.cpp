/*
 * Checks that a Lua settings text and an in-memory value convert into each other without loss, and
 * that both directions refuse what they cannot represent. Qt Test pairs a slot with the slot of
 * the same name plus "_data", which supplies its rows. Good input goes through write-then-read or
 * read alone; bad input must raise an exception whose code, and for reading also its position, is
 * checked. The two small builders produce nesting at and just past the depth limit, so the limit
 * is tested from both sides.
 */
#include "support/TestMain.h"

#include <OrvoFramework/Dictionary.h>
#include <OrvoFramework/Exception.h>
#include <OrvoFramework/LuaSerializer.h>
#include <OrvoFramework/ValueArray.h>

#include <cmath>
#include <limits>

// Lets QVariant hold the value, which the test table columns and QFETCH rely on. The macro has to
// stand at global scope, so it cannot move into the namespace below.
Q_DECLARE_METATYPE(Orvo::Value)

namespace {

// Expects a depth of zero or more, since a negative one would turn into a huge size_t. The prefix
// takes 11 characters, so the first brace is in column 12 and the 65th in column 76, which the
// "nesting too deep" row depends on.
std::string nestedTables(int depth)
{
    return "settings = " + std::string(size_t(depth), '{') + std::string(size_t(depth), '}');
}

// The innermost empty dictionary counts as the first level, so the loop adds depth - 1 wrappers:
// depth 3 gives {d: {d: {}}}.
Orvo::Value nestedDictionaries(int depth)
{
    Orvo::Value value = Orvo::Dictionary();
    for (int i = 1; i < depth; ++i)
        value = Orvo::Dictionary{{"d", value}};
    return value;
}

// Tries to read `text`; gives the exception's description, or "" when it read.
QByteArray readError(const std::string& text)
{
    try {
        Orvo::LuaSerializer().Read("settings", text);
    } catch (const Orvo::Exception& error) {
        // The numeric code is appended in brackets so that one returned string lets the caller
        // check the message at its start and the code at its end.
        return QByteArray::fromStdString(error.GetDescription()) + " [" +
               QByteArray::number(error.GetCode()) + "]";
    }
    return QByteArray();
}

} // namespace

// Slots and their data are matched by name, so rename both together. QFETCH likewise needs a
// variable whose name and type equal those of the column.
class tst_LuaSerializer : public QObject
{
    Q_OBJECT
private slots:
    void roundTrip_data()
    {
        QTest::addColumn<Orvo::Value>("value");
        QTest::addColumn<int>("mode");

        // Holds a NUL in the middle, so its length must come from sizeof; minus one drops just the
        // terminator. A plain conversion from char pointer would stop at the NUL and lose the
        // rest. The closing "]]" would end a simple Lua long string.
        static const char kAwkwardText[] =
            "quote \" backslash \\ newline \n tab \t nul \0 del \x7f \xc3\xa9 ]]";
        // Gathers edge cases: the smallest positive double, both ends of the long long range, a
        // real with no fraction, and keys that Lua accepts only in the ["..."] form because they
        // start with a digit, are reserved or are empty.
        Orvo::Dictionary preset{
            {"NoiseActive", true},
            {"NoiseRemovalMethod", "DeepRaw2RGB"},
            {"OutputSize", 1024},
            {"Intensity", 0.1},
            {"Tiny", 5e-324},
            {"Huge", 1e300},
            {"Whole", 2.0},
            {"Min", std::numeric_limits<long long>::min()},
            {"Max", std::numeric_limits<long long>::max()},
            {"6_Blades", "key is not an identifier"},
            {"end", "reserved word key"},
            {"", "empty key"},
            {"Text", std::string(kAwkwardText, sizeof kAwkwardText - 1)},
            {"Points", Orvo::ValueArray{Orvo::ValueArray{0, 0.5}, Orvo::ValueArray{1, 1}}},
            {"Flags", Orvo::ValueArray{true, false, "x"}},
            {"Nested",
             Orvo::Dictionary{{"Inner", Orvo::Dictionary{{"Deep", -7}}}, {"Empty", Orvo::Dictionary()}}},
        };
        // Mode 0 is the indented layout and 1 the compact one; the suffix keeps row names distinct
        // between the two passes.
        for (int mode : {0, 1}) {
            const QByteArray suffix = mode ? " compact" : " indented";
            QTest::addRow("preset%s", suffix.constData()) << Orvo::Value(preset) << mode;
            QTest::addRow("top-level list%s", suffix.constData())
                << Orvo::Value(Orvo::ValueArray{1, 2, 3}) << mode;
            QTest::addRow("top-level scalar%s", suffix.constData()) << Orvo::Value(-0.25) << mode;
            QTest::addRow("deepest allowed%s", suffix.constData())
                << nestedDictionaries(Orvo::LuaSerializer::kMaxDepth) << mode;
        }
    }

    void roundTrip()
    {
        QFETCH(Orvo::Value, value);
        QFETCH(int, mode);
        const Orvo::LuaSerializer serializer(mode);
        const std::string text = serializer.Write("Dictionary", value);
        // Compact output has just its final line break. The preset's text value contains a newline
        // too, so this also requires that it be written as an escape. The expected count is a
        // ptrdiff_t because QCOMPARE wants both sides of the same type.
        if (mode == Orvo::LuaSerializer::kSyntaxCompact)
            QCOMPARE(std::count(text.begin(), text.end(), '\n'), std::ptrdiff_t(1));
        const std::unique_ptr<Orvo::Value> back = serializer.Read("Dictionary", text);
        // Read gives a null pointer when the name has no value, so this check must come before the
        // dereference below.
        QVERIFY2(back, text.c_str());
        QVERIFY2(*back == value, (text + "\nread back as\n" + back->StringRepr()).c_str());
    }

    void read_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<Orvo::Value>("expected"); // null: Read gives nothing

        QTest::newRow("absent name") << QByteArray("other = 1") << Orvo::Value();
        QTest::newRow("empty text") << QByteArray("") << Orvo::Value();
        QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBFsettings = 1") << Orvo::Value(1);
        // The later local assignment replaces 1 with 2. The level-two comment ignores the inner
        // "]]" and closes at "]==]", and the table assigned to the other name must parse without
        // disturbing the result.
        QTest::newRow("comments, local, last assignment wins, other names read too")
            << QByteArray("-- header\nsettings = 1 --[[ block\n comment ]] local settings = 2;\n"
                          "--[==[ ]] ]==] other = { x = 'y' }")
            << Orvo::Value(2);
        QTest::newRow("nil unsets") << QByteArray("settings = 1 settings = nil") << Orvo::Value();
        // A repeated key keeps its last value, so A ends as 3, and B leaves no entry at all.
        QTest::newRow("named nil is absent, separators, trailing comma")
            << QByteArray("settings = { A = 1; B = nil, [\"C d\"] = true, A = 3, }")
            << Orvo::Value(Orvo::Dictionary{{"A", 3}, {"C d", true}});
        // "{ }" alone does not show whether a list or a dictionary was meant; the reader settles
        // on a dictionary.
        QTest::newRow("empty table is a dictionary")
            << QByteArray("settings = { }") << Orvo::Value(Orvo::Dictionary());
        // Gives A, B, then two characters as UTF-8. "\z" swallows the spaces and line break before
        // c, while a backslash before a line break yields a newline. The expected literal is split
        // because C++ would otherwise take the c as another hex digit after \x80.
        QTest::newRow("escapes") << QByteArray("settings = \"\\65\\x42\\u{E9}\\u{1F600}\\z   \n  c\\\nd\\'\"")
                                 << Orvo::Value("AB\xc3\xa9\xf0\x9f\x98\x80"
                                                "c\nd'");
        QTest::newRow("long string skips first newline")
            << QByteArray("settings = [==[\nline ]] \"raw\" \\n]==]") << Orvo::Value("line ]] \"raw\" \\n");
        QTest::newRow("long string skips one newline only")
            << QByteArray("settings = [[\n\nx]]") << Orvo::Value("\nx");
        // "\0012" is byte 1 followed by the digit 2, and "\65x" is A followed by x. The expected
        // literal is split so that "2A" is not read as part of the \x01 escape.
        QTest::newRow("decimal escape takes at most three digits") << QByteArray("settings = \"\\0012\\65x\"")
                                                                   << Orvo::Value("\x01"
                                                                                  "2Ax");
        // Decimal 9223372036854775808 is one past the long long maximum and becomes a real, yet
        // with a minus sign it is exactly the minimum and stays an integer. A space after the
        // minus is allowed, and 1e-400 underflows to 0.0 without an error.
        QTest::newRow("numbers")
            << QByteArray("settings = { 0x1F, -0x8000000000000000, 9223372036854775807, 9223372036854775808, "
                          "-9223372036854775808, .5, 3., 1E2, - 4, 1e-400 }")
            << Orvo::Value(Orvo::ValueArray{31, std::numeric_limits<long long>::min(),
                                            std::numeric_limits<long long>::max(), 9223372036854775808.0,
                                            std::numeric_limits<long long>::min(), 0.5, 3.0, 100.0, -4, 0.0});
    }

    void read()
    {
        QFETCH(QByteArray, text);
        QFETCH(Orvo::Value, expected);
        const std::unique_ptr<Orvo::Value> value = Orvo::LuaSerializer().Read("settings", text.toStdString());
        if (expected.IsNull()) {
            QVERIFY(!value);
            return;
        }
        QVERIFY(value);
        // Compared as text first, so that a mismatch prints both values; the equality check after
        // it then covers the values themselves.
        QCOMPARE(QByteArray::fromStdString(value->StringRepr()),
                 QByteArray::fromStdString(expected.StringRepr()));
        QVERIFY(*value == expected);
    }

    void malformedTextIsRefused_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("error"); // start of the description

        QTest::newRow("unterminated string")
            << QByteArray("settings = {\n  Name = \"abc,\n}")
            << QByteArray("Lua text, line 2, column 10: unterminated string");
        QTest::newRow("string ends with the text")
            << QByteArray("settings = 'abc\\")
            << QByteArray("Lua text, line 1, column 12: unterminated string");
        QTest::newRow("unterminated long string")
            << QByteArray("settings = [[abc]=]")
            << QByteArray("Lua text, line 1, column 12: unterminated long string");
        // The position is that of the opening bracket in column 16, not of the dashes in column
        // 14.
        QTest::newRow("unterminated comment")
            << QByteArray("settings = 1 --[[ x")
            << QByteArray("Lua text, line 1, column 16: unterminated comment");
        // The inner table is closed, so the error points at the outer brace.
        QTest::newRow("unterminated table") << QByteArray("settings = { A = { B = 1 }")
                                            << QByteArray("Lua text, line 1, column 12: unterminated table");
        QTest::newRow("nesting too deep")
            << QByteArray::fromStdString(nestedTables(Orvo::LuaSerializer::kMaxDepth + 1))
            << QByteArray("Lua text, line 1, column 76: tables nested deeper than 64 levels");
        QTest::newRow("real number too large")
            << QByteArray("settings = 1e400")
            << QByteArray("Lua text, line 1, column 12: number out of range");
        // Needs more than 64 bits. Unlike a decimal integer that is too large, a hex one does not
        // fall back to a real.
        QTest::newRow("hex integer too large")
            << QByteArray("settings = 0x10000000000000000")
            << QByteArray("Lua text, line 1, column 12: number out of range");
        QTest::newRow("malformed number")
            << QByteArray("settings = 12abc") << QByteArray("Lua text, line 1, column 12: malformed number");
        QTest::newRow("bad escape") << QByteArray("settings = \"a\\q\"")
                                    << QByteArray("Lua text, line 1, column 14: invalid escape sequence");
        QTest::newRow("escape above a byte")
            << QByteArray("settings = \"\\256\"")
            << QByteArray("Lua text, line 1, column 13: invalid escape sequence");
        QTest::newRow("code is never run") << QByteArray("settings = os.execute('rm -rf /')")
                                           << QByteArray("Lua text, line 1, column 12: 'os' is not a value");
        QTest::newRow("function call")
            << QByteArray("print('x')") << QByteArray("Lua text, line 1, column 6: expected '='");
        QTest::newRow("mixed table") << QByteArray("settings = { 1, A = 2 }")
                                     << QByteArray("Lua text, line 1, column 17: a table mixes list items");
        QTest::newRow("nil in a list") << QByteArray("settings = { 1, nil }")
                                       << QByteArray("Lua text, line 1, column 17: nil in a list");
        QTest::newRow("number key") << QByteArray("settings = { [1] = 2 }")
                                    << QByteArray("Lua text, line 1, column 15: only text keys");
        QTest::newRow("missing separator") << QByteArray("settings = { 1 2 }")
                                           << QByteArray("Lua text, line 1, column 16: expected ',' or '}'");
        // The text is 10 characters long, so column 11 is the place just past its end.
        QTest::newRow("missing value")
            << QByteArray("settings =")
            << QByteArray("Lua text, line 1, column 11: expected a value but the text ends");
        QTest::newRow("reserved word as a key")
            << QByteArray("settings = { end = 1 }")
            << QByteArray("Lua text, line 1, column 14: 'end' is not a value");
        QTest::newRow("reserved name")
            << QByteArray("end = 1") << QByteArray("Lua text, line 1, column 1: 'end' cannot be assigned");
        // The whole text has to parse: a complete value for the requested name does not excuse
        // what follows it.
        QTest::newRow("good value, garbage after")
            << QByteArray("settings = { A = 1 }\n}")
            << QByteArray("Lua text, line 2, column 1: expected a variable");
    }

    void malformedTextIsRefused()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, error);
        const QByteArray description = readError(text.toStdString());
        // The rows hold only the beginning of the message, so its wording may continue. An empty
        // description, meaning the text was read, fails here.
        QVERIFY2(description.startsWith(error), description.constData());
        QVERIFY(description.endsWith(" [" + QByteArray::number(Orvo::kErrorParse) + "]"));
    }

    void writerRefusesWhatCannotReadBack_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<Orvo::Value>("value");
        QTest::newRow("infinity") << QByteArray("x") << Orvo::Value(Orvo::Dictionary{{"a", HUGE_VAL}});
        QTest::newRow("nan") << QByteArray("x") << Orvo::Value(std::nan(""));
        // Null is refused inside a list, whereas a null dictionary entry is simply left out, as
        // the last test shows.
        QTest::newRow("nil in a list") << QByteArray("x") << Orvo::Value(Orvo::ValueArray{1, Orvo::Value()});
        QTest::newRow("too deep") << QByteArray("x")
                                  << nestedDictionaries(Orvo::LuaSerializer::kMaxDepth + 1);
        // A variable name has no quoted form in Lua, so names with a space or reserved words are
        // refused here although they work as dictionary keys.
        QTest::newRow("name not an identifier") << QByteArray("my preset") << Orvo::Value(1);
        QTest::newRow("reserved name") << QByteArray("return") << Orvo::Value(1);
    }

    void writerRefusesWhatCannotReadBack()
    {
        QFETCH(QByteArray, name);
        QFETCH(Orvo::Value, value);
        try {
            Orvo::LuaSerializer().Write(name.toStdString(), value);
            // Reached only when Write throws nothing.
            QFAIL("written");
        } catch (const Orvo::Exception& error) {
            QCOMPARE(error.GetCode(), int(Orvo::kErrorInvalidArgument));
        }
    }

    // Pins the exact layout. When indented, a list of plain numbers stays on one line, while a
    // list of lists puts each inner list on its own line with a trailing comma. In compact form
    // the dictionary keeps its trailing comma but the lists have none.
    void writerLeavesNullEntriesOutAndIndents()
    {
        const Orvo::Dictionary settings{
            {"A", 1},
            {"Gone", Orvo::Value()},
            {"L", Orvo::ValueArray{1, 2}},
            {"P", Orvo::ValueArray{Orvo::ValueArray{0, 0.5}, Orvo::ValueArray{1, 1}}}};
        QCOMPARE(QByteArray::fromStdString(Orvo::LuaSerializer(0).Write("settings", settings)),
                 QByteArray("settings = {\n    A = 1,\n    L = {1, 2},\n    P = {\n        {0, 0.5},\n"
                            "        {1, 1},\n    },\n}\n"));
        QCOMPARE(QByteArray::fromStdString(Orvo::LuaSerializer(1).Write("settings", settings)),
                 QByteArray("settings = { A = 1, L = {1, 2}, P = {{0, 0.5}, {1, 1}}, }\n"));
        // A mode other than the two layouts is rejected by the constructor, before anything is
        // written.
        QVERIFY_EXCEPTION_THROWN(Orvo::LuaSerializer(2), Orvo::Exception);
    }
};

// The class with Q_OBJECT is defined in this source file, so the moc output has to be included
// here, after the definition.
LUM_TEST_GUILESS_MAIN(tst_LuaSerializer)
#include "tst_LuaSerializer.moc"
