/*
 * Converts between Values and the literal part of Lua's syntax: assignments of numbers, strings,
 * booleans, nil and tables. Reading walks the text once, with readValue and readTable calling each
 * other for nested tables, and keeps what was last assigned to the wanted name. Writing mirrors
 * this, with write, writeArray and writeDictionary appending to one string. Nothing is evaluated,
 * so a variable or a function call is an error. Both directions throw an Exception instead of
 * returning a partial result, and both refuse tables nested deeper than LuaSerializer::kMaxDepth.
 */
#include "OrvoFramework/LuaSerializer.h"

#include "OrvoFramework/Dictionary.h"
#include "OrvoFramework/Exception.h"
#include "OrvoFramework/StringRepr.h"
#include "OrvoFramework/ValueArray.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

namespace Orvo {
namespace {

// Compares ASCII ranges instead of using the C library's tests, so the locale has no say and bytes
// of UTF-8 sequences are not letters. The underscore counts as one, as in Lua names.
bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isHexDigit(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Expects a character that passed isHexDigit. Setting bit 0x20 turns a capital into its small
// letter: 'B' (0x42) becomes 'b' (0x62), which gives 1 + 10 = 11.
int hexValue(char c)
{
    if (isDigit(c))
        return c - '0';
    return (c | 0x20) - 'a' + 10;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The first byte tells the length and the others carry six bits each: 0x20AC becomes E2 82 AC. The
// caller keeps the code at or below 0x10FFFF, which four bytes can hold.
void appendUtf8(std::string& out, uint32_t code)
{
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

// A recursive-descent reader over the bytes of one text. Every failure
// throws, so a caller never sees part of a malformed text.
class Reader
{
public:
    // Holds a reference, not a copy, so the text must outlive the reader.
    explicit Reader(const std::string& text) : m_text(text) {}

    // Parses all top-level assignments; keeps the last value given to `name`.
    std::optional<Value> run(const std::string& name)
    {
        std::optional<Value> result;
        // Editors on some systems start UTF-8 files with a byte-order mark.
        if (m_text.compare(0, 3, "\xEF\xBB\xBF") == 0)
            m_pos = 3;
        for (;;) {
            skipSpaceAndComments();
            if (atEnd())
                return result;
            std::string target = readName("a variable name");
            // Tested ahead of the reserved words, so that "local x = 1" reads like "x = 1" and is
            // not refused for its first word.
            if (target == "local") {
                skipSpaceAndComments();
                target = readName("a variable name");
            }
            // Reported at the start of the name, since the cursor has already moved past it.
            if (isReserved(target))
                fail(m_tokenLine, m_tokenColumn, "'" + target + "' cannot be assigned");
            skipSpaceAndComments();
            expect('=');
            // Values of other names are parsed as well: there is no other way to find where they
            // end, and their errors count too.
            std::optional<Value> value = readValue(0);
            if (target == name)
                result = std::move(value); // nil unsets, as in Lua
            skipSpaceAndComments();
            if (peek() == ';')
                advance();
        }
    }

private:
    [[noreturn]] void fail(int line, int column, const std::string& what) const
    {
        throw Exception(kErrorParse, "Lua text, line " + std::to_string(line) + ", column " +
                                         std::to_string(column) + ": " + what);
    }
    // Reports the cursor's place; the longer form is for errors noticed after the cursor has moved
    // on.
    [[noreturn]] void fail(const std::string& what) const { fail(m_line, m_column, what); }

    bool atEnd() const { return m_pos >= m_text.size(); }
    // Past the end this gives a NUL, so looking ahead needs no bounds test. A NUL byte inside the
    // text looks the same, which is why atEnd decides whether the text is over.
    char peek(size_t ahead = 0) const { return m_pos + ahead < m_text.size() ? m_text[m_pos + ahead] : '\0'; }

    // Must not be called at the end of the text. Apart from the skipped byte-order mark, the
    // cursor moves only through here, which keeps line and column right. A "\r\n" counts as one
    // line by its '\n', and columns count bytes.
    char advance()
    {
        const char c = m_text[m_pos++];
        if (c == '\n') {
            ++m_line;
            m_column = 1;
        } else {
            ++m_column;
        }
        return c;
    }

    // Remembers where a word or value starts, for errors found once it has been read.
    void markToken()
    {
        m_tokenLine = m_line;
        m_tokenColumn = m_column;
    }

    // Callers pass words already shaped like a name, so whatever IsPlainKey still refuses is
    // treated as reserved.
    static bool isReserved(const std::string& word) { return !IsPlainKey(word); }

    void expect(char c)
    {
        if (atEnd())
            fail(std::string("expected '") + c + "' but the text ends");
        if (peek() != c)
            fail(std::string("expected '") + c + "'");
        advance();
    }

    // Level of a long bracket starting at the cursor ("[[" is 0, "[==[" is 2), or -1.
    int longBracketLevel() const
    {
        if (peek() != '[')
            return -1;
        // ahead starts behind the first '[' and stops at the first character that is not '='. For
        // "[==[" it stops at 3, which gives level 2; "[=x" gives -1.
        size_t ahead = 1;
        while (peek(ahead) == '=')
            ++ahead;
        return peek(ahead) == '[' ? int(ahead - 1) : -1;
    }

    // Reads a long bracket body; the cursor is on its opening '['.
    std::string readLongBracket(int level, const char* what)
    {
        // The opening's place is kept because a missing end is noticed at the end of the text,
        // where a position would help nobody.
        const int line = m_line, column = m_column;
        for (int i = 0; i < level + 2; ++i)
            advance();
        // A newline right after the opening bracket is not part of the text.
        if (peek() == '\r' || peek() == '\n') {
            // A "\r\n" or "\n\r" pair counts as one line break. In "\n\n" the second one is text
            // and stays.
            const char first = advance();
            if ((peek() == '\r' || peek() == '\n') && peek() != first)
                advance();
        }
        std::string body;
        for (;;) {
            if (atEnd())
                fail(line, column, std::string("unterminated ") + what);
            // A closing bracket with another number of '=' is part of the body. One character is
            // taken before looking again, so at level 1 the text "]]=]" yields "]" and then
            // closes.
            if (peek() == ']') {
                size_t ahead = 1;
                while (peek(ahead) == '=')
                    ++ahead;
                if (peek(ahead) == ']' && int(ahead - 1) == level) {
                    for (size_t i = 0; i <= ahead; ++i)
                        advance();
                    return body;
                }
            }
            body += advance();
        }
    }

    void skipSpaceAndComments()
    {
        for (;;) {
            while (!atEnd() && isSpace(peek()))
                advance();
            if (peek() != '-' || peek(1) != '-')
                return;
            advance();
            advance();
            // "--[[" and "--[=[" open a long comment, after which the loop looks for more space
            // and comments. Anything else, such as "--[x", runs to the line's end, and the newline
            // is skipped as space in the next round.
            const int level = longBracketLevel();
            if (level >= 0) {
                readLongBracket(level, "comment");
                continue;
            }
            while (!atEnd() && peek() != '\n')
                advance();
        }
    }

    std::string readName(const char* what)
    {
        markToken();
        if (!isLetter(peek()))
            fail(std::string("expected ") + what);
        std::string name;
        while (isLetter(peek()) || isDigit(peek()))
            name += advance();
        return name;
    }

    // An empty result stands for nil, and the caller decides what that means: an unset variable, a
    // removed key or an error in a list. depth is the number of tables open around the value.
    std::optional<Value> readValue(int depth)
    {
        skipSpaceAndComments();
        markToken();
        if (atEnd())
            fail("expected a value but the text ends");
        const char c = peek();
        if (c == '{')
            return readTable(depth + 1);
        if (c == '"' || c == '\'')
            return Value(readQuotedString());
        if (c == '[') {
            const int level = longBracketLevel();
            if (level < 0)
                fail("expected a value");
            return Value(readLongBracket(level, "long string"));
        }
        if (isDigit(c) || (c == '.' && isDigit(peek(1))))
            return readNumber(false);
        if (c == '-') {
            // The minus is an operator in Lua, not part of the number, so "- 5" with space between
            // reads as -5.
            advance();
            skipSpaceAndComments();
            if (!(isDigit(peek()) || (peek() == '.' && isDigit(peek(1)))))
                fail("expected a number after '-'");
            return readNumber(true);
        }
        if (isLetter(c)) {
            const std::string word = readName("a value");
            if (word == "true")
                return Value(true);
            if (word == "false")
                return Value(false);
            if (word == "nil")
                return std::nullopt;
            // Variables and function calls end here, since their first word is none of the three
            // known ones.
            fail(m_tokenLine, m_tokenColumn, "'" + word + "' is not a value (only literals are read)");
        }
        fail(std::string("unexpected character '") + c + "'");
    }

    // The caller has taken the minus sign already. It is passed along and not applied afterwards
    // because the smallest 64-bit integer has no positive counterpart to negate. Whole numbers
    // stay integers; a point, an exponent or too many digits make a real number.
    Value readNumber(bool negative)
    {
        const int line = m_line, column = m_column;
        std::string digits = negative ? "-" : "";
        if (peek() == '0' && (peek(1) == 'x' || peek(1) == 'X')) {
            advance();
            advance();
            uint64_t magnitude = 0;
            if (!isHexDigit(peek()))
                fail(line, column, "malformed number");
            while (isHexDigit(peek())) {
                // Tested before the multiplication: once any of the top four bits is set, another
                // digit would push it out. Leading zeros do not count towards the limit.
                if (magnitude >> 60)
                    fail(line, column, "number out of range");
                magnitude = magnitude * 16 + uint64_t(hexValue(advance()));
            }
            if (isLetter(peek()) || isDigit(peek()) || peek() == '.')
                fail(line, column, "malformed number");
            // The negative side reaches one further: -0x8000000000000000 fits, the same number
            // without the sign does not.
            if (magnitude > uint64_t(INT64_MAX) + (negative ? 1 : 0))
                fail(line, column, "number out of range");
            // The subtraction is done unsigned, where it wraps by definition; negating a signed
            // value would overflow for the smallest integer.
            return Value(negative ? int64_t(0 - magnitude) : int64_t(magnitude));
        }
        bool real = false;
        bool negativeExponent = false;
        // The characters are gathered first and converted together below. Digits may be missing on
        // one side of the point, so "5." and ".5" both pass.
        while (isDigit(peek()))
            digits += advance();
        if (peek() == '.') {
            real = true;
            digits += advance();
            while (isDigit(peek()))
                digits += advance();
        }
        if (peek() == 'e' || peek() == 'E') {
            real = true;
            digits += advance();
            if (peek() == '+' || peek() == '-') {
                negativeExponent = peek() == '-';
                digits += advance();
            }
            if (!isDigit(peek()))
                fail(line, column, "malformed number");
            while (isDigit(peek()))
                digits += advance();
        }
        // Catches "12ab" and "1.2.3", which would otherwise end quietly after their valid part.
        if (isLetter(peek()) || peek() == '.')
            fail(line, column, "malformed number");

        const char* first = digits.data();
        const char* last = digits.data() + digits.size();
        if (!real) {
            int64_t integer = 0;
            // from_chars ignores the locale, so the point is the decimal sign on every system.
            // Comparing the end pointer makes sure that the whole text was used.
            const auto result = std::from_chars(first, last, integer);
            if (result.ec == std::errc() && result.ptr == last)
                return Value(integer);
            // Too large for 64 bits: a real number, as Lua reads it.
        }
        double number = 0;
        const auto result = std::from_chars(first, last, number);
        // The same error stands for too large and too small, and the exponent's sign tells which:
        // 1e-400 becomes zero with its sign kept, 1e400 is refused below.
        if (result.ec == std::errc::result_out_of_range && negativeExponent)
            return Value(negative ? -0.0 : 0.0);
        if (result.ec != std::errc() || result.ptr != last || !std::isfinite(number))
            fail(line, column, "number out of range");
        return Value(number);
    }

    std::string readQuotedString()
    {
        const int line = m_line, column = m_column;
        // The opening quote decides what closes the string; the other kind may stand inside
        // unescaped.
        const char quote = advance();
        std::string text;
        for (;;) {
            // A bare line break ends the string with an error; one that belongs to it needs a
            // backslash in front.
            if (atEnd() || peek() == '\n' || peek() == '\r')
                fail(line, column, "unterminated string");
            const char c = advance();
            if (c == quote)
                return text;
            if (c != '\\') {
                text += c;
                continue;
            }
            if (atEnd())
                fail(line, column, "unterminated string");
            // The backslash has been consumed by now, so one column back is where the escape
            // starts.
            const int escapeLine = m_line, escapeColumn = m_column - 1;
            const char e = advance();
            switch (e) {
            case 'a':
                text += '\a';
                break;
            case 'b':
                text += '\b';
                break;
            case 'f':
                text += '\f';
                break;
            case 'n':
                text += '\n';
                break;
            case 'r':
                text += '\r';
                break;
            case 't':
                text += '\t';
                break;
            case 'v':
                text += '\v';
                break;
            case '\\':
                text += '\\';
                break;
            case '"':
                text += '"';
                break;
            case '\'':
                text += '\'';
                break;
            // An escaped line break becomes a single '\n' whichever style the text uses; the
            // second half of a "\r\n" pair is swallowed.
            case '\n':
            case '\r':
                text += '\n';
                if ((peek() == '\n' || peek() == '\r') && peek() != e)
                    advance();
                break;
            // Adds nothing and skips the space that follows, line breaks included, so a long
            // string can go on in an indented next line.
            case 'z':
                while (!atEnd() && isSpace(peek()))
                    advance();
                break;
            case 'x': {
                if (!isHexDigit(peek()) || !isHexDigit(peek(1)))
                    fail(escapeLine, escapeColumn, "invalid escape sequence");
                // Taken in a statement of its own, as two advance() calls in one sum would have no
                // fixed order.
                const int high = hexValue(advance());
                text += char(high * 16 + hexValue(advance()));
                break;
            }
            case 'u': {
                if (peek() != '{' || !isHexDigit(peek(1)))
                    fail(escapeLine, escapeColumn, "invalid escape sequence");
                advance();
                uint32_t code = 0;
                while (isHexDigit(peek())) {
                    code = code * 16 + uint32_t(hexValue(advance()));
                    // Tested after each digit, so the code is small enough for the next
                    // multiplication and cannot wrap in 32 bits, however many digits follow.
                    if (code > 0x10FFFF)
                        fail(escapeLine, escapeColumn, "invalid escape sequence");
                }
                if (peek() != '}')
                    fail(escapeLine, escapeColumn, "invalid escape sequence");
                advance();
                appendUtf8(text, code);
                break;
            }
            default:
                if (!isDigit(e))
                    fail(escapeLine, escapeColumn, "invalid escape sequence");
                // A decimal escape takes up to three digits: "\0651" is 'A' followed by '1', while
                // "\300" is above 255 and refused.
                int code = e - '0';
                for (int i = 0; i < 2 && isDigit(peek()); ++i)
                    code = code * 10 + (advance() - '0');
                if (code > 255)
                    fail(escapeLine, escapeColumn, "invalid escape sequence");
                text += char(code);
            }
        }
    }

    // A named entry starts with `Name =` (not `==`) or `[`-key `]` `=`.
    bool atNamedEntry()
    {
        // Looks ahead without moving the cursor, because a word in a table can open a named entry
        // or be a list item, and the reader never steps back.
        if (!isLetter(peek()))
            return false;
        size_t ahead = 0;
        while (isLetter(peek(ahead)) || isDigit(peek(ahead)))
            ++ahead;
        // Words like true and nil are values here; answering no sends them to readValue.
        const std::string word = m_text.substr(m_pos, ahead);
        if (isReserved(word))
            return false;
        while (isSpace(peek(ahead)))
            ++ahead;
        return peek(ahead) == '=' && peek(ahead + 1) != '=';
    }

    // Expects the cursor on '{'. Gathers named entries and list items apart and returns whichever
    // kind the table held.
    Value readTable(int depth)
    {
        // The limit also bounds the recursion, so nested braces in a text cannot use up the stack.
        if (depth > LuaSerializer::kMaxDepth)
            fail("tables nested deeper than " + std::to_string(LuaSerializer::kMaxDepth) + " levels");
        const int line = m_line, column = m_column;
        advance(); // '{'
        Dictionary named;
        ValueArray list;
        bool anyNamed = false;
        for (;;) {
            skipSpaceAndComments();
            if (atEnd())
                fail(line, column, "unterminated table");
            if (peek() == '}') {
                advance();
                break;
            }
            markToken();
            // Kept in locals because readValue marks tokens of its own and overwrites the shared
            // position.
            const int entryLine = m_line, entryColumn = m_column;
            std::string key;
            bool isNamed = false;
            // "[[" or "[=[" opens a long string, which is a list item; any other '[' starts a
            // bracketed key.
            if (peek() == '[' && longBracketLevel() < 0) {
                advance();
                skipSpaceAndComments();
                if (peek() != '"' && peek() != '\'')
                    fail("only text keys are read in brackets");
                key = readQuotedString();
                skipSpaceAndComments();
                expect(']');
                skipSpaceAndComments();
                expect('=');
                isNamed = true;
            } else if (atNamedEntry()) {
                key = readName("a key");
                skipSpaceAndComments();
                expect('=');
                isNamed = true;
            }
            // Passed on unchanged; readValue adds the one for a nested table.
            std::optional<Value> value = readValue(depth);
            if (isNamed) {
                anyNamed = true;
                // The last entry for a key wins, and nil takes an earlier one away: "{ a = 1, a =
                // nil }" ends up empty.
                if (value)
                    named.SetValueForKey(key, *value);
                else
                    named.RemoveValueForKey(key);
            } else {
                // A nil would leave a gap that ValueArray's running order could not show.
                if (!value)
                    fail(entryLine, entryColumn, "nil in a list");
                list.Append(*value);
            }
            // Tested after each entry, so the error points at the first one that does not fit: in
            // "{ 1, x = 2 }" that is x.
            if (anyNamed && !list.Empty())
                fail(entryLine, entryColumn, "a table mixes list items and named entries");
            skipSpaceAndComments();
            // A separator before the closing brace is fine, as the next round simply meets the
            // '}'.
            if (peek() == ',' || peek() == ';') {
                advance();
            } else if (peek() != '}') {
                if (atEnd())
                    fail(line, column, "unterminated table");
                fail("expected ',' or '}'");
            }
        }
        // "{}" does not say which kind it is and comes back as an empty dictionary, so an empty
        // array does not survive being written and read.
        if (!list.Empty())
            return Value(list);
        return Value(named);
    }

    const std::string& m_text;
    size_t m_pos = 0;
    int m_line = 1;
    int m_column = 1;
    int m_tokenLine = 1;
    int m_tokenColumn = 1;
};

// Builds the text in m_out as it descends. After a throw m_out may hold half a table, so the
// writer has to be dropped then, as Write does by leaving its scope.
class Writer
{
public:
    explicit Writer(bool indented) : m_indented(indented) {}

    void write(const Value& value, int depth)
    {
        switch (value.GetType()) {
        // Reached for a null at the top; writeArray refuses nulls and writeDictionary leaves them
        // out before they get here.
        case Value::kNull:
            m_out += "nil";
            return;
        case Value::kBool:
        case Value::kInt:
        case Value::kString:
            m_out += value.StringRepr();
            return;
        case Value::kDouble:
            // Lua has no literal for infinity or NaN, so writing one would give a text the reader
            // refuses.
            if (!std::isfinite(value.AsDouble()))
                throw Exception(kErrorInvalidArgument,
                                "Lua text cannot hold the number " + value.StringRepr());
            m_out += RealNumberText(value.AsDouble());
            return;
        case Value::kArray:
            writeArray(value.AsArray(), depth + 1);
            return;
        case Value::kDictionary:
            writeDictionary(value.AsDictionary(), depth + 1);
            return;
        }
    }

    // Lets Write put the assignment in front and move the finished text out.
    std::string& text() { return m_out; }

private:
    // The outermost table counts as depth 1 here and in the reader, so nesting that passes here
    // can be read back.
    void checkDepth(int depth)
    {
        if (depth > LuaSerializer::kMaxDepth)
            throw Exception(kErrorInvalidArgument, "tables nested deeper than " +
                                                       std::to_string(LuaSerializer::kMaxDepth) + " levels");
    }

    // In compact mode the break becomes a single space and depth plays no part; indented, depth 2
    // gives eight spaces.
    void newLine(int depth)
    {
        if (m_indented) {
            m_out += '\n';
            m_out.append(size_t(depth) * 4, ' ');
        } else {
            m_out += ' ';
        }
    }

    void writeArray(const ValueArray& array, int depth)
    {
        checkDepth(depth);
        // A first pass over the items refuses nulls before any output and finds out whether the
        // list holds tables. A list without them stays on one line even in indented mode.
        bool flat = true;
        for (const Value& item : array) {
            if (item.IsNull())
                throw Exception(kErrorInvalidArgument, "Lua text cannot hold nil in a list");
            if (item.GetType() == Value::kArray || item.GetType() == Value::kDictionary)
                flat = false;
        }
        if (array.Empty()) {
            m_out += "{}";
            return;
        }
        m_out += '{';
        if (flat || !m_indented) {
            const char* separator = "";
            for (const Value& item : array) {
                m_out += separator;
                separator = ", ";
                write(item, depth);
            }
        } else {
            for (const Value& item : array) {
                newLine(depth);
                write(item, depth);
                m_out += ',';
            }
            // One level less puts the brace under the line that opened the table.
            newLine(depth - 1);
        }
        m_out += '}';
    }

    void writeDictionary(const Dictionary& dictionary, int depth)
    {
        checkDepth(depth);
        // Collected first, so that a dictionary holding nothing but nulls is written as "{}".
        // Dropping them loses nothing for a reader, to whom a nil entry is an absent one.
        std::vector<const std::pair<const std::string, Value>*> entries;
        for (const auto& entry : dictionary)
            if (!entry.second.IsNull())
                entries.push_back(&entry);
        if (entries.empty()) {
            m_out += "{}";
            return;
        }
        m_out += '{';
        // A comma follows the last entry too, which Lua allows. In compact mode a single entry
        // gives "{ a = 1, }".
        for (const auto* entry : entries) {
            newLine(depth);
            // A key that is not a plain name goes into brackets and quotes, as in ["a b"], the
            // form readTable takes for text keys.
            m_out += IsPlainKey(entry->first) ? entry->first : "[" + QuotedString(entry->first) + "]";
            m_out += " = ";
            write(entry->second, depth);
            m_out += ',';
        }
        newLine(depth - 1);
        m_out += '}';
    }

    bool m_indented;
    std::string m_out;
};

} // namespace

LuaSerializer::LuaSerializer(int syntaxMode) : m_syntaxMode(syntaxMode)
{
    // Checked once here, so Write can take whatever is not indented as compact.
    if (syntaxMode != kSyntaxIndented && syntaxMode != kSyntaxCompact)
        throw Exception(kErrorInvalidArgument, "unknown Lua syntax mode " + std::to_string(syntaxMode));
}

std::unique_ptr<Value> LuaSerializer::Read(const std::string& name, const std::string& text) const
{
    // The text is read to its end even after the name was found, so an error further down still
    // throws. Null means that the name was not assigned or that its last value was nil.
    std::optional<Value> value = Reader(text).run(name);
    if (!value)
        return nullptr;
    return std::make_unique<Value>(std::move(*value));
}

std::string LuaSerializer::Write(const std::string& name, const Value& value) const
{
    // The name goes into the text unquoted, so anything but a plain name would give a text that
    // cannot be read back.
    if (!IsPlainKey(name))
        throw Exception(kErrorInvalidArgument, "'" + name + "' is not a Lua variable name");
    Writer writer(m_syntaxMode == kSyntaxIndented);
    writer.text() = name + " = ";
    writer.write(value, 0);
    writer.text() += '\n';
    // text() returns a reference, which would be copied without the explicit move.
    return std::move(writer.text());
}

} // namespace Orvo
