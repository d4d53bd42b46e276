#include "cif_tokenizer.h"

#include <QSet>
#include <QTextCodec>

#include <algorithm>
#include <cstring>

namespace cif {

namespace {

QString at(int line)
{
    return QStringLiteral("line %1: ").arg(line);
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

// True for bytes that are valid UTF-8 (no overlong form, surrogate or code point past U+10FFFF, no
// sequence cut at the end), as the decoder above takes them.
bool validUtf8(const char* data, int n)
{
    const auto* s = reinterpret_cast<const unsigned char*>(data);
    int i = 0;
    while (i < n) {
        const unsigned c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int more = 0;
        unsigned cp = 0, least = 0;
        if ((c & 0xE0) == 0xC0) {
            more = 1, cp = c & 0x1F, least = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            more = 2, cp = c & 0x0F, least = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            more = 3, cp = c & 0x07, least = 0x10000;
        } else {
            return false;
        }
        if (n - i - 1 < more) return false;
        for (int k = 1; k <= more; ++k) {
            const unsigned d = s[i + k];
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += more + 1;
    }
    return true;
}

bool isBlankByte(char c)
{
    return c == ' ' || c == '\t' || c == '\n';
}

bool startsWithWordBytes(const char* s, int n, const char* word)
{
    const int m = int(std::strlen(word));
    if (n < m) return false;
    for (int k = 0; k < m; ++k)
        if ((s[k] >= 'A' && s[k] <= 'Z' ? char(s[k] - 'A' + 'a') : s[k]) != word[k]) return false;
    return true;
}

// Reserved words decide the kind of an unquoted token (CIF 1.1, case-insensitive, ASCII).
Token::Kind kindOfBytes(const char* s, int n)
{
    const auto is = [s, n](const char* word) {
        return int(std::strlen(word)) == n && startsWithWordBytes(s, n, word);
    };
    if (startsWithWordBytes(s, n, "data_")) return Token::Data;
    if (startsWithWordBytes(s, n, "save_")) return Token::Save;
    if (is("loop_")) return Token::Loop;
    if (is("global_")) return Token::Global;
    if (is("stop_")) return Token::Stop;
    if (n > 0 && s[0] == '_') return Token::Tag;
    return Token::Value;
}

// A token as the scanner finds it: its bytes stay in the text.
struct Piece
{
    Token::Kind kind = Token::Value;
    Text text;
    int start = 0; // the token's first byte
    bool quoted = false;
    bool textField = false;
    int line = 0;
};

// The tokens of one text, one at a time: the text is held once by the caller and a token's bytes are
// not copied out of it, so a large file never exists as a token list.
class Scanner
{
public:
    Scanner(const char* text, int size, bool latin1, int from = 0, int line = 1)
        : s_(text), n_(size), latin1_(latin1), i_(from), line_(line)
    {
    }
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
            if (s_[k] != what[0]) continue;
            if (std::memcmp(s_ + k, what, std::size_t(m)) == 0) return k;
        }
        return -1;
    }
    Text piece(int from, int to) const { return Text(s_ + from, to - from, latin1_); }

    const char* s_;
    int n_;
    bool latin1_;
    int i_;
    int line_;
};

int Scanner::next(Piece& t, QString* why)
{
    const char* text = s_;
    const int n = n_;
    int& i = i_;
    int& line = line_;
    while (i < n) {
        const char c = text[i];
        if (c == '\n') {
            ++line;
            ++i;
            continue;
        }
        if (isBlankByte(c)) {
            ++i;
            continue;
        }
        if (c == '#') {
            const void* nl = std::memchr(text + i, '\n', std::size_t(n - i));
            i = nl ? int(static_cast<const char*>(nl) - text) : n;
            continue;
        }
        const bool lineStart = i == 0 || text[i - 1] == '\n';
        t = Piece();
        t.line = line;
        t.start = i;
        if (c == ';' && lineStart) {
            // Text field: up to the next line that starts with a semicolon.
            const int end = find("\n;", i);
            if (end < 0) return fail(line, QStringLiteral("text field opened by ';' is never closed"), why);
            const int from = i + 1 < end && text[i + 1] == '\n' ? i + 2 : i + 1;
            t.text = piece(from, std::max(from, end));
            t.quoted = t.textField = true;
            t.kind = Token::Value;
            for (int k = i; k <= end; ++k)
                if (text[k] == '\n') ++line;
            i = end + 2;
            return 1;
        }
        if (c == '\'' || c == '"') {
            // A quote closes only where whitespace (or the end) follows it, so 'O'Brien' is one string.
            int j = i + 1;
            for (;; ++j) {
                if (j >= n || text[j] == '\n')
                    return fail(line,
                                QStringLiteral("quoted string starting with %1 is not closed on its line")
                                    .arg(QLatin1Char(c)),
                                why);
                if (text[j] == c && (j + 1 >= n || isBlankByte(text[j + 1]))) break;
            }
            t.text = piece(i + 1, j);
            t.quoted = true;
            t.kind = Token::Value;
            i = j + 1;
            return 1;
        }
        if (c == '[') {
            // A bracketed list as magnetic CIF files write vectors ("[0 0 1/2]"): one value.
            int depth = 0, j = i;
            for (; j < n; ++j) {
                if (text[j] == '[') ++depth;
                if (text[j] == ']' && --depth == 0) break;
                if (text[j] == '\n') ++line;
            }
            if (j >= n) return fail(t.line, QStringLiteral("list opened by '[' is never closed"), why);
            t.text = piece(i, j + 1);
            t.kind = Token::Value;
            i = j + 1;
            return 1;
        }
        int j = i;
        while (j < n && !isBlankByte(text[j]))
            ++j;
        t.kind = kindOfBytes(text + i, j - i);
        // Block and frame names without their data_ and save_.
        t.text = (t.kind == Token::Data || t.kind == Token::Save) ? piece(i + 5, j) : piece(i, j);
        i = j;
        return 1;
    }
    return 0;
}

} // namespace

bool operator==(const Text& a, QLatin1String b)
{
    bool ascii = true;
    for (char c : b)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii || a.latin1_)
        return a.size_ == b.size() && std::memcmp(a.data_, b.data(), std::size_t(a.size_)) == 0;
    return a.toString() == b;
}

