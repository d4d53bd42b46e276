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
#include <cstddef>
#include <cstdint>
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

// The bytes of a value where they stand in the document's text (UTF-8, or Latin-1 for a file that is
// not valid UTF-8): a string is made only when one is asked for, so a file of many short values is not
// held once more as many small strings. Valid while the Document that read it (or a copy of it) lives.
class Text
{
public:
    Text() = default;
    Text(const char* data, int size, bool latin1) : data_(data), size_(size), latin1_(latin1) {}
    QString toString() const
    {
        return latin1_ ? QString::fromLatin1(data_, size_) : QString::fromUtf8(data_, size_);
    }
    operator QString() const { return toString(); }
    bool isEmpty() const { return size_ == 0; }
    int size() const { return size_; } // in bytes
    const char* data() const { return data_; }
    bool isLatin1() const { return latin1_; } // else UTF-8
    QString trimmed() const { return toString().trimmed(); }
    QString left(int n) const { return toString().left(n); }
    // Compared as characters, whatever the file's encoding.
    friend bool operator==(const Text& a, QLatin1String b);
    friend bool operator==(const Text& a, const QString& b) { return a.toString() == b; }
    friend bool operator!=(const Text& a, const QString& b) { return !(a == b); }

private:
    const char* data_ = nullptr;
    int size_ = 0;
    bool latin1_ = false;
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

struct Document;

// The values of a loop, row by row. A row is kept as where it starts in the text and on which line (not
// a string or a vector per value); its values are read again from the text when the row is asked for.
class Rows
{
public:
    class Row
    {
    public:
        Value operator[](std::size_t column) const { return values_[column]; }
        Value front() const { return values_.front(); }
        std::size_t size() const { return values_.size(); }

    private:
        friend class Rows;
        std::vector<Value> values_;
    };
    class const_iterator
    {
    public:
        const_iterator(const Rows* rows, std::size_t index) : rows_(rows), index_(index) {}
        Row operator*() const { return (*rows_)[index_]; }
        const_iterator& operator++()
        {
            ++index_;
            return *this;
        }
        bool operator!=(const const_iterator& o) const { return index_ != o.index_; }
        bool operator==(const const_iterator& o) const { return index_ == o.index_; }

    private:
        const Rows* rows_;
        std::size_t index_;
    };

    std::size_t size() const { return lines_.size(); }
    bool empty() const { return lines_.empty(); }
    Row operator[](std::size_t index) const;
    Row front() const { return (*this)[0]; }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size()); }
    // The first row's values, kept whole: a tag in a loop of one row is looked up as a single item.
    const std::vector<Value>& first() const { return first_; }

private:
    friend bool parse(const QByteArray& bytes, Document& doc, QString* why);

    const char* text_ = nullptr; // the document's text (shared by its copies) and its length
    int size_ = 0;
    bool latin1_ = false;
    std::size_t width_ = 0;
    std::vector<std::uint32_t> starts_; // first byte of each row's first token
    std::vector<int> lines_;            // and its line
    std::vector<Value> first_;
};

struct Loop
{
    QStringList tags; // as written
    Rows rows;        // each row has tags.size() values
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
    // The file's bytes, which every value's text points into: the bytes given to parse (shared, not
    // copied) unless line ends had to be made LF.
    QByteArray text;
    bool latin1 = false; // the file is not valid UTF-8 and is read as Latin-1
};

// Tags compared case-insensitively with every "_" and "." dropped, so the dotted (DDLm) and the older
// underscore names of an item meet: _cell.length_a = _cell_length_a,
// _space_group.magn_number_BNS = _space_group_magn.number_BNS.
QString normalTag(const QString& tag);

// Blocks of the text. Refused ("line N: ..."): tokenizer faults, an item or loop before the first
// data_ line, a tag without a value, a loop without tags or whose value count is not a multiple of its
// tag count, a tag twice in one block. Save frames are skipped. The document shares
// the bytes' buffer: bytes made with QByteArray::fromRawData must outlive it.
bool parse(const QByteArray& bytes, Document& doc, QString* why);

} // namespace cif
