#include "cif_tokenizer.h"

#include <QSet>
#include <QTextCodec>

#include <algorithm>
#include <cstring>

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

bool startsWithWord(QStringView s, const char* word)
{
    return s.startsWith(QLatin1String(word), Qt::CaseInsensitive);
}

// Reserved words decide the kind of an unquoted token (CIF 1.1, case-insensitive).
Token::Kind kindOf(QStringView word)
{
    if (startsWithWord(word, "data_")) return Token::Data;
    if (startsWithWord(word, "save_")) return Token::Save;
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

namespace {

// A token as the scanner finds it: its characters stay in the text.
struct Piece
{
    Token::Kind kind = Token::Value;
    Text text;
    bool quoted = false;
    bool textField = false;
    int line = 0;
};

// The tokens of one decoded text, one at a time: the text is held once by the caller and a token's
// characters are not copied out of it, so a large file never exists as a token list.
class Scanner
{
public:
    explicit Scanner(const QString& text) : s_(text.constData()), n_(text.size()) {}
    // 1: the next token is in t; 0: the text has ended; -1: a fault, "line N: ..." in *why.
    int next(Piece& t, QString* why);

private:
    int fail(int line, const QString& message, QString* why) const
    {
        if (why) *why = at(line) + message;
        return -1;
    }
    int find(const char* what, int from) const
    {
        const int m = int(std::strlen(what));
        for (int k = from; k + m <= n_; ++k) {
            int j = 0;
            while (j < m && s_[k + j] == QLatin1Char(what[j]))
                ++j;
            if (j == m) return k;
        }
        return -1;
    }
    Text piece(int from, int to) const { return Text(s_ + from, to - from); }

    const QChar* s_;
    int n_;
    int i_ = 0;
    int line_ = 1;
};

int Scanner::next(Piece& t, QString* why)
{
    const QChar* text = s_;
    const int n = n_;
    int& i = i_;
    int& line = line_;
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
        t = Piece();
        t.line = line;
        if (c == QLatin1Char(';') && lineStart) {
            // Text field: up to the next line that starts with a semicolon.
            const int end = find("\n;", i);
            if (end < 0) return fail(line, QStringLiteral("text field opened by ';' is never closed"), why);
            const int from = i + 1 < end && text[i + 1] == QLatin1Char('\n') ? i + 2 : i + 1;
            t.text = piece(from, std::max(from, end));
            t.quoted = t.textField = true;
            t.kind = Token::Value;
            for (int k = i; k <= end; ++k)
                if (text[k] == QLatin1Char('\n')) ++line;
            i = end + 2;
            return 1;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // A quote closes only where whitespace (or the end) follows it, so 'O'Brien' is one string.
            int j = i + 1;
            for (;; ++j) {
                if (j >= n || text[j] == QLatin1Char('\n'))
                    return fail(
                        line, QStringLiteral("quoted string starting with %1 is not closed on its line").arg(c),
                        why);
                if (text[j] == c && (j + 1 >= n || isBlank(text[j + 1]))) break;
            }
            t.text = piece(i + 1, j);
            t.quoted = true;
            t.kind = Token::Value;
            i = j + 1;
            return 1;
        }
        if (c == QLatin1Char('[')) {
            // A bracketed list as magnetic CIF files write vectors ("[0 0 1/2]"): one value.
            int depth = 0, j = i;
            for (; j < n; ++j) {
                if (text[j] == QLatin1Char('[')) ++depth;
                if (text[j] == QLatin1Char(']') && --depth == 0) break;
                if (text[j] == QLatin1Char('\n')) ++line;
            }
            if (j >= n) return fail(t.line, QStringLiteral("list opened by '[' is never closed"), why);
            t.text = piece(i, j + 1);
            t.kind = Token::Value;
            i = j + 1;
            return 1;
        }
        int j = i;
        while (j < n && !isBlank(text[j]))
            ++j;
        t.kind = kindOf(QStringView(text + i, j - i));
        // Block and frame names without their data_ and save_.
        t.text = (t.kind == Token::Data || t.kind == Token::Save) ? piece(i + 5, j) : piece(i, j);
        i = j;
        return 1;
    }
    return 0;
}

} // namespace

