#include "PresetReader.h"

#include <QVariantList>

namespace LumetraSaver {
namespace {

// Recursive-descent reader over a subset of Lua's table syntax. Nesting is
// bounded so that hostile text cannot exhaust the stack.
class Parser
{
public:
    explicit Parser(const QString& text) : m_text(text) {}

    bool parseDocument(QVariantMap& out)
    {
        skipSpace();
        if (atEnd())
            return true;
        // Optional "Name =" before the table.
        const int save = m_pos;
        QString name;
        if (readName(name)) {
            skipSpace();
            if (!consume(QLatin1Char('=')))
                m_pos = save;
            skipSpace();
        }
        QVariant value;
        if (!parseTable(value, 0))
            return false;
        skipSpace();
        if (!atEnd())
            return false;
        out = value.type() == QVariant::Map ? value.toMap() : QVariantMap();
        return value.type() == QVariant::Map || value.toList().isEmpty();
    }

private:
    static constexpr int kMaxDepth = 64;

    bool atEnd() const { return m_pos >= m_text.size(); }
    QChar peek() const { return atEnd() ? QChar() : m_text.at(m_pos); }
    bool consume(QChar c)
    {
        if (peek() != c)
            return false;
        ++m_pos;
        return true;
    }

    void skipSpace()
    {
        for (;;) {
            while (!atEnd() && peek().isSpace())
                ++m_pos;
            if (m_text.midRef(m_pos, 2) == QLatin1String("--")) {
                if (m_text.midRef(m_pos + 2, 2) == QLatin1String("[[")) {
                    const int end = m_text.indexOf(QLatin1String("]]"), m_pos + 4);
                    m_pos = end < 0 ? m_text.size() : end + 2;
                } else {
                    const int end = m_text.indexOf(QLatin1Char('\n'), m_pos);
                    m_pos = end < 0 ? m_text.size() : end + 1;
                }
                continue;
            }
            return;
        }
    }

    bool readName(QString& name)
    {
        const int start = m_pos;
        if (atEnd() || !(peek().isLetter() || peek() == QLatin1Char('_')))
            return false;
        while (!atEnd() && (peek().isLetterOrNumber() || peek() == QLatin1Char('_')))
            ++m_pos;
        name = m_text.mid(start, m_pos - start);
        return true;
    }

    bool parseString(QString& out)
    {
        const QChar quote = peek();
        ++m_pos;
        out.clear();
        while (!atEnd()) {
            QChar c = m_text.at(m_pos++);
            if (c == quote)
                return true;
            if (c == QLatin1Char('\n'))
                return false;
            if (c == QLatin1Char('\\')) {
                if (atEnd())
                    return false;
                c = m_text.at(m_pos++);
                switch (c.unicode()) {
                case 'n': out += QLatin1Char('\n'); break;
                case 't': out += QLatin1Char('\t'); break;
                case 'r': out += QLatin1Char('\r'); break;
                case '0': case '1': case '2': case '3': case '4':
                case '5': case '6': case '7': case '8': case '9': {
                    int code = c.digitValue();
                    for (int i = 0; i < 2 && !atEnd() && peek().isDigit(); ++i)
                        code = code * 10 + m_text.at(m_pos++).digitValue();
                    if (code > 255)
                        return false;
                    out += QChar(code);
                    break;
                }
                default: out += c; break;
                }
                continue;
            }
            out += c;
        }
        return false;
    }

    bool parseLongString(QString& out)
    {
        // [[ ... ]] without level markers.
        m_pos += 2;
        const int end = m_text.indexOf(QLatin1String("]]"), m_pos);
        if (end < 0)
            return false;
        out = m_text.mid(m_pos, end - m_pos);
        m_pos = end + 2;
        return true;
    }

    bool parseNumber(QVariant& out)
    {
        const int start = m_pos;
        if (peek() == QLatin1Char('-') || peek() == QLatin1Char('+'))
            ++m_pos;
        while (!atEnd() && (peek().isLetterOrNumber() || peek() == QLatin1Char('.')
                            || ((peek() == QLatin1Char('-') || peek() == QLatin1Char('+'))
                                && (m_text.at(m_pos - 1) == QLatin1Char('e') || m_text.at(m_pos - 1) == QLatin1Char('E')))))
            ++m_pos;
        const QString token = m_text.mid(start, m_pos - start);
        bool ok = false;
        const bool integral = !token.contains(QLatin1Char('.')) && !token.contains(QLatin1Char('e'), Qt::CaseInsensitive);
        if (integral) {
            const qlonglong value = token.toLongLong(&ok, 0);
            if (ok) {
                out = (value >= INT_MIN && value <= INT_MAX) ? QVariant(int(value)) : QVariant(value);
                return true;
            }
        }
        const double value = token.toDouble(&ok);
        if (ok)
            out = value;
        return ok;
    }

