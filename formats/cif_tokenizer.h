#pragma once

// A CIF 1.1 reader below the item rules: the text is split into tokens (reserved words, tags, values
// in their four forms) and gathered into data blocks of single items and loops. Nothing here knows
// what an item means.
//
// Calling order: cif::tokenize(bytes) for the token list alone, or cif::parse(bytes, &doc, &why) for
// the blocks; then look items and loops up by tag with Block::item / Block::findLoop.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <vector>

namespace cif {

struct Token
{
    enum Kind { Data, Loop, Save, Global, Stop, Tag, Value };
    Kind kind = Value;
    QString text;        // without quotes or text-field semicolons; block name for Data and Save
    bool quoted = false; // written in quotes or as a text field: never the null values ? and .
    bool textField = false;
    int line = 0; // 1-based line where the token starts
};

// The bytes as text: UTF-8 when they are valid UTF-8, else Latin-1; CRLF and lone CR become LF and a
// leading byte-order mark is dropped.
QString decode(const QByteArray& bytes);

// Tokens of the text, or false with "line N: ..." in *why (an unterminated quote or text field).
bool tokenize(const QString& text, std::vector<Token>& tokens, QString* why);

// The characters of a value where they stand in the document's text: a string is made only when one is
// asked for, so a file of many short values is not held once more as many small strings. Valid while the
// Document that read it (or a copy of it) lives.
class Text
{
public:
    Text() = default;
    Text(const QChar* data, int size) : data_(data), size_(size) {}
    QStringView view() const { return QStringView(data_, size_); }
    QString toString() const { return QString(data_, size_); }
    operator QString() const { return toString(); }
    int size() const { return size_; }
    bool isEmpty() const { return size_ == 0; }
    QString trimmed() const { return view().trimmed().toString(); }
    QString left(int n) const { return view().left(n).toString(); }
    friend bool operator==(const Text& a, QLatin1String b) { return a.view() == b; }
    friend bool operator==(const Text& a, const QString& b) { return a.view() == QStringView(b); }
    friend bool operator!=(const Text& a, const QString& b) { return !(a == b); }

private:
    const QChar* data_ = nullptr;
    int size_ = 0;
};

struct Value
{
    Text text;
    bool quoted = false;
    int line = 0;
    // The unquoted null values: unknown (?) and not applicable (.).
    bool isUnknown() const { return !quoted && text == QLatin1String("?"); }
    bool isInapplicable() const { return !quoted && text == QLatin1String("."); }
    bool isNull() const { return isUnknown() || isInapplicable(); }
};

struct Loop
{
    QStringList tags;                     // as written
    std::vector<std::vector<Value>> rows; // each row has tags.size() values
    int line = 0;
    // Column of a tag (compared by normalTag), -1 when the loop has none.
    int column(const QString& tag) const;
};

struct Block
{
    QString name;
    int line = 0;
    QStringList itemTags;     // single items in file order
    std::vector<Value> items; // their values, same order
    std::vector<Loop> loops;
    // The value of a single item (normalTag comparison), or nullptr; a tag inside a loop of one row
    // counts as a single item too.
    const Value* item(const QString& tag) const;
    // The loop holding a tag, or nullptr.
    const Loop* findLoop(const QString& tag) const;
};

struct Document
{
    std::vector<Block> blocks;
    QString text; // the decoded file, which every value's text points into
};

// Tags compared case-insensitively with every "_" and "." dropped, so the dotted (DDLm) and the older
// underscore names of an item meet: _cell.length_a = _cell_length_a,
// _space_group.magn_number_BNS = _space_group_magn.number_BNS.
QString normalTag(const QString& tag);

// Blocks of the text. Refused ("line N: ..."): tokenizer faults, an item or loop before the first
// data_ line, a tag without a value, a loop without tags or whose value count is not a multiple of its
// tag count, a tag twice in one block. Save frames are skipped.
bool parse(const QByteArray& bytes, Document& doc, QString* why);

} // namespace cif