bool tokenize(const QString& text, std::vector<Token>& tokens, QString* why)
{
    tokens.clear();
    Scanner scan(text);
    Piece p;
    int state;
    while ((state = scan.next(p, why)) == 1) {
        Token t;
        t.kind = p.kind;
        t.text = p.text.toString();
        t.quoted = p.quoted;
        t.textField = p.textField;
        t.line = p.line;
        tokens.push_back(std::move(t));
    }
    return state == 0;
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
    // One decoded text, read token by token: the values in the blocks' rows point into it.
    doc.text = decode(bytes);
    Scanner scan(doc.text);
    Piece t;
    int state = scan.next(t, why);
    const auto advance = [&] {
        state = scan.next(t, why);
        return state >= 0;
    };
    auto fail = [why](int l, const QString& message) {
        if (why) *why = at(l) + message;
        return false;
    };
    if (state < 0) return false;
    bool inSave = false;
    // The block's tags, compared as normalTag does: a look-up per tag, not a walk over the block.
    QSet<QString> blockTags;
    const auto seen = [&blockTags](const QString& tag) { return blockTags.contains(normalTag(tag)); };
    while (state == 1) {
        if (t.kind == Token::Data) {
            Block b;
            b.name = t.text.toString();
            b.line = t.line;
            doc.blocks.push_back(std::move(b));
            blockTags.clear();
            inSave = false;
            if (!advance()) return false;
            continue;
        }
        if (t.kind == Token::Save) {
            inSave = !t.text.isEmpty();
            if (!advance()) return false;
            continue;
        }
        if (t.kind == Token::Global || t.kind == Token::Stop)
            return fail(t.line, QStringLiteral("reserved word '%1' is not allowed here").arg(t.text.toString()));
        if (t.kind == Token::Value)
            return fail(t.line, QStringLiteral("value '%1' has no tag").arg(t.text.left(40)));
        if (doc.blocks.empty())
            return fail(t.line,
                        QStringLiteral("'%1' stands before the first data_ block").arg(t.text.left(40)));
        if (t.kind == Token::Tag) {
            const QString tag = t.text.toString();
            const int tagLine = t.line;
            if (!advance()) return false;
            if (state != 1 || t.kind != Token::Value)
                return fail(tagLine, QStringLiteral("tag %1 has no value").arg(tag));
            if (!inSave) {
                if (seen(tag)) return fail(tagLine, QStringLiteral("tag %1 is given twice").arg(tag));
                blockTags.insert(normalTag(tag));
                Block& b = doc.blocks.back();
                b.itemTags << tag;
                b.items.push_back(Value{t.text, t.quoted, t.line});
            }
            if (!advance()) return false;
            continue;
        }
        // loop_
        Loop loop;
        loop.line = t.line;
        if (!advance()) return false;
        while (state == 1 && t.kind == Token::Tag) {
            const QString tag = t.text.toString();
            if (!inSave) {
                if (seen(tag)) return fail(t.line, QStringLiteral("tag %1 is given twice").arg(tag));
                blockTags.insert(normalTag(tag));
            }
            loop.tags << tag;
            if (!advance()) return false;
        }
        if (loop.tags.isEmpty()) return fail(loop.line, QStringLiteral("loop_ has no tags"));
        const size_t width = static_cast<size_t>(loop.tags.size());
        size_t values = 0;
        std::vector<Value> row;
        while (state == 1 && t.kind == Token::Value) {
            if (row.empty()) row.reserve(width);
            row.push_back(Value{t.text, t.quoted, t.line});
            ++values;
            if (row.size() == width) {
                if (!inSave) loop.rows.push_back(std::move(row));
                row = std::vector<Value>();
            }
            if (!advance()) return false;
        }
        if (values % width != 0)
            return fail(loop.line, QStringLiteral("loop of %1 has %2 values, not a multiple of its %3 tags")
                                       .arg(loop.tags.front())
                                       .arg(values)
                                       .arg(width));
        if (!inSave) doc.blocks.back().loops.push_back(std::move(loop));
    }
    return true;
}

} // namespace cif