    bool parseValue(QVariant& out, int depth)
    {
        skipSpace();
        const QChar c = peek();
        if (c == QLatin1Char('{'))
            return parseTable(out, depth + 1);
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            QString s;
            if (!parseString(s))
                return false;
            out = s;
            return true;
        }
        if (m_text.midRef(m_pos, 2) == QLatin1String("[[")) {
            QString s;
            if (!parseLongString(s))
                return false;
            out = s;
            return true;
        }
        if (c.isDigit() || c == QLatin1Char('-') || c == QLatin1Char('+') || c == QLatin1Char('.'))
            return parseNumber(out);
        QString word;
        if (!readName(word))
            return false;
        if (word == QLatin1String("true"))
            out = true;
        else if (word == QLatin1String("false"))
            out = false;
        else if (word == QLatin1String("nil"))
            out = QVariant();
        else
            return false;
        return true;
    }

    bool parseTable(QVariant& out, int depth)
    {
        if (depth > kMaxDepth || !consume(QLatin1Char('{')))
            return false;
        QVariantMap map;
        QVariantList list;
        bool keyed = false;
        for (;;) {
            skipSpace();
            if (consume(QLatin1Char('}')))
                break;
            QString key;
            bool hasKey = false;
            if (peek() == QLatin1Char('[') && m_text.midRef(m_pos, 2) != QLatin1String("[[")) {
                ++m_pos;
                QVariant keyValue;
                if (!parseValue(keyValue, depth))
                    return false;
                skipSpace();
                if (!consume(QLatin1Char(']')))
                    return false;
                key = keyValue.toString();
                hasKey = true;
            } else {
                const int save = m_pos;
                if (readName(key)) {
                    skipSpace();
                    if (peek() == QLatin1Char('=')) {
                        hasKey = true;
                    } else {
                        m_pos = save;
                        key.clear();
                    }
                }
            }
            QVariant value;
            if (hasKey) {
                skipSpace();
                if (!consume(QLatin1Char('=')))
                    return false;
                keyed = true;
            }
            if (!parseValue(value, depth))
                return false;
            if (hasKey)
                map.insert(key, value);
            else
                list.append(value);
            skipSpace();
            if (consume(QLatin1Char(',')) || consume(QLatin1Char(';')))
                continue;
            if (consume(QLatin1Char('}')))
                break;
            return false;
        }
        if (keyed || list.isEmpty()) {
            for (int i = 0; i < list.size(); ++i)
                map.insert(QString::number(i + 1), list.at(i));
            out = map;
        } else {
            out = list;
        }
        return true;
    }

    const QString& m_text;
    int m_pos = 0;
};

bool isTrue(const QVariant& value)
{
    return value.type() == QVariant::Bool ? value.toBool() : value.toString() == QLatin1String("true");
}

} // namespace

QVariantMap PresetReader::read(const QString& text, bool* ok)
{
    QVariantMap result;
    Parser parser(text);
    const bool parsed = parser.parseDocument(result);
    if (ok)
        *ok = parsed;
    return parsed ? result : QVariantMap();
}

ProcessingSettings ProcessingSettings::fromPreset(const QVariantMap& preset)
{
    ProcessingSettings settings;
    if (isTrue(preset.value(QStringLiteral("NoiseActive")))) {
        const QString method = preset.value(QStringLiteral("NoiseRemovalMethod")).toString();
        settings.mode = method == QLatin1String("DeepRaw2RGB") ? ProcessingMode::Noctis : ProcessingMode::Stilla;
    }
    settings.digitalZoomCrop = isTrue(preset.value(QStringLiteral("CropAuto")))
                               && isTrue(preset.value(QStringLiteral("CropActive")));
    settings.scaleCropToFullSize = settings.digitalZoomCrop
                                   && preset.value(QStringLiteral("OutputSizeUnit")).toString() == QLatin1String("px");
    return settings;
}

} // namespace LumetraSaver
