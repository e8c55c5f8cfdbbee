#include "modules/qvStandalone/qvUpdate/ReleaseNotesMarkup.h"

#include <QRegularExpression>
#include <QStringList>
#include <QVector>

#include <functional>

namespace {

/// One tag of rich text, read where and as Qt's own parse reads it: every
/// '<' starts one, a quoted word in it may hold '>', a comment runs to its
/// end or to the end of the text.
struct HtmlTag
{
    enum Kind
    {
        Open,
        Close,
        Other
    } kind = Other; // Other: a comment or a declaration
    QString name;   // in lower case; an entity in it stays as written
    bool selfClosed = false;
    bool styled = false; // it has a style attribute
};

class HtmlTagReader
{
public:
    explicit HtmlTagReader(const QString& html) : m_text(html) {}

    /// The text before the next tag, and that tag; false at the end.
    bool next(QStringRef* text, HtmlTag* tag)
    {
        if (m_pos >= m_text.size())
            return false;
        const int start = m_pos;
        const int open = m_text.indexOf(QLatin1Char('<'), m_pos);
        m_pos = open < 0 ? m_text.size() : open;
        *text = m_text.midRef(start, m_pos - start);
        *tag = HtmlTag();
        if (open >= 0)
            readTag(tag);
        return true;
    }

private:
    bool at(QChar c) const { return m_pos < m_text.size() && m_text.at(m_pos) == c; }

    // The paragraph separator ends a word but is not skipped as a space.
    void skipSpace()
    {
        while (m_pos < m_text.size() && m_text.at(m_pos).isSpace() &&
               m_text.at(m_pos) != QChar::ParagraphSeparator)
            ++m_pos;
    }

    void skipPast(QChar c)
    {
        const int end = m_text.indexOf(c, m_pos);
        m_pos = end < 0 ? m_text.size() : end + 1;
    }

    QString word()
    {
        const int size = m_text.size();
        const int start = m_pos;
        if (at(QLatin1Char('"')) || at(QLatin1Char('\''))) {
            // A single quote after a backslash does not end the word.
            const QChar quote = m_text.at(start);
            int end = m_text.indexOf(quote, start + 1);
            while (end > start + 1 && quote == QLatin1Char('\'') && m_text.at(end - 1) == QLatin1Char('\\'))
                end = m_text.indexOf(quote, end + 1);
            m_pos = end < 0 ? size : end + 1;
            return m_text.mid(start + 1, (end < 0 ? size : end) - start - 1);
        }
        // A '/' ends it only before a '>' that is not the last character.
        for (; m_pos < size; ++m_pos) {
            const QChar c = m_text.at(m_pos);
            if (c == QLatin1Char('>') || c == QLatin1Char('<') || c == QLatin1Char('=') || c.isSpace() ||
                (c == QLatin1Char('/') && m_pos + 2 < size && m_text.at(m_pos + 1) == QLatin1Char('>')))
                break;
        }
        return m_text.mid(start, m_pos - start);
    }

    void readTag(HtmlTag* tag)
    {
        ++m_pos;
        skipSpace();
        if (at(QLatin1Char('!'))) {
            ++m_pos;
            if (m_text.midRef(m_pos, 2) == QLatin1String("--")) {
                const int end = m_text.indexOf(QLatin1String("-->"), m_pos + 2);
                m_pos = end < 0 ? m_text.size() : end + 3;
            } else {
                skipPast(QLatin1Char('>'));
            }
            return;
        }
        if (at(QLatin1Char('/'))) {
            ++m_pos;
            tag->kind = HtmlTag::Close;
            tag->name = word().toLower().trimmed();
            skipPast(QLatin1Char('>'));
            return;
        }
        tag->kind = HtmlTag::Open;
        tag->name = word().toLower();
        // Attributes only after a space; their quoted words may hold '>'.
        if (m_pos < m_text.size() && m_text.at(m_pos).isSpace()) {
            while (m_pos < m_text.size()) {
                skipSpace();
                if (at(QLatin1Char('>')) || at(QLatin1Char('/')))
                    break;
                const QString attribute = word();
                if (attribute.isEmpty())
                    break;
                tag->styled =
                    tag->styled || attribute.compare(QLatin1String("style"), Qt::CaseInsensitive) == 0;
                skipSpace();
                if (at(QLatin1Char('='))) {
                    ++m_pos;
                    skipSpace();
                    word();
                }
            }
        }
        for (; m_pos < m_text.size() && m_text.at(m_pos) != QLatin1Char('>'); ++m_pos)
            tag->selfClosed = tag->selfClosed || m_text.at(m_pos) == QLatin1Char('/');
        m_pos = qMin(m_pos + 1, m_text.size());
    }