bool tokenize(const QString& text, std::vector<Token>& tokens, QString* why)
{
    tokens.clear();
    const QByteArray bytes = text.toUtf8();
    Scanner scan(bytes.constData(), bytes.size(), false);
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
        if (c >= 0 && l.rows.size() == 1) return &l.rows.first()[static_cast<size_t>(c)];
    }
    return nullptr;
}

const Loop* Block::findLoop(const QString& tag) const
{
    for (const Loop& l : loops)
        if (l.column(tag) >= 0) return &l;
    return nullptr;
}

Rows::Row Rows::operator[](std::size_t index) const
{
    // The row was read once whole by parse: its tokens are there again, in the same order.
    Row row;
    row.values_.reserve(width_);
    Scanner scan(text_, size_, latin1_, int(starts_[index]), lines_[index]);
    Piece t;
    while (row.values_.size() < width_ && scan.next(t, nullptr) == 1)
        row.values_.push_back(Value{t.text, t.quoted, t.line});
    row.values_.resize(width_);
    return row;
}

bool parse(const QByteArray& bytes, Document& doc, QString* why)
{
    doc.blocks.clear();
    // The values point into one text, read token by token: the bytes themselves when they need no
    // change (a file is not held twice), else a copy whose line ends are all LF.
    doc.latin1 = !validUtf8(bytes.constData(), bytes.size());
    if (bytes.contains('\r')) {
        QByteArray lf = bytes;
        lf.replace("\r\n", "\n");
        lf.replace('\r', '\n');
        doc.text = lf;
    } else {
        doc.text = bytes;
    }
    const int skip = !doc.latin1 && doc.text.startsWith("\xEF\xBB\xBF") ? 3 : 0; // a byte-order mark
    const char* const text = doc.text.constData() + skip;
    const int size = doc.text.size() - skip;
    Scanner scan(text, size, doc.latin1);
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
        Rows& rows = loop.rows;
        rows.text_ = text;
        rows.size_ = size;
        rows.latin1_ = doc.latin1;
        rows.width_ = width;
        size_t values = 0;
        while (state == 1 && t.kind == Token::Value) {
            if (!inSave) {
                if (values % width == 0) {
                    rows.starts_.push_back(std::uint32_t(t.start));
                    rows.lines_.push_back(t.line);
                }
                if (values < width) rows.first_.push_back(Value{t.text, t.quoted, t.line});
            }
            ++values;
            if (!advance()) return false;
        }
        if (values % width != 0)
            return fail(loop.line, QStringLiteral("loop of %1 has %2 values, not a multiple of its %3 tags")
                                       .arg(loop.tags.front())
                                       .arg(values)
                                       .arg(width));
        if (!inSave) {
            // Growth left up to half of the room unused; the copy is made now, before the caller builds
            // anything from the rows.
            rows.starts_.shrink_to_fit();
            rows.lines_.shrink_to_fit();
            doc.blocks.back().loops.push_back(std::move(loop));
        }
    }
    return true;
}

} // namespace cif
