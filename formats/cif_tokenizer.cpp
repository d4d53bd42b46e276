#include "cif_tokenizer.h"

#include <QTextCodec>

namespace cif {

namespace {

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n');
}

QString at(int line)
{
    return QStringLiteral("line %1: ").arg(line);
}

bool startsWithWord(const QString& s, const char* word)
{
    return s.startsWith(QLatin1String(word), Qt::CaseInsensitive);
}

// Reserved words decide the kind of an unquoted token (CIF 1.1, case-insensitive).
Token::Kind kindOf(const QString& word, QString& name)
{
    if (startsWithWord(word, "data_")) {
        name = word.mid(5);
        return Token::Data;
    }
    if (startsWithWord(word, "save_")) {
        name = word.mid(5);
        return Token::Save;
    }
    if (word.compare(QLatin1String("loop_"), Qt::CaseInsensitive) == 0) return Token::Loop;
    if (word.compare(QLatin1String("global_"), Qt::CaseInsensitive) == 0) return Token::Global;
    if (word.compare(QLatin1String("stop_"), Qt::CaseInsensitive) == 0) return Token::Stop;
    if (word.startsWith(QLatin1Char('_'))) return Token::Tag;
    return Token::Value;
}

} // namespace

QString decode(const QByteArray& bytes)
{
    QTextCodec* utf8 = QTextCodec::codecForName("UTF-8");
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    QString text = utf8->toUnicode(bytes.constData(), bytes.size(), &state);
    if (state.invalidChars > 0 || state.remainingChars > 0) text = QString::fromLatin1(bytes);
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

bool tokenize(const QString& text, std::vector<Token>& tokens, QString* why)
{
    tokens.clear();
    const int n = text.size();
    int i = 0;
    int line = 1;
    auto fail = [why](int l, const QString& message) {
        if (why) *why = at(l) + message;
        return false;
    };
    while (i < n) {
        const QChar c = text[i];
        if (c == QLatin1Char('\n')) {
            ++line;
            ++i;
            continue;
        }
        if (isBlank(c)) {
            ++i;
            continue;
        }
        if (c == QLatin1Char('#')) {
            while (i < n && text[i] != QLatin1Char('\n'))
                ++i;
            continue;
        }
        const bool lineStart = i == 0 || text[i - 1] == QLatin1Char('\n');
        Token t;
        t.line = line;
        if (c == QLatin1Char(';') && lineStart) {
            // Text field: up to the next line that starts with a semicolon.
            int end = text.indexOf(QLatin1String("\n;"), i);
            if (end < 0) return fail(line, QStringLiteral("text field opened by ';' is never closed"));
            t.text = text.mid(i + 1, end - i - 1);
            if (t.text.startsWith(QLatin1Char('\n'))) t.text.remove(0, 1);
            t.quoted = t.textField = true;
            t.kind = Token::Value;
            line += text.mid(i, end + 1 - i).count(QLatin1Char('\n'));
            i = end + 2;
            tokens.push_back(t);
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // A quote closes only where whitespace (or the end) follows it, so 'O'Brien' is one string.
            int j = i + 1;
            for (;; ++j) {
                if (j >= n || text[j] == QLatin1Char('\n'))
                    return fail(
                        line,
                        QStringLiteral("quoted string starting with %1 is not closed on its line").arg(c));
                if (text[j] == c && (j + 1 >= n || isBlank(text[j + 1]))) break;
            }
            t.text = text.mid(i + 1, j - i - 1);
            t.quoted = true;
            t.kind = Token::Value;
            i = j + 1;
            tokens.push_back(t);
            continue;
        }
        if (c == QLatin1Char('[')) {
            // A bracketed list as magnetic CIF files write vectors ("[0 0 1/2]"): one value.
            int depth = 0, j = i;
            for (; j < n; ++j) {
                if (text[j] == QLatin1Char('[')) ++depth;
                if (text[j] == QLatin1Char(']') && --depth == 0) break;
                if (text[j] == QLatin1Char('\n')) ++line;
            }
            if (j >= n) return fail(t.line, QStringLiteral("list opened by '[' is never closed"));
            t.text = text.mid(i, j + 1 - i);
            t.kind = Token::Value;
            i = j + 1;
            tokens.push_back(t);
            continue;
        }
        int j = i;
        while (j < n && !isBlank(text[j]))
            ++j;
        const QString word = text.mid(i, j - i);
        QString name;
        t.kind = kindOf(word, name);
        t.text = (t.kind == Token::Data || t.kind == Token::Save) ? name : word;
        i = j;
        tokens.push_back(t);
    }
    return true;
}

QString normalTag(const QString& tag)
{
    QString s = tag.toLower();
    s.remove(QLatin1Char('_'));
    s.remove(QLatin1Char('.'));
    return s;
}

int Loop::column(const QString& tag) const
{
    const QString key = normalTag(tag);
    for (int c = 0; c < tags.size(); ++c)
        if (normalTag(tags[c]) == key) return c;
    return -1;
}

const Value* Block::item(const QString& tag) const
{
    const QString key = normalTag(tag);
    for (int k = 0; k < itemTags.size(); ++k)
        if (normalTag(itemTags[k]) == key) return &items[static_cast<size_t>(k)];
    for (const Loop& l : loops) {
        const int c = l.column(tag);
        if (c >= 0 && l.rows.size() == 1) return &l.rows.front()[static_cast<size_t>(c)];
    }
    return nullptr;
}

const Loop* Block::findLoop(const QString& tag) const
{
    for (const Loop& l : loops)
        if (l.column(tag) >= 0) return &l;
    return nullptr;
}

bool parse(const QByteArray& bytes, Document& doc, QString* why)
{
    doc.blocks.clear();
    std::vector<Token> tokens;
    if (!tokenize(decode(bytes), tokens, why)) return false;
    auto fail = [why](int l, const QString& message) {
        if (why) *why = at(l) + message;
        return false;
    };
    const size_t n = tokens.size();
    size_t i = 0;
    bool inSave = false;
    auto seen = [&doc](const QString& tag) {
        const Block& b = doc.blocks.back();
        return b.item(tag) != nullptr || b.findLoop(tag) != nullptr;
    };
    while (i < n) {
        const Token& t = tokens[i];
        if (t.kind == Token::Data) {
            Block b;
            b.name = t.text;
            b.line = t.line;
            doc.blocks.push_back(b);
            inSave = false;
            ++i;
            continue;
        }
        if (t.kind == Token::Save) {
            inSave = !t.text.isEmpty();
            ++i;
            continue;
        }
        if (t.kind == Token::Global || t.kind == Token::Stop)
            return fail(t.line, QStringLiteral("reserved word '%1' is not allowed here").arg(t.text));
        if (t.kind == Token::Value)
            return fail(t.line, QStringLiteral("value '%1' has no tag").arg(t.text.left(40)));
        if (doc.blocks.empty())
            return fail(t.line,
                        QStringLiteral("'%1' stands before the first data_ block").arg(t.text.left(40)));
        if (t.kind == Token::Tag) {
            if (i + 1 >= n || tokens[i + 1].kind != Token::Value)
                return fail(t.line, QStringLiteral("tag %1 has no value").arg(t.text));
            if (!inSave) {
                if (seen(t.text)) return fail(t.line, QStringLiteral("tag %1 is given twice").arg(t.text));
                Block& b = doc.blocks.back();
                const Token& v = tokens[i + 1];
                b.itemTags << t.text;
                b.items.push_back(Value{v.text, v.quoted, v.line});
            }
            i += 2;
            continue;
        }
        // loop_
        Loop loop;
        loop.line = t.line;
        ++i;
        while (i < n && tokens[i].kind == Token::Tag) {
            if (!inSave && (seen(tokens[i].text) || loop.column(tokens[i].text) >= 0))
                return fail(tokens[i].line, QStringLiteral("tag %1 is given twice").arg(tokens[i].text));
            loop.tags << tokens[i].text;
            ++i;
        }
        if (loop.tags.isEmpty()) return fail(loop.line, QStringLiteral("loop_ has no tags"));
        std::vector<Value> values;
        while (i < n && tokens[i].kind == Token::Value) {
            values.push_back(Value{tokens[i].text, tokens[i].quoted, tokens[i].line});
            ++i;
        }
        const size_t width = static_cast<size_t>(loop.tags.size());
        if (values.size() % width != 0)
            return fail(loop.line, QStringLiteral("loop of %1 has %2 values, not a multiple of its %3 tags")
                                       .arg(loop.tags.front())
                                       .arg(values.size())
                                       .arg(width));
        for (size_t r = 0; r < values.size(); r += width)
            loop.rows.emplace_back(values.begin() + static_cast<std::ptrdiff_t>(r),
                                   values.begin() + static_cast<std::ptrdiff_t>(r + width));
        if (!inSave) doc.blocks.back().loops.push_back(std::move(loop));
    }
    return true;
}

} // namespace cif