    const QString& m_text;
    int m_pos = 0;
};

} // namespace

namespace ReleaseNotesMarkup {

// Qt closes some elements by itself (an open <p> or <li> at a new one, what
// is open inside a row at a new cell) and opens a table and a row around a
// cell outside one; where this cannot tell what Qt closed (a closing tag for
// an element Qt may have closed already, a style that makes an element a
// block), the elements stay counted, so the depth is never less than Qt's.
int elementNesting(const QString& html, int limit)
{
    struct Element
    {
        QString name;
        bool sure;                                  // certainly still open in Qt's tree
        bool plainInline = false;                   // an inline element without a style of its own
        bool any = name.contains(QLatin1Char('&')); // Qt reads the entity: it may be any element
        bool could(const QString& other) const { return any || name == other; }
    };
    QVector<Element> open;
    int nesting = 0;
    const auto doubt = [&open](int from) {
        for (int i = from < 0 ? open.size() : from; i < open.size(); ++i)
            open[i].sure = false;
    };
    const auto deepest = [&open](const QString& name) {
        for (int i = 0; i < open.size(); ++i) {
            if (open[i].could(name))
                return i;
        }
        return -1;
    };
    /// Qt closes what is open inside the innermost `name`, if it is surely that.
    const auto closeTo = [&](const QString& name) {
        int i = open.size() - 1;
        while (i >= 0 && !open[i].could(name))
            --i;
        if (i < 0)
            return;
        if (open[i].sure && open[i].name == name)
            open.resize(i);
        else
            doubt(deepest(name));
    };
    /// Qt closes what is open inside the innermost element `allowed` accepts.
    const auto closeUntil = [&](const std::function<bool(const QString&)>& allowed) {
        int i = open.size() - 1;
        while (i >= 0 && open[i].sure && !open[i].any && !allowed(open[i].name))
            --i;
        if (i < 0 || (open[i].sure && !open[i].any))
            open.resize(i + 1);
        else
            doubt(0);
    };
    /// Qt opens a table or a row around an element that needs one.
    const auto openAround = [&](const QString& needed, const QStringList& names) {
        const bool sure = deepest(needed) < 0;
        bool present = false;
        for (const Element& element : open)
            present = present || (element.sure && element.name == needed);
        if (!present) {
            for (const QString& name : names)
                open.append({name, sure});
            nesting = qMax(nesting, open.size());
        }
    };
    static const QStringList kInline{
        QStringLiteral("a"),    QStringLiteral("b"),     QStringLiteral("big"),  QStringLiteral("cite"),
        QStringLiteral("code"), QStringLiteral("em"),    QStringLiteral("font"), QStringLiteral("i"),
        QStringLiteral("kbd"),  QStringLiteral("nobr"),  QStringLiteral("q"),    QStringLiteral("s"),
        QStringLiteral("samp"), QStringLiteral("small"), QStringLiteral("span"), QStringLiteral("strong"),
        QStringLiteral("sub"),  QStringLiteral("sup"),   QStringLiteral("tt"),   QStringLiteral("u"),
        QStringLiteral("var"),  QStringLiteral("strike")};
    // A style sheet may make any element a block.
    static const QRegularExpression styleTag(QStringLiteral("<\\s*style"),
                                             QRegularExpression::CaseInsensitiveOption);
    const bool styleSheet = html.contains(styleTag);
    static const QStringList kVoid{QStringLiteral("br"), QStringLiteral("hr"), QStringLiteral("img"),
                                   QStringLiteral("meta")};
    const QString p = QStringLiteral("p");
    const QString tr = QStringLiteral("tr");
    const QString table = QStringLiteral("table");

    HtmlTagReader reader(html);
    QStringRef text;
    HtmlTag tag;
    while (reader.next(&text, &tag) && nesting <= limit) {
        const QString& name = tag.name;
        if (name.isEmpty() || tag.kind == HtmlTag::Other)
            continue;
        if (tag.kind == HtmlTag::Close) {
            if (name.contains(QLatin1Char('&')))
                doubt(0);
            else
                closeTo(name);
            continue;
        }
        if (name.contains(QLatin1Char('&'))) {
            // Any element, a cell with its table and row at most.
            doubt(0);
            for (int i = 0; i < 3; ++i)
                open.append({name, false});
            nesting = qMax(nesting, open.size());
            continue;
        }
        if (name == QLatin1String("td"))
            openAround(tr, {table, tr});
        else if (name == tr)
            openAround(table, {table});
        if (name == p || name == QLatin1String("li")) {
            // A new paragraph closes the paragraph it is in and the inline
            // elements left open in it; where a style may make one of them a
            // block, or the element is not surely open, it may close more.
            int inner = open.size() - 1;
            while (name == p && !styleSheet && inner >= 0 && open[inner].sure && open[inner].plainInline)
                --inner;
            if (inner >= 0 && open[inner].sure && open[inner].name == name)
                open.resize(inner + 1);
            if (!open.isEmpty() && open.last().sure && open.last().name == name)
                open.removeLast();
            if (name == p)
                doubt(deepest(p));
            else if (!open.isEmpty() && open.last().could(name))
                open.last().sure = false;
        } else if (name == QLatin1String("td") || name == QLatin1String("th")) {
            closeUntil([&tr](const QString& parent) { return parent == tr; });
        } else if (name == tr) {
            closeUntil([](const QString& parent) {
                return parent == QLatin1String("table") || parent == QLatin1String("thead") ||
                       parent == QLatin1String("tbody") || parent == QLatin1String("tfoot");
            });
        } else if (name == QLatin1String("thead") || name == QLatin1String("tbody") ||
                   name == QLatin1String("tfoot")) {
            closeUntil([&table](const QString& parent) { return parent == table; });
        } else if (name == QLatin1String("dt")) {
            closeUntil([](const QString& parent) { return parent == QLatin1String("dl"); });
        } else if (name == QLatin1String("dd")) {
            closeUntil([](const QString& parent) {
                return parent == QLatin1String("dl") || parent == QLatin1String("dt");
            });
        } else if (name == QLatin1String("caption") || name == QLatin1String("body")) {
            doubt(0);
        }
        if (!tag.selfClosed && !kVoid.contains(name)) {
            open.append({name, true, !tag.styled && kInline.contains(name)});
            nesting = qMax(nesting, open.size());
        }
    }
    return nesting;
}

QString flattened(const QString& html)
{
    static const QStringList kBlocks{
        QStringLiteral("address"), QStringLiteral("blockquote"), QStringLiteral("br"),
        QStringLiteral("center"),  QStringLiteral("dd"),         QStringLiteral("div"),
        QStringLiteral("dl"),      QStringLiteral("dt"),         QStringLiteral("h1"),
        QStringLiteral("h2"),      QStringLiteral("h3"),         QStringLiteral("h4"),
        QStringLiteral("h5"),      QStringLiteral("h6"),         QStringLiteral("hr"),
        QStringLiteral("li"),      QStringLiteral("ol"),         QStringLiteral("p"),
        QStringLiteral("pre"),     QStringLiteral("table"),      QStringLiteral("tr"),
        QStringLiteral("ul")};
    static const QStringList kHidden{QStringLiteral("head"), QStringLiteral("script"),
                                     QStringLiteral("style"), QStringLiteral("title")};
    const QString lineBreak = QStringLiteral("<br>");
    QString flat;
    QString hiddenIn;
    HtmlTagReader reader(html);
    QStringRef text;
    HtmlTag tag;
    while (reader.next(&text, &tag)) {
        if (!hiddenIn.isEmpty()) {
            if (tag.kind == HtmlTag::Close && tag.name == hiddenIn)
                hiddenIn.clear();
            continue;
        }
        flat += text;
        if (tag.kind == HtmlTag::Open && !tag.selfClosed && kHidden.contains(tag.name))
            hiddenIn = tag.name;
        else if (tag.kind != HtmlTag::Other && kBlocks.contains(tag.name) && !flat.endsWith(lineBreak))
            flat += lineBreak;
    }
    return flat;
}

} // namespace ReleaseNotesMarkup
