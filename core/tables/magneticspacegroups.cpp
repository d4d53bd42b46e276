/*
 * Keeps the magnetic space groups, taken from a text table or from compiled-in arrays, and hands
 * out copies in the setting that a label, number or basis asks for. Both sources stand behind one
 * Store interface, and attach points the lookup members at one shared store. A request copies a
 * group, moves it to the label's setting, adds the centred operations, puts them in order while
 * rebuilding the Wyckoff lists, and last applies the caller's basis and origin. The ordering
 * compares operations with the space group's own list, so it has to run before the caller's
 * setting is applied.
 */
#include "magneticspacegroups.h"

#include <Eigen/Dense>
#include <QFile>
#include <QTextStream>
#include <QtGlobal>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <sstream>
#include <utility>
#include <vector>

#include "symmetry/rotmats.h"
#include "tables/magneticspacegroups_builtin.h"

// The resource set holding the built-in tables (resources/quorvex_data.qrc). Registering it here
// again is harmless (Qt ignores a second registration) and keeps the table reachable even where the
// linker would otherwise drop the resource object.
static void registerDataResources()
{
    // The macro declares a function of the global namespace, so it must be expanded outside any
    // namespace. Moved into the anonymous namespace below, it would refer to a symbol that does
    // not exist.
    Q_INIT_RESOURCE(quorvex_data);
}

namespace {

// The number of groups a complete text table holds: readTable reports a problem when it gets
// fewer, and findMatchingGroups tries positions 1 to this number.
constexpr int kGroupCount = 1651;

// ---------------------------------------------------------------------------------------------
// Reading the table: one pass over the bytes, lines cut at '\n', tokens at white space.

// Character classes of the reader. A '\0' inside the data ends a line as '\n' does.
enum CharClass : unsigned char { kOther, kBlank, kLineEnd, kDigit };

// A 256-entry table filled at compile time, so that sorting a byte into its class is one load
// instead of a chain of comparisons.
struct CharClasses
{
    unsigned char of[256];
    // The empty initialiser sets each entry to 0, which is kOther; the body then marks only the
    // bytes that mean something to the reader.
    constexpr CharClasses() : of()
    {
        for (int c = '0'; c <= '9'; ++c)
            of[c] = kDigit;
        // A carriage return counts as a blank, so lines ending in "\r\n" give the same tokens as
        // lines ending in "\n".
        of[int(' ')] = of[int('\t')] = of[int('\r')] = of[int('\v')] = of[int('\f')] = kBlank;
        of[int('\n')] = of[0] = kLineEnd;
    }
};
constexpr CharClasses kClasses;

inline unsigned char classOf(char c)
{
    // The cast matters where char is signed: a byte of 0x80 or more would otherwise become a
    // negative index.
    return kClasses.of[static_cast<unsigned char>(c)];
}

inline bool isBlank(char c)
{
    return classOf(c) == kBlank;
}

inline bool endsToken(char c)
{
    // A line end ends a token as well, so the scan of a token cannot run on into the next line.
    return classOf(c) == kBlank || classOf(c) == kLineEnd;
}

// A whole token read as a decimal integer; a token that is not one gives 0 (as the file format asks).
int tokenToInt(const char* b, const char* e)
{
    // Tokens cut by nextLine hold no blanks, but columnInt passes fixed columns in which a short
    // number is padded on either side.
    while (b < e && isBlank(*b))
        ++b;
    while (e > b && isBlank(e[-1]))
        --e;
    // A field that is empty or all blank counts as 0.
    if (b == e) return 0;
    bool negative = false;
    if (*b == '+' || *b == '-') {
        negative = *b == '-';
        ++b;
        if (b == e) return 0;
    }
    // Gathered in 64 bits. Growth stops once the value has reached 10,000,000,000, so it stays
    // below 100,000,000,000 however many digits follow, while the loop still checks that each of
    // them is a digit.
    quint64 value = 0;
    for (; b < e; ++b) {
        if (classOf(*b) != kDigit) return 0;
        // Saturates far above the int range instead of wrapping.
        if (value < 10000000000ULL) value = value * 10 + quint64(*b - '0');
    }
    // The negative range reaches one further: "-2147483648" is accepted, "2147483648" gives 0.
    if (value > 2147483647ULL + (negative ? 1 : 0)) return 0;
    // Negated while still 64 bits wide, because 2147483648 has no positive counterpart in an int.
    return static_cast<int>(negative ? -qint64(value) : qint64(value));
}

// Four tokens "d d d d " (one digit and one space each) in the eight bytes at p: their values into out.
// Nearly all of the table is such runs. Bytes are read as one little-endian word.
inline bool fourDigits(const char* p, int* out)
{
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    quint64 x;
    // Copied bytewise because p may have any alignment; a cast to a 64-bit pointer would be
    // undefined behaviour.
    std::memcpy(&x, p, 8);
    constexpr quint64 odd = 0xFF00FF00FF00FF00ULL, spaces = 0x2000200020002000ULL;
    constexpr quint64 even = 0x00FF00FF00FF00FFULL, carry = 0x0100010001000100ULL;
    // Bytes 1, 3, 5 and 7 must be the space character itself. A tab or a line end there makes the
    // test fail, and the caller's one-token paths take over.
    if ((x & odd) != spaces) return false;
    // In each 16-bit lane v + 0xD0 carries into bit 8 when v >= '0', and v + 0xC6 when v > '9'.
    const quint64 v = x & even;
    // For '7' (0x37) the sums are 0x107, which carries, and 0xFD, which does not: a digit. '/'
    // (0x2F) gives 0xFF in the first sum and fails there; ':' (0x3A) gives 0x100 in the second and
    // fails there. No lane can spill into its neighbour, since 0xFF + 0xD0 is only 0x1CF.
    if (((v + 0x00D000D000D000D0ULL) & carry) != carry || ((v + 0x00C600C600C600C6ULL) & carry) != 0)
        return false;
    // Each lane is known to be at least 0x30 here, so the subtraction borrows nothing from the
    // lane above.
    const quint64 d = v - 0x0030003000300030ULL;
    // In a little-endian word the byte at the lowest address is the lowest one, so the lanes come
    // out in the order of the text.
    out[0] = int(d & 0xFF);
    out[1] = int((d >> 16) & 0xFF);
    out[2] = int((d >> 32) & 0xFF);
    out[3] = int((d >> 48) & 0xFF);
    return true;
#else
    (void)p;
    (void)out;
    // With another byte order each token goes through the slower paths of nextLine, with the same
    // values as a result.
    return false;
#endif
}

// A cursor over the lines of the table. The values and the text of a line are valid until the
// following call of nextLine. The bytes passed to the constructor must outlive the reader, which
// keeps pointers into them.
class TableReader
{
public:
    // Scans [data, data + size) without copying it. The scan may look ahead a few bytes inside a line,
    // which is safe up to the last '\n'; what follows it (a last line without a line end) is copied so
    // that a terminating '\0' follows it.
    TableReader(const char* data, qsizetype size) : m_cur(data), m_end(data)
    {
        // Finds the place just behind the last '\n'. For "1 2\n3" that is 4, and "3" becomes the
        // tail; without any '\n' the whole input is the tail.
        qsizetype last = size;
        while (last > 0 && data[last - 1] != '\n')
            --last;
        m_end = data + last;
        // QByteArray keeps a '\0' behind its contents, and the character table takes that as a
        // line end, so the last line needs no bounds check of its own.
        m_tail = QByteArray(data + last, int(size - last));
        // The size must not start at 0, because nextLine grows the buffer by doubling it.
        m_values.resize(64);
    }

    // Next line split into tokens; false at the end of the data. Each token's value as a decimal
    // integer is read in the same pass (0 when the token is none). A token is one digit, or a minus
    // and one digit, followed by a blank nearly everywhere in the table: those take short paths.
    bool nextLine()
    {
        // Once the lines in place are used up the cursor moves to the tail, one time only. An
        // empty tail is no line, so a file that ends in '\n' yields no extra empty one.
        if (m_cur >= m_end) {
            if (m_tailRead || m_tail.isEmpty()) return false;
            m_tailRead = true;
            m_cur = m_tail.constData();
            m_end = m_cur + m_tail.size();
        }
        const char* p = m_cur;
        const char* const end = m_end;
        m_lineBegin = p;
        // Counted from 1, as the messages of readTable show it.
        ++m_lineNumber;
        size_t count = 0;
        int* values = m_values.data();
        size_t capacity = m_values.size();
        for (;;) {
            while (classOf(*p) == kBlank)
                ++p;
            if (classOf(*p) == kLineEnd) break;
            // Room for four values is made before any path is chosen, since fourDigits writes four
            // at once. One doubling is enough because the capacity is 64 or more.
            if (count + 4 > capacity) {
                capacity *= 2;
                m_values.resize(capacity);
                values = m_values.data();
            }
            // The distance test keeps the eight-byte load inside the data; close to the end the
            // one-token paths do the work.
            if (end - p >= 8 && fourDigits(p, values + count)) {
                count += 4;
                p += 8;
                // Runs of such groups are common: stay here while they last.
                while (end - p >= 8 && count + 4 <= capacity && fourDigits(p, values + count)) {
                    count += 4;
                    p += 8;
                }
                continue;
            }
            // p[0] is no line end, so p[1] lies inside the data or is the tail's '\0'; likewise p[2]
            // after a digit in p[1].
            if (classOf(p[0]) == kDigit && endsToken(p[1])) {
                values[count++] = p[0] - '0';
                // Only the digit is passed. What follows it is left to the top of the loop, which
                // must still see it if it is the line end.
                ++p;
                continue;
            }
            if (p[0] == '-' && classOf(p[1]) == kDigit && endsToken(p[2])) {
                // The subtraction is turned round to give the sign at once: for "-3" it is '0' -
                // '3' = -3.
                values[count++] = '0' - p[1];
                p += 2;
                continue;
            }
            // Numbers of several digits and quoted texts come here. A text gets the value 0 but
            // still counts as a token, so the numbers behind it keep their index; its characters
            // are fetched with unquotedAt.
            const char* start = p;
            while (!endsToken(*p))
                ++p;
            values[count++] = tokenToInt(start, p);
        }
        m_lineEnd = p;
        m_count = count;
        // Steps over the line end. In the tail p stands on the closing '\0', which is m_end
        // itself, so the cursor stays there and the next call finds nothing more.
        m_cur = p < m_end ? p + 1 : m_end;
        return true;
    }

    // Next line with at least n tokens; false (damaged or truncated) otherwise. The count is 64-bit:
    // counts from the file are multiplied before they get here and must not wrap.
    bool nextLine(qint64 n) { return nextLine() && qint64(m_count) >= n; }

    int tokenCount() const { return static_cast<int>(m_count); }
    // The index is not checked. It must be below the token count of the current line: slots behind
    // that still hold values of earlier, longer lines.
    int intAt(qint64 i) const { return m_values[size_t(i)]; }
    // The values of the line's tokens, tokenCount() of them.
    const int* values() const { return m_values.data(); }
    // The text of token i of the line (0-based) without its first and last character (the quotes).
    QString unquotedAt(int i) const
    {
        // Token positions are not stored, so the line is scanned again from its start on each
        // call.
        const char* p = m_lineBegin;
        for (int k = 0;; ++k) {
            while (p < m_lineEnd && isBlank(*p))
                ++p;
            const char* b = p;
            while (p < m_lineEnd && !isBlank(*p))
                ++p;
            // An empty token means that the line ended before token i was reached.
            if (b == p) return QString();
            // A token of fewer than two characters cannot hold a pair of quotes and gives an empty
            // text; the four characters of "P1" with its quotes give P1.
            if (k == i) return p - b < 2 ? QString() : QString::fromLatin1(b + 1, int(p - b - 2));
        }
    }
    // Integer read from the fixed character columns [first, first + width) of the line (0-based).
    int columnInt(int first, int width) const
    {
        // Both ends are cut to the line. Columns 3 to 5 of a line of five characters are read from
        // columns 3 and 4 alone, and a field wholly behind the end reads as 0.
        const char* b = std::min(m_lineBegin + first, m_lineEnd);
        const char* e = std::min(b + width, m_lineEnd);
        return tokenToInt(b, e);
    }
    qsizetype lineLength() const { return m_lineEnd - m_lineBegin; }
    // Unchecked: the caller has to compare lineLength first, as readBlock does before it asks for
    // column 8.
    char charAt(int i) const { return m_lineBegin[i]; }
    const char* lineBegin() const { return m_lineBegin; }
    int lineNumber() const { return m_lineNumber; }

private:
    const char* m_cur;
    // End of the region being read, first that of the lines in place and later that of the tail.
    const char* m_end;
    QByteArray m_tail;
    bool m_tailRead = false;
    const char* m_lineBegin = nullptr;
    const char* m_lineEnd = nullptr;
    int m_lineNumber = 0;
    // Grows and does not shrink; only the first m_count entries belong to the current line.
    std::vector<int> m_values;
    size_t m_count = 0;
};

using PointList = std::vector<Eigen::Matrix3d>;

// One shared text per letter instead of one allocation per Wyckoff position.
const QString& letterText(char c)
{
    // Built at the first call and kept to the end of the program, so the returned reference stays
    // valid and copies of a text share its characters.
    static const std::vector<QString> texts = [] {
        std::vector<QString> t(256);
        for (int i = 0; i < 256; ++i)
            t[i] = QString(QChar::fromLatin1(static_cast<char>(i)));
        return t;
    }();
    return texts[static_cast<unsigned char>(c)];
}

// The letter field of a Wyckoff header line: one character, or "alpha" for the 27th letter, which is α
// and no Latin letter (Pmmm would otherwise list two positions "a").
template <typename Lines> QString wyckoffLetter(const Lines& in)
{
    static const QString alpha(QChar(0x03B1));
    // The letter starts in column 8 and "alpha" takes five characters, so the line needs 13;
    // testing the length first keeps the comparison inside the line.
    if (in.lineLength() >= 13 && std::strncmp(in.lineBegin() + 8, "alpha", 5) == 0) return alpha;
    return letterText(in.charAt(8));
}

// Positions of keys in a caller's arrays, found by hash: open addressing with linear probing over a
// power-of-two number of slots (cheaper here than a general map, whose lookups dominated the reading).
class SlotIndex
{
public:
    // The position stored for hash h whose key same(position) accepts, or -1.
    template <typename Same> int find(quint64 h, Same same) const
    {
        // Without slots the mask below would be the largest size_t and the first access out of
        // bounds.
        if (m_slots.empty()) return -1;
        // The number of slots is 1024 times a power of two, so masking the hash does the same as
        // taking the remainder.
        const size_t mask = m_slots.size() - 1;
        // The probe ends because insert keeps at least half of the slots empty.
        for (size_t i = size_t(h) & mask;; i = (i + 1) & mask) {
            const Slot& slot = m_slots[i];
            if (slot.position < 0) return -1;
            // The stored hash is compared first, so the caller's comparison of whole keys runs
            // only where the hashes agree.
            if (slot.hash == h && same(slot.position)) return slot.position;
        }
    }
    // Records a position for hash h; its key must not be present yet.
    void insert(quint64 h, int position)
    {
        // At most half of the slots are used: 1024 of them take 512 entries, and the next one
        // doubles the table. The first insertion creates it.
        if (2 * (m_used + 1) > m_slots.size()) grow();
        place(h, position);
        ++m_used;
    }

private:
    struct Slot
    {
        quint64 hash = 0;
        int position = -1;
    };
    void place(quint64 h, int position)
    {
        const size_t mask = m_slots.size() - 1;
        size_t i = size_t(h) & mask;
        // Takes the first free slot and does not look for an equal key, which is why insert asks
        // that the key be new.
        while (m_slots[i].position >= 0)
            i = (i + 1) & mask;
        m_slots[i] = {h, position};
    }
    void grow()
    {
        // The vector is made in its new size and then swapped, so m_slots becomes the empty larger
        // table. Each entry has to be placed anew because its slot depends on the mask.
        std::vector<Slot> old(std::max<size_t>(1024, 2 * m_slots.size()));
        old.swap(m_slots);
        for (const Slot& slot : old)
            if (slot.position >= 0) place(slot.hash, slot.position);
    }

    std::vector<Slot> m_slots;
    size_t m_used = 0;
};

inline quint64 mix(quint64 h)
{
    // Brings the high bits down to the low ones, which are the bits that choose a slot.
    // OperationCache needs this: its keys hold the denominator and the time reversal at the
    // bottom, and those differ little from one operation to the next.
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDULL;
    h ^= h >> 33;
    return h;
}

// The same 1,400 or so operations recur throughout the table; building one computes all its text
// forms, so each distinct operation is built once and copied afterwards. Operations are told apart by
// their matrix (the two point-operation lists share the identity, the inversion and more), their
// translation as written and their time reversal.
class OperationCache
{
public:
    OperationCache(const PointList& cubic, const PointList& hexagonal) : m_hexagonal(&hexagonal)
    {
        // Gives each hexagonal operation the id of the equal cubic matrix, or an id behind the
        // cubic list: with 48 cubic entries, hexagonal entry 5 gets either the cubic index or 48 +
        // 5 = 53. Exact comparison is right here, as readTable fills the matrices from integers.
        for (size_t i = 0; i < hexagonal.size(); ++i) {
            const auto same = std::find(cubic.begin(), cubic.end(), hexagonal[i]);
            m_hexagonalId.push_back(same != cubic.end() ? int(same - cubic.begin()) : int(cubic.size() + i));
        }
        m_keys.reserve(2048);
    }

    // Operation `index` (1-based) of `points` with the translation (n1, n2, n3) / den.
    const Symmetry_operator& get(const PointList& points, int index, int n1, int n2, int n3, int den, int tr)
    {
        const auto fits = [](int v) { return v >= -128 && v <= 127; };
        // The key below has one byte for each number. Values that do not fit would share a key
        // with others, so such an operation is built without the cache; its reference lasts only
        // until the next one of that kind.
        if (!(fits(n1) && fits(n2) && fits(n3) && fits(den) && fits(tr))) {
            m_scratch = build(points, index, n1, n2, n3, den, tr);
            return m_scratch;
        }
        // The list is recognised by its address, so callers must pass the same object that the
        // constructor was given, not a copy.
        const int id = &points == m_hexagonal ? m_hexagonalId[size_t(index - 1)] : index - 1;
        // Each number goes through quint8 so that a negative one does not spread ones over the
        // bytes above it. Id 0 with the translation (1, 0, 0) / 2 and time reversal 1 gives
        // 0x100000201.
        const quint64 key = (quint64(quint8(id)) << 40) | (quint64(quint8(n1)) << 32) |
                            (quint64(quint8(n2)) << 24) | (quint64(quint8(n3)) << 16) |
                            (quint64(quint8(den)) << 8) | quint64(quint8(tr));
        const quint64 h = mix(key);
        const int found = m_index.find(h, [&](int i) { return m_keys[size_t(i)] == key; });
        if (found >= 0) return m_operations[size_t(found)];
        // Keys and operations are appended together, so one position, the one recorded in the
        // index, serves both.
        m_keys.push_back(key);
        m_operations.push_back(build(points, index, n1, n2, n3, den, tr));
        m_index.insert(h, int(m_operations.size() - 1));
        return m_operations.back();
    }

private:
    static Symmetry_operator build(const PointList& points, int index, int n1, int n2, int n3, int den,
                                   int tr)
    {
        // The divisor must not be 0; readBlock refuses such an operation before it gets this far.
        // Dividing as double keeps 1/3 from becoming 0.
        const double d = den;
        return Symmetry_operator(points[size_t(index - 1)], Eigen::Vector3d(n1 / d, n2 / d, n3 / d), tr);
    }

    const PointList* m_hexagonal;
    std::vector<int> m_hexagonalId; // hexagonal index - 1 -> shared id (< 256)
    std::vector<quint64> m_keys;
    std::deque<Symmetry_operator> m_operations; // never moves its elements
    SlotIndex m_index;
    Symmetry_operator m_scratch;
};

// Counts in a damaged file may be anything; never reserve more than a real group can need.
int boundedReserve(qint64 n)
{
    // A damaged count of a million reserves 1024 entries; the list can still grow beyond that if
    // the entries do turn up.
    return int(std::min<qint64>(n, 1024));
}

// A growing run of integers that keeps its storage from one use to the next.
class IntList
{
public:
    void clear() { m_size = 0; }
    // Appends v[0..N).
    template <size_t N> void append(const int* v)
    {
        // v must not point into this list's own storage, which may move here. The buffer at least
        // doubles, so many small appends cost few copies.
        if (m_size + N > m_storage.size()) m_storage.resize(std::max(2 * m_storage.size(), m_size + N + 64));
        std::memcpy(m_storage.data() + m_size, v, N * sizeof(int));
        m_size += N;
    }
    void append(int v) { append<1>(&v); }
    size_t size() const { return m_size; }
    const int* data() const { return m_storage.data(); }
    int operator[](size_t i) const { return m_storage[i]; }

    // Multiply-add over pairs of integers, mixed at the end.
    quint64 hash() const
    {
        // The length is part of the seed, so a list and the same list with a zero added start from
        // different values.
        quint64 h = 0x9E3779B97F4A7C15ULL ^ m_size;
        size_t i = 0;
        // Two integers are taken as one 64-bit word. The result depends on the machine's byte
        // order, which does no harm because hashes are not kept beyond the program's run.
        for (; i + 2 <= m_size; i += 2) {
            quint64 w;
            std::memcpy(&w, m_storage.data() + i, sizeof w);
            h = (h + w) * 0xFF51AFD7ED558CCDULL;
        }
        // The last integer of a list of odd length; quint32 keeps a negative one from filling the
        // upper half.
        if (i < m_size) h = (h + quint32(m_storage[i])) * 0xC4CEB9FE1A85EC53ULL;
        return mix(h ^ (h >> 32));
    }
    bool equals(const int* other, size_t size) const
    {
        if (size != m_size) return false;
        const int* a = m_storage.data();
        size_t i = 0;
        for (; i + 2 <= size; i += 2) {
            quint64 x, y;
            std::memcpy(&x, a + i, sizeof x);
            std::memcpy(&y, other + i, sizeof y);
            if (x != y) return false;
        }
        // Either the pairs covered the whole list or one integer is left to compare.
        return i == size || a[i] == other[i];
    }

private:
    std::vector<int> m_storage;
    size_t m_size = 0;
};

// Storage for keys, in blocks that never move.
class IntArena
{
public:
    const int* store(const int* data, size_t size)
    {
        // A key that does not fit in the rest of the block opens a new one, and that rest stays
        // unused. A key longer than kBlockSize gets a block of its own size, after which m_used is
        // so large that the next key opens a block again.
        if (m_blocks.empty() || m_used + size > kBlockSize) {
            m_blocks.emplace_back(new int[std::max(kBlockSize, size)]);
            m_used = 0;
        }
        int* out = m_blocks.back().get() + m_used;
        std::memcpy(out, data, size * sizeof(int));
        m_used += size;
        // The address stays good for the life of the arena: when m_blocks grows it moves the
        // owning pointers, not the integers.
        return out;
    }

private:
    static constexpr size_t kBlockSize = 1 << 16;
    std::vector<std::unique_ptr<int[]>> m_blocks;
    size_t m_used = 0;
};

// Lists that recur through the table, keyed by the integers they are read from. The 19,007 Wyckoff
// entries hold 4,900 distinct offset lists and 1,260 distinct pairs of coordinate and moment lists
// (made of 420 coordinate and 670 moment lists): each distinct list is built once and then shared
// (QVector's implicit sharing), which saves most of the table's allocations and memory. A shared list
// detaches when a caller changes it.
template <typename V> class Pool
{
public:
    // The value read from `ints`, built by build(ints) when it is new.
    template <typename Build> V get(const IntList& ints, Build build)
    {
        // A lookup by hash with a full comparison behind it, so two lists whose hashes happen to
        // agree are still told apart.
        const quint64 h = ints.hash();
        const int found = m_index.find(h, [&](int i) {
            const Key& k = m_keys[size_t(i)];
            return ints.equals(k.data, k.size);
        });
        if (found >= 0) return m_values[size_t(found)];
        // The integers are copied because callers pass scratch lists that they refill for the next
        // entry.
        m_keys.push_back({m_arena.store(ints.data(), ints.size()), ints.size()});
        // build must not call get on this same pool. The key is in place already but the value is
        // not, so an entry added in between would put the two vectors out of step. Using another
        // pool, as the matrix pairs do, is fine.
        m_values.push_back(build(ints));
        m_index.insert(h, int(m_values.size() - 1));
        return m_values.back();
    }

private:
    struct Key
    {
        const int* data;
        size_t size;
    };
    IntArena m_arena;
    std::vector<Key> m_keys;
    std::vector<V> m_values;
    SlotIndex m_index;
};

// The two lists are kept as a pair because they are read from the same lines: entry i of both
// belongs to position i of one Wyckoff entry.
struct MatrixLists
{
    QVector<Eigen::Matrix3d> coordinates;
    QVector<Eigen::Matrix3d> moments;
};

// What the groups of one table share while it is read. It lasts only for one call of readTable;
// the lists handed out live on in the groups through their shared data.
struct ReadContext
{
    ReadContext(const PointList& cubic, const PointList& hexagonal)
        : hexagonal(&hexagonal), operations(cubic, hexagonal)
    {
    }
    const PointList* hexagonal;
    OperationCache operations;
    Pool<QVector<Symmetry_operator>> operatorLists;
    Pool<QVector<Eigen::Vector3d>> offsetLists;
    Pool<MatrixLists> matrixPairs; // by the 18 integers of both matrices of each listed position
    Pool<QVector<Eigen::Matrix3d>> matrixLists;
    // Scratch: the integers of one list as read.
    IntList ints, offsetInts, matrixInts, oneMatrixInts;
};

// The 3x3 matrices, nine integers each row by row, found at `first` in every run of `stride` integers.
QVector<Eigen::Matrix3d> matricesOf(const IntList& ints, size_t first, size_t stride)
{
    // One matrix for each whole run: 36 integers with a stride of 9 give four matrices.
    QVector<Eigen::Matrix3d> list(int(ints.size() / stride));
    // Fetched once, so the check for shared data that QVector makes on write access is not
    // repeated for every element.
    Eigen::Matrix3d* m = list.data();
    for (int i = 0; i < list.size(); ++i)
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                m[i](r, c) = ints[stride * size_t(i) + first + size_t(3 * r + c)];
    return list;
}

// Reads the operations, the lattice translations and the Wyckoff positions of one setting, in that
// order. On false the outputs may be partly filled, and readTable then drops the whole group.
bool readBlock(TableReader& in, const PointList& points, ReadContext& context,
               QVector<Symmetry_operator>& operators, Eigen::MatrixXd& lattice,
               QVector<MagneticSpaceGroups::WyckoffPosition>& wyckoff)
{
    // Every count is read into 64 bits and checked against the lines that must hold its entries, so
    // no product of a count can wrap and no entry is read beyond its line.
    if (!in.nextLine(1)) return false;
    const qint64 n = in.intAt(0);
    if (n < 0) return false;
    // The operations' integers (prefixed by the point list used) are checked here and turned into
    // operations only when this list is new.
    IntList& ops = context.ints;
    ops.clear();
    // The same index means different matrices in the two point lists. Without this prefix an equal
    // run of integers in a cubic and a hexagonal group would wrongly share one list.
    ops.append(&points == context.hexagonal ? 1 : 0);
    for (qint64 first = 0; first < n; first += 4) {
        // Each line holds four operations of six integers, the last one what is left: n = 10 gives
        // lines of 4, 4 and 2, which need 24, 24 and 12 tokens.
        const int onLine = int(std::min<qint64>(4, n - first));
        if (!in.nextLine(6 * onLine)) return false;
        const int* v = in.values();
        for (int k = 0; k < onLine; ++k, v += 6) {
            // The index counts from 1 and goes up to 48 or 24, depending on the list. It is
            // checked here because OperationCache subtracts 1 and uses it unchecked.
            if (v[0] < 1 || v[0] > static_cast<int>(points.size())) return false;
            // A zero denominator would give non-finite translations that nothing downstream can use;
            // time reversal is +1 or -1.
            if (v[4] == 0) return false;
            if (v[5] != 1 && v[5] != -1) return false;
            ops.append<6>(v);
        }
    }
    operators = context.operatorLists.get(ops, [&](const IntList& ints) {
        QVector<Symmetry_operator> list;
        list.reserve(int((ints.size() - 1) / 6));
        // Starts at 1 to pass the prefix; each six integers are index, three numerators,
        // denominator and time reversal.
        for (size_t b = 1; b + 6 <= ints.size(); b += 6)
            list.push_back(context.operations.get(points, ints[b], ints[b + 1], ints[b + 2], ints[b + 3],
                                                  ints[b + 4], ints[b + 5]));
        return list;
    });

    if (!in.nextLine(1)) return false;
    const qint64 m = in.intAt(0);
    if (m < 0) return false;
    // The line must hold all 4m numbers, so m is bounded by the line's length before anything is sized.
    if (!in.nextLine(4 * m)) return false;
    lattice.resize(Eigen::Index(m), 3);
    for (Eigen::Index j = 0; j < m; ++j) {
        // Three numerators share the fourth number as denominator: "1 1 0 2" is the translation
        // (1/2, 1/2, 0).
        const double den = in.intAt(4 * j + 3);
        if (den == 0) return false;
        for (int c = 0; c < 3; ++c)
            lattice(j, c) = in.intAt(4 * j + c) / den;
    }

    if (!in.nextLine(1)) return false;
    const qint64 w = in.intAt(0);
    if (w < 0) return false;
    wyckoff.reserve(boundedReserve(w));
    for (qint64 e = 0; e < w; ++e) {
        // Nine characters are needed for the letter in column 8. The header is read by columns: 4
        // in columns 0-1, 8 in 3-5 and c in 8 mean four listed positions, multiplicity 8 and
        // letter c.
        if (!in.nextLine() || in.lineLength() < 9) return false;
        MagneticSpaceGroups::WyckoffPosition position;
        const int p = in.columnInt(0, 2);
        if (p < 0) return false;
        position.positionCount = p;
        position.multiplicity = in.columnInt(3, 3);
        position.letter = wyckoffLetter(in);
        IntList& offsets = context.offsetInts;
        IntList& matrices = context.matrixInts;
        offsets.clear();
        matrices.clear();
        for (int i = 0; i < p; ++i) {
            // Each position takes 22 integers: three offset numerators with their denominator,
            // nine for the coordinate matrix and nine for the moment matrix.
            if (!in.nextLine(22)) return false;
            const int* v = in.values();
            // Checked while reading, because the list builder below divides by it and has no way
            // to report a failure.
            if (v[3] == 0) return false;
            offsets.append<4>(v);
            matrices.append<18>(v + 4);
        }
        // An entry that lists no positions keeps its three lists empty; the steps that use element
        // 0 test for that.
        if (p > 0) {
            position.offsets = context.offsetLists.get(offsets, [](const IntList& ints) {
                QVector<Eigen::Vector3d> list(int(ints.size() / 4));
                Eigen::Vector3d* o = list.data();
                for (int i = 0; i < list.size(); ++i) {
                    const double den = ints[size_t(4 * i + 3)];
                    o[i] = Eigen::Vector3d(ints[size_t(4 * i)] / den, ints[size_t(4 * i + 1)] / den,
                                           ints[size_t(4 * i + 2)] / den);
                }
                return list;
            });
            const MatrixLists lists = context.matrixPairs.get(matrices, [&](const IntList& ints) {
                // A new pair: each of its lists may still be known from other pairs.
                const auto single = [&](size_t first) {
                    // A scratch list of its own: ints refers to matrixInts here, which is still
                    // being read.
                    IntList& one = context.oneMatrixInts;
                    one.clear();
                    // Of each run of 18 integers nine are taken, from 0 for the coordinate matrix
                    // and from 9 for the moment matrix.
                    for (size_t b = first; b < ints.size(); b += 18)
                        one.append<9>(ints.data() + b);
                    return context.matrixLists.get(one, [](const IntList& m) { return matricesOf(m, 0, 9); });
                };
                // The elements of a braced list are evaluated from left to right, so the two calls
                // do not use the scratch list at the same time.
                return MatrixLists{single(0), single(9)};
            });
            position.positionMatrices = lists.coordinates;
            position.momentMatrices = lists.moments;
        }
        wyckoff.append(std::move(position));
    }
    return true;
}

// The crystal system of a table position; one shared text per system.
const QString& systemOfPosition(int i)
{
    // convertMSG looks for "monoclinic" inside these names and replaces the part behind it, so the
    // spelling is more than a label.
    static const QString names[7] = {QStringLiteral("triclinic"),  QStringLiteral("monoclinic_b"),
                                     QStringLiteral("orthorhombic"), QStringLiteral("tetragonal"),
                                     QStringLiteral("trigonal_H"), QStringLiteral("hexagonal"),
                                     QStringLiteral("cubic")};
    // i counts from 0. The tests mix < and <=: position 660 is the first tetragonal one, and 1229
    // is the last.
    if (i < 7) return names[0];
    if (i < 98) return names[1];
    if (i < 660) return names[2];
    if (i <= 1229) return names[3];
    if (i <= 1337) return names[4];
    if (i <= 1501) return names[5];
    return names[6];
}

// ---------------------------------------------------------------------------------------------
// Small numeric helpers.

template <typename A, typename B> bool approxEqual(const A& x, const B& y, double eps)
{
    const double d = (x - y).squaredNorm();
    // The tolerance is relative to the smaller vector. Against a zero vector nothing but an exact
    // zero passes: (1e-9, 0, 0) and (0, 0, 0) count as different.
    return d <= eps * eps * std::min(x.squaredNorm(), y.squaredNorm());
}

QString fractionText(double value, bool plus)
{
    return Symmetry_operator::writeFraction(value, plus);
}

Symmetry_operator identityWithTranslation(const Eigen::Vector3d& t)
{
    return Symmetry_operator(Eigen::Matrix3d::Identity(), t, 1);
}

Eigen::Vector3d inCell(Eigen::Vector3d v)
{
    // Works on the by-value copy, since bringToCell changes its argument in place.
    bringToCell(v);
    return v;
}

Eigen::Matrix4d augmentedOfSetting(const QString& text)
{
    bool ok = false;
    // Meant for the constant setting texts of this code. The flag is not passed on, and a text
    // that cannot be read yields the identity.
    const Symmetry_operator op = MagneticSpaceGroups::conversionStringToOperator(text, &ok);
    Eigen::MatrixXd m = Eigen::MatrixXd(op.rotation);
    Eigen::VectorXd v = Eigen::VectorXd(op.translation);
    return Eigen::Matrix4d(makeAugmented(m, v));
}

const QStringList& nonStandardMonoclinicSymbols()
{
    // For these labels complete takes the centring letter and the ordering key from the label
    // itself, not from the table's symbol. Each one also has a row in kSettingRows; a new symbol
    // needs both entries, or the group is converted to one cell and centred as for another.
    static const QStringList list = {
        "P112",    "P1121",  "A121",   "I121",   "A112",    "B112",    "I112",    "P11m",
        "P1n1",    "P1a1",   "P11a",   "P11n",   "P11b",    "A1m1",    "I1m1",    "A11m",
        "B11m",    "I11m",   "A1n1",   "I1a1",   "A11a",    "B11n",    "I11b",    "P112/m",
        "P1121/m", "A12/m1", "I12/m1", "A112/m", "B112/m",  "I112/m",  "P12/n1",  "P12/a1",
        "P112/a",  "P112/n", "P112/b", "P21/n",  "P121/n1", "P121/a1", "P1121/a", "P1121/n",
        "P1121/b", "A12/n1", "I12/a1", "I2/c",   "A112/a",  "B112/n",  "I112/b"};
    return list;
}

struct SettingRow
{
    const char* label;
    // The symbol under which the group stands in the table, looked up with groupsBySymbol.
    const char* tableSymbol;
    // Product of the fixed settings: each factor is S1..S7 (1..7), negative for the inverse;
    // 0 ends the product, an empty product means no conversion.
    int factors[2];
};

// Searched from the top by exact label. B112, for instance, is the table's C2 moved by setting 4
// times setting 1, and I112 uses the inverse of setting 4 instead.
const SettingRow kSettingRows[] = {
    {"P112", "P2", {1, 0}},
    {"P1121", "P2_1", {1, 0}},
    {"A121", "C2", {2, 0}},
    {"I121", "C2", {3, 0}},
    {"A112", "C2", {1, 0}},
    {"B112", "C2", {4, 1}},
    {"I112", "C2", {-4, 1}},
    {"P11m", "Pm", {1, 0}},
    {"P1n1", "Pc", {-2, 0}},
    {"P1a1", "Pc", {2, 0}},
    {"P11a", "Pc", {1, 0}},
    {"P11n", "Pc", {-5, 0}},
    {"P11b", "Pc", {-6, 0}},
    {"A1m1", "Cm", {2, 0}},
    {"I1m1", "Cm", {3, 0}},
    {"A11m", "Cm", {1, 0}},
    {"B11m", "Cm", {4, 1}},
    {"I11m", "Cm", {-4, 1}},
    {"A1n1", "Cc", {3, 0}},
    {"I1a1", "Cc", {-3, 0}},
    {"A11a", "Cc", {1, 0}},
    {"B11n", "Cc", {-5, 0}},
    {"I11b", "Cc", {-6, 0}},
    {"P112/m", "P2/m", {1, 0}},
    {"P1121/m", "P2_1/m", {1, 0}},
    {"A12/m1", "C2/m", {2, 0}},
    {"I12/m1", "C2/m", {3, 0}},
    {"A112/m", "C2/m", {1, 0}},
    {"B112/m", "C2/m", {4, 1}},
    {"I112/m", "C2/m", {-4, 1}},
    {"P12/n1", "P2/c", {-2, 0}},
    {"P12/a1", "P2/c", {2, 0}},
    {"P112/a", "P2/c", {1, 0}},
    {"P112/n", "P2/c", {-5, 0}},
    {"P112/b", "P2/c", {-6, 0}},
    {"P21/n", "P2_1/c", {-2, 0}},
    {"P121/n1", "P2_1/c", {-2, 0}},
    {"P121/a1", "P2_1/c", {2, 0}},
    {"P1121/a", "P2_1/c", {1, 0}},
    {"P1121/n", "P2_1/c", {-5, 0}},
    {"P1121/b", "P2_1/c", {-6, 0}},
    {"A12/n1", "C2/c", {-2, 0}},
    {"I12/a1", "C2/c", {-3, 0}},
    {"A112/a", "C2/c", {1, 0}},
    {"B112/n", "C2/c", {1, -2}},
    {"I112/b", "C2/c", {-6, 0}},
    // I2/c (I 1 2/c 1) is one of the non-standard monoclinic symbols; without a row of its own it
    // would find nothing. It is C2/c on the cell (a+c, b, c) (factor 7 below).
    {"I2/c", "C2/c", {7, 0}},
    {"Aem2", "Abm2", {0, 0}},
    {"Aea2", "Aba2", {0, 0}},
    {"Cmce", "Cmca", {0, 0}},
    {"Cmme", "Cmma", {0, 0}},
    {"Ccce", "Ccca", {0, 0}},
};

const Eigen::Matrix4d& fixedSetting(int i)
{
    // The texts are read once, at the first call. Index i runs from 1 to 7 and is not checked, so
    // the 0 that ends a product must not get here.
    static const Eigen::Matrix4d s[7] = {
        augmentedOfSetting("(b,c,a;0,0,0)"),         augmentedOfSetting("(-a+c,b,-a;0,0,0)"),
        augmentedOfSetting("(-c,b,a-c;0,0,0)"),      augmentedOfSetting("(-b,a-b,c;0,0,0)"),
        augmentedOfSetting("(a, -a-c, b; 0, 0, 0)"), augmentedOfSetting("(-a-c, c, b; 0, 0, 0)"),
        augmentedOfSetting("(a+c,b,c;0,0,0)")};
    return s[i - 1];
}

Eigen::Matrix4d settingOfRow(const SettingRow& row)
{
    Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
    for (int f : row.factors) {
        // A product that starts with 0 leaves the identity, as in the rows that only give an
        // e-glide group its older name.
        if (f == 0) break;
        const Eigen::Matrix4d& s = fixedSetting(std::abs(f));
        // Factors apply from left to right, so {1, -2} is setting 1 times the inverse of setting
        // 2. The inverse is wrapped in Matrix4d because both branches of the conditional need a
        // common type.
        m = m * (f > 0 ? s : Eigen::Matrix4d(s.inverse()));
    }
    return m;
}

struct OriginShift
{
    const char* symbol;
    // getMSG matches by this number, so groups with primes are shifted as well; the symbol only
    // decides on the Wyckoff corrections.
    int number;
    // getMSG and settingOfLabel both use the negated shift, and the two must stay in agreement.
    double s[3];
};

// Shift of the origin from choice 2 (the table's) to choice 1, by space-group number. Another shift that
// differs from one of these by a translation of the group's normaliser maps the group onto itself too, but
// exchanges Wyckoff positions of equal multiplicity; with these and the corrections below the letters are
// the printed tables'.
const OriginShift kOriginShifts[] = {
    {"Pnnn", 48, {0.25, 0.25, 0.25}},
    {"Pban", 50, {0.25, 0.25, 0}},
    {"Pmmn", 59, {0.25, 0.25, 0}},
    {"Ccca", 68, {0, 0.25, 0.25}},
    {"Fddd", 70, {-0.125, -0.125, -0.125}},
    {"P4/n", 85, {0.25, -0.25, 0}},
    {"P4_2/n", 86, {-0.25, -0.25, -0.25}},
    {"I4_1/a", 88, {0, -0.25, -0.125}},
    {"P4/nbm", 125, {-0.25, -0.25, 0}},
    {"P4/nnc", 126, {-0.25, -0.25, -0.25}},
    {"P4/nmm", 129, {-0.25, 0.25, 0}},
    {"P4/ncc", 130, {-0.25, 0.25, 0}},
    {"P4_2/nbc", 133, {-0.25, 0.25, -0.25}},
    {"P4_2/nnm", 134, {-0.25, 0.25, -0.25}},
    {"P4_2/nmc", 137, {-0.25, 0.25, -0.25}},
    {"P4_2/ncm", 138, {-0.25, 0.25, -0.25}},
    {"I4_1/amd", 141, {0, 0.25, -0.125}},
    {"I4_1/acd", 142, {0, 0.25, -0.125}},
    {"Pn-3", 201, {-0.25, -0.25, -0.25}},
    {"Fd-3", 203, {-0.125, -0.125, -0.125}},
    {"Pn-3n", 222, {-0.25, -0.25, -0.25}},
    {"Pn-3m", 224, {-0.25, -0.25, -0.25}},
    {"Fd-3m", 227, {-0.125, -0.125, -0.125}},
    {"Fd-3c", 228, {-0.375, -0.375, -0.375}},
};

// getMSG and settingOfLabel both use the inverse of the matrix that this text describes.
const char* const kRhombohedralSetting = "(2/3a+1/3b+1/3c,-1/3a+1/3b+1/3c,-1/3a-2/3b+1/3c; 0, 0, 0)";

// ---------------------------------------------------------------------------------------------
// Corrections of the first listed position of selected Wyckoff positions after a change to origin
// choice 1 or rhombohedral axes. The indices address the table's own Wyckoff lists; a position
// that is missing in other data is left alone.

class WyckoffFixer
{
public:
    // Edits the caller's list in place, so that list must outlive the fixer and must not be
    // resized meanwhile.
    explicit WyckoffFixer(QVector<MagneticSpaceGroups::WyckoffPosition>& list) : m_list(list) {}

    // With toCell false the sum is kept as it is, even where a coordinate falls outside the cell.
    void add(int i, double x, double y, double z, bool toCell = true)
    {
        if (Eigen::Vector3d* o = offset(i)) {
            *o += Eigen::Vector3d(x, y, z);
            if (toCell) bringToCell(*o);
        }
    }
    void set(int i, double x, double y, double z)
    {
        if (Eigen::Vector3d* o = offset(i)) *o = Eigen::Vector3d(x, y, z);
    }
    // Entry (r, c) of the acting coordinate matrix; stored transposed.
    void setC(int i, int r, int c, double value)
    {
        if (valid(i)) m_list[i].positionMatrices[0](c, r) = value;
    }
    void setRows01(int i, const Eigen::Vector3d& row0, const Eigen::Vector3d& row1)
    {
        // The acting matrix is stored transposed, so its first two rows are the columns 0 and 1
        // here; the third row stays as it was.
        if (valid(i)) {
            m_list[i].positionMatrices[0].col(0) = row0;
            m_list[i].positionMatrices[0].col(1) = row1;
        }
    }
    // Whole acting coordinate matrix given by its rows.
    void form(int i, const Eigen::Vector3d& r0, const Eigen::Vector3d& r1, const Eigen::Vector3d& r2)
    {
        // Row r tells how coordinate r depends on x, y and z: the rows kX, kX, kZ describe a
        // position (x, x, z). Constant parts are in the offset, which this does not touch.
        if (valid(i)) {
            Eigen::Matrix3d c;
            c.row(0) = r0.transpose();
            c.row(1) = r1.transpose();
            c.row(2) = r2.transpose();
            m_list[i].positionMatrices[0] = c.transpose();
        }
    }
    // Adds 1/2 to every coordinate that does not depend on x, y, z.
    void addHalfToFixed(int i)
    {
        if (!valid(i)) return;
        const Eigen::Matrix3d c = m_list[i].positionMatrices[0].transpose();
        Eigen::Vector3d& o = m_list[i].offsets[0];
        // A row of zeros means that the coordinate is a constant. For (x, 0, 1/4) the y and z
        // parts get their half, giving (x, 1/2, 3/4), while x stays free.
        for (int j = 0; j < 3; ++j)
            if (c(j, 0) == 0 && c(j, 1) == 0 && c(j, 2) == 0) o[j] += 0.5;
        bringToCell(o);
    }

private:
    bool valid(int i) const
    {
        // Both lists must have an element because the methods work on element 0 without a further
        // test.
        return i >= 0 && i < m_list.size() && !m_list[i].offsets.isEmpty() &&
               !m_list[i].positionMatrices.isEmpty();
    }
    // The non-const access makes a shared list detach first, so a correction changes this group's
    // copy and not the lists held in the store.
    Eigen::Vector3d* offset(int i) { return valid(i) ? &m_list[i].offsets[0] : nullptr; }

    QVector<MagneticSpaceGroups::WyckoffPosition>& m_list;
};

// Rows for form and setRows01; kNone stands for a coordinate that does not depend on x, y or z.
const Eigen::Vector3d kX(1, 0, 0), kY(0, 1, 0), kZ(0, 0, 1), kNone(0, 0, 0), kMinusY(0, -1, 0),
    kMinusX(-1, 0, 0);

void correctOriginChoice1(const QString& s, QVector<MagneticSpaceGroups::WyckoffPosition>& list)
{
    // Only the first position of each entry is corrected, because reorderOps later builds the
    // others from it. So this must run after the origin shift and before complete. A symbol
    // without a branch, such as Pnnn, needs no correction and passes through unchanged.
    WyckoffFixer f(list);
    const double h = 0.5, q = 0.25;
    if (s == "Pban") {
        f.add(7, h, h, 0);
        f.add(8, h, h, 0);
    } else if (s == "Pmmn") {
        f.add(3, h, h, 0);
        f.add(4, h, h, 0);
    } else if (s == "Ccca") {
        f.add(1, 0, h, 0);
        f.add(5, 0, h, h);
        f.add(6, 0, h, h);
    } else if (s == "Fddd") {
        f.add(1, -q, -q, 0);
        f.add(2, -q, 0, -q);
        f.add(3, 0, -q, -q);
        f.add(6, -q, -q, -q);
        f.add(7, -q, -q, -q);
    } else if (s == "P4/n") {
        f.add(2, -h, 0, 0);
        f.add(3, -h, 0, 0);
    } else if (s == "P4_2/n") {
        f.add(1, -h, -h, 0);
        f.add(5, -h, -h, h);
        f.add(6, -h, -h, -h);
    } else if (s == "I4_1/a") {
        f.add(1, 0, -h, 0);
        f.add(4, 0, -h, -q);
        f.add(5, 0, -h, -q);
    } else if (s == "P4/nbm") {
        // Sets the x coefficient of the second coordinate to 1, so that y follows x along a
        // diagonal.
        f.setC(1, 1, 0, 1);
        f.add(2, 0, -h, 0, false);
        f.add(3, 0, -h, 0, false);
        f.add(7, -h, -h, 0);
        f.add(12, -h, -h, 0);
        f.add(13, -h, -h, 0);
    } else if (s == "P4/nnc") {
        f.add(2, 0, -h, -h, false);
        f.add(3, 0, 0, h);
        f.add(6, h, h, 0);
        f.add(9, h, h, h);
        f.add(10, h, h, h);
    } else if (s == "P4/nmm") {
        f.add(2, -h, 0, 0, false);
        f.setC(3, 1, 0, 1);
        f.setC(4, 1, 0, 1);
        f.add(6, 0, -h, 0);
        f.add(7, 0, -h, 0);
        f.add(8, -h, -h, 0);
    } else if (s == "P4/ncc") {
        f.setC(1, 1, 0, 1);
        f.add(3, 0, -h, 0);
        f.add(4, h, h, 0);
    } else if (s == "P4_2/nbc") {
        f.add(1, 0, 0, h);
        f.add(5, h, h, 0);
        f.add(10, h, h, 0);
        f.add(6, 0, -h, 0);
        f.add(8, h, h, h);
    } else if (s == "P4_2/nnm") {
        f.setC(1, 1, 0, 1);
        f.add(6, h, h, 0);
        f.add(10, h, h, 0);
        f.add(8, h, 0, h);
        f.add(9, 0, h, h);
        f.add(11, h, h, h);
        f.add(13, h, h, h);
    } else if (s == "P4_2/nmc") {
        f.add(1, h, 0, 0);
        f.setC(2, 1, 0, 1);
        f.add(2, 0, 0, h);
        f.add(3, 0, h, 0);
        f.add(4, h, h, 0);
    } else if (s == "P4_2/ncm") {
        f.setC(2, 1, 0, 1);
        f.add(2, 0, 0, h);
        f.setC(3, 1, 0, 1);
        f.add(3, 0, 0, h);
        f.add(5, h, h, 0);
        f.add(6, 0, h, h);
        f.add(7, 0, h, h);
    } else if (s == "I4_1/amd") {
        f.add(3, 0, h, 0);
        f.add(5, 0, h, 0);
        f.add(6, 0, h, 0);
        f.add(8, 0, -h, -q);
    } else if (s == "I4_1/acd") {
        // The first coordinate becomes a constant and the second is y; the next line then sets the
        // constants, with 1/4 in the first place.
        f.setRows01(2, kNone, kY);
        f.set(2, q, 0, 0.125);
        f.add(4, 0, -h, 0);
        f.add(6, 0, 0, -h);
    } else if (s == "Pn-3") {
        f.set(1, 0, h, 0);
        f.set(2, 0, 0, 0);
        f.add(4, h, h, h);
        f.add(7, h, h, h);
    } else if (s == "Fd-3") {
        f.set(1, 0, 0, 0);
        f.add(5, -q, -q, -q);
        f.add(6, -q, -q, -q);
    } else if (s == "Pn-3n") {
        f.set(1, 0, 0, 0);
        f.set(4, 0, 0, 0);
        f.set(2, 0, 0, h);
        f.add(8, h, h, h);
    } else if (s == "Pn-3m") {
        // Couples the third coordinate to y with coefficient 1; for position 3 below the
        // coefficient is -1.
        f.setC(2, 2, 1, 1);
        f.add(2, h, 0, 0, false);
        f.setC(3, 2, 1, -1);
        f.add(3, h, 0, 0, false);
        f.add(4, 0, h, h, false);
        f.set(5, 0, 0, 0);
        f.add(6, h, h, h);
        f.add(8, h, h, h);
        f.add(11, h, h, h);
    } else if (s == "Fd-3m") {
        f.set(3, 0, 0, 0);
        f.add(8, -q, -q, -q);
    } else if (s == "Fd-3c") {
        f.set(1, 0.125, 0, q);
        f.add(4, 0, h, h, false);
        f.add(6, h, h, h);
        f.add(7, h, h, h);
        f.addHalfToFixed(2);
    }
}

void correctRhombohedral(const QString& s, QVector<MagneticSpaceGroups::WyckoffPosition>& list)
{
    // As for origin choice 1, only the first position of an entry is set, and reorderOps makes the
    // rest. In R3 entry 1 becomes (x, x, x).
    WyckoffFixer f(list);
    if (s == "R3") {
        f.form(1, kX, kX, kX);
    } else if (s == "R-3") {
        f.set(1, 0, 0.5, 0.5);
        f.set(2, 0.5, 0, 0);
        f.form(3, kX, kX, kX);
    } else if (s == "R32") {
        f.form(1, kNone, kY, kMinusY);
        // Together with the form above this gives (1/2, y, -y): the form supplies the variable
        // part and the offset the constant.
        f.set(1, 0.5, 0, 0);
        f.form(2, kNone, kY, kMinusY);
        f.form(3, kX, kX, kX);
    } else if (s == "R3m") {
        f.form(1, kX, kX, kZ);
        f.form(2, kX, kX, kX);
    } else if (s == "R3c") {
        f.form(1, kX, kX, kX);
    } else if (s == "R-3m") {
        f.form(1, kX, kX, kZ);
        f.form(2, kX, kMinusX, kNone);
        // Completes (x, -x, 0) from the line above to (x, -x, 1/2).
        f.set(2, 0, 0, 0.5);
        f.form(3, kX, kMinusX, kNone);
        f.set(4, 0, 0.5, 0.5);
        f.set(5, 0.5, 0, 0);
        f.form(6, kX, kX, kX);
    } else if (s == "R-3c") {
        f.form(1, kX, kMinusX, kNone);
        f.set(1, 0, 0.5, 0.25);
        f.set(2, 0.5, 0, 0);
        f.form(3, kX, kX, kX);
    }
}

bool isRhombohedralSymbol(const QString& s)
{
    // Only the symbols without primes are listed; corrections for other groups of the family are
    // not applied.
    return s == "R3" || s == "R-3" || s == "R32" || s == "R3m" || s == "R3c" || s == "R-3m" || s == "R-3c";
}

using Group = MagneticSpaceGroups::MagneticSpaceGroup;
using Key = MagneticSpaceGroups::Key;

} // namespace

// -------------------------------------------------------------------------------------------------
// Construction

// The groups of a table and its three text keys. Group i is table position i + 1.
class MagneticSpaceGroups::Store
{
public:
    // Several lookups share one store, so the interface is const throughout, and a reference
    // returned by group must stay valid as long as the store lives.
    virtual ~Store() = default;
    virtual int count() const = 0;
    // Group i (below count()), made at its first use where the table makes groups on demand.
    virtual const MagneticSpaceGroup& group(int i) const = 0;
    // The BNS number and symbol of group i, without making the group.
    virtual QString number(int i) const = 0;
    virtual QString symbol(int i) const = 0;
    // The group of a key, -1 when absent; the keys in ascending order with their groups.
    virtual int find(Key key, const QString& text) const = 0;
    virtual int keyCount(Key key) const = 0;
    virtual QVector<QPair<QString, int>> entries(Key key) const = 0;
};

namespace {

// A table read from its text: every group made while reading.
class TextStore final : public MagneticSpaceGroups::Store
{
public:
    int count() const override { return int(groups.size()); }
    const Group& group(int i) const override { return groups[size_t(i)]; }
    QString number(int i) const override { return groups[size_t(i)].bnsNumber; }
    QString symbol(int i) const override { return groups[size_t(i)].bnsSymbol; }
    // QMap::value returns the given -1 for a missing key, which is the sign of absence that
    // callers test for.
    int find(Key key, const QString& text) const override { return positions[int(key)].value(text, -1); }
    int keyCount(Key key) const override { return positions[int(key)].size(); }
    QVector<QPair<QString, int>> entries(Key key) const override
    {
        QVector<QPair<QString, int>> list;
        const QMap<QString, int>& m = positions[int(key)];
        list.reserve(m.size());
        // QMap iterates in ascending key order, which is what entries has to deliver.
        for (auto it = m.cbegin(); it != m.cend(); ++it)
            list.append(qMakePair(it.key(), it.value()));
        return list;
    }

    // Filled by readTable before the store is attached. Adding groups later could move the
    // elements to which references were given out.
    std::vector<Group> groups;
    // Indexed by the numeric value of Key, so its enumerators must stay 0, 1 and 2.
    QMap<QString, int> positions[3];
};

QString readTable(const QString& fileName, TextStore& store)
{
    // Returns an empty text on success and a message for the user otherwise. Groups read
    // completely before the damage stay in the store and can be used.
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        return QStringLiteral("The magnetic space-group table %1 could not be opened.").arg(fileName);
    }
    // Read in place where the file can be mapped (the uncompressed built-in resource is memory
    // already), copied otherwise.
    QByteArray copy;
    const char* data = nullptr;
    qsizetype size = 0;
    // An empty file cannot be mapped, hence the size test. The mapping lasts as long as file is
    // open, which covers the reading; the texts of the groups are copies.
    if (const uchar* mapped = file.size() > 0 ? file.map(0, file.size()) : nullptr) {
        data = reinterpret_cast<const char*>(mapped);
        size = qsizetype(file.size());
    } else {
        // copy is declared outside this branch so that its bytes are still there while the reader
        // walks over them.
        copy = file.readAll();
        data = copy.constData();
        size = copy.size();
    }
    TableReader in(data, size);

    // These lists must keep their addresses until the end of the reading: the context stores
    // pointers to them and tells them apart by address.
    PointList cubic, hexagonal;
    cubic.reserve(48);
    hexagonal.reserve(24);
    for (int i = 0; i < 72; ++i) {
        // The table starts with 72 point operations, 48 cubic and then 24 hexagonal ones. Each
        // line has 12 tokens, of which the last nine are the matrix.
        if (!in.nextLine(12)) {
            return QStringLiteral("The magnetic space-group table %1 is damaged in its point-operation "
                                  "list (line %2); no group was read.")
                .arg(fileName)
                .arg(in.lineNumber());
        }
        Eigen::Matrix3d m;
        // Row by row: k = 5 is token 8 and goes to row 1, column 2.
        for (int k = 0; k < 9; ++k)
            m(k / 3, k % 3) = in.intAt(3 + k);
        (i < 48 ? cubic : hexagonal).push_back(m);
    }

    ReadContext context(cubic, hexagonal);
    // Counts from 1 and keeps its value after a break, so k - 1 is then the number of complete
    // groups. After a full run it is one more than kGroupCount.
    int k = 1;
    store.groups.reserve(kGroupCount);
    for (; k <= kGroupCount; ++k) {
        const int i = k - 1;
        // A new group for each turn; a break further down discards it with whatever has been
        // filled in.
        Group g;
        if (!in.nextLine(10)) break;
        g.bnsNumberParts[0] = in.intAt(0);
        g.bnsNumberParts[1] = in.intAt(1);
        g.bnsNumber = in.unquotedAt(2);
        g.unifiedSymbol = in.unquotedAt(3);
        g.bnsSymbol = in.unquotedAt(4);
        g.ogNumberParts[0] = in.intAt(5);
        g.ogNumberParts[1] = in.intAt(6);
        g.ogNumberParts[2] = in.intAt(7);
        g.ogNumber = in.unquotedAt(8);
        g.ogSymbol = in.unquotedAt(9);
        // A trailing 1' marks the group as holding time reversal itself. In P2_1' the same
        // characters belong to a primed screw axis, which the second test rules out.
        g.endsWithOnePrime =
            g.bnsSymbol.endsWith(QLatin1String("1'")) && !g.bnsSymbol.endsWith(QLatin1String("_1'"));
        // A subscript directly behind the lattice letter, as in P_S1, names a black-and-white
        // lattice; reorderOps depends on this flag.
        g.blackWhiteLattice = g.bnsSymbol.size() > 1 && g.bnsSymbol[1] == QLatin1Char('_');
        g.system = systemOfPosition(i);

        if (!in.nextLine(1)) break;
        g.type = in.intAt(0);
        // Only groups of type 4 have a line with the BNS-to-OG transformation here and a second
        // block behind the first. In the other types the OG operations and positions stay empty.
        if (g.type == 4) {
            if (!in.nextLine(13)) break;
            const double den = in.intAt(12);
            if (den == 0) break;
            // The matrix is written column by column: token 5 is c = 1, r = 2 and goes to row 2,
            // column 1.
            for (int c = 0; c < 3; ++c)
                for (int r = 0; r < 3; ++r)
                    g.bnsToOgMatrix(r, c) = in.intAt(3 * c + r);
            g.bnsToOgOrigin = Eigen::Vector3d(in.intAt(9) / den, in.intAt(10) / den, in.intAt(11) / den);
        }
        // Space groups 143 to 194 are the trigonal and hexagonal ones. The choice must match the
        // table, because the operation indices of the block count within the chosen list.
        const int sg = g.bnsNumberParts[0];
        const PointList& points = (sg >= 143 && sg <= 194) ? hexagonal : cubic;
        if (!readBlock(in, points, context, g.bnsOperators, g.bnsLatticeTranslations, g.bnsWyckoffPositions))
            break;
        if (g.type == 4 &&
            !readBlock(in, points, context, g.ogOperators, g.ogLatticeTranslations, g.ogWyckoffPositions))
            break;

        // Of two groups with one key the later one is found.
        const int at = int(store.groups.size());
        // The keys are entered after the whole group has been read, so no key can lead to a group
        // that was dropped.
        store.positions[int(Key::Number)].insert(g.bnsNumber, at);
        store.positions[int(Key::Symbol)].insert(g.bnsSymbol, at);
        // The plain symbol has no underscores: P2_1/c is found as P21/c.
        store.positions[int(Key::PlainSymbol)].insert(QString(g.bnsSymbol).remove(QLatin1Char('_')), at);
        store.groups.push_back(std::move(g));
    }
    if (k <= kGroupCount)
        return QStringLiteral("The magnetic space-group table %1 ends early or is damaged near line %2: "
                              "%3 of %4 groups were read.")
            .arg(fileName)
            .arg(in.lineNumber())
            .arg(k - 1)
            .arg(kGroupCount);
    return QString();
}

namespace mb = magneticbuiltin;

// The built-in table from its compiled-in form (the same content as the resource's text). Nothing is
// made at construction: a group, with the distinct operations, operation lists and Wyckoff lists it
// uses, is made at its first use and kept; the keys are searched in the sorted compiled arrays.
class BuiltInStore final : public MagneticSpaceGroups::Store
{
public:
    // The empty parentheses set every slot to null, which group takes to mean that the group has
    // not been made yet.
    BuiltInStore() : m_table(mb::table()), m_groups(new std::atomic<const Group*>[size_t(m_table.groupCount)]())
    {
    }
    ~BuiltInStore() override
    {
        // By the time of destruction no other thread may use the store, so no ordering is needed;
        // deleting a null slot does nothing.
        for (int i = 0; i < m_table.groupCount; ++i)
            delete m_groups[size_t(i)].load(std::memory_order_relaxed);
    }
    BuiltInStore(const BuiltInStore&) = delete;
    BuiltInStore& operator=(const BuiltInStore&) = delete;

    int count() const override { return m_table.groupCount; }
    const Group& group(int i) const override
    {
        std::atomic<const Group*>& slot = m_groups[size_t(i)];
        // The usual case needs no lock. The acquire pairs with the release below: a thread that
        // sees the pointer also sees the finished group behind it.
        if (const Group* g = slot.load(std::memory_order_acquire)) return *g;
        const std::lock_guard<std::mutex> lock(m_mutex);
        // Looked up again under the lock, since another thread may have made the group while this
        // one waited. The mutex already gives the ordering.
        const Group* g = slot.load(std::memory_order_relaxed);
        if (!g) {
            // make runs with the mutex held, and the mutex is not recursive. Nothing called from
            // it may call group, or the thread would wait for itself.
            g = new Group(make(i));
            slot.store(g, std::memory_order_release);
        }
        return *g;
    }
    QString number(int i) const override { return mb::text(m_table.groups[i].strings[0]); }
    QString symbol(int i) const override { return mb::text(m_table.groups[i].strings[2]); }
    int find(Key key, const QString& text) const override
    {
        const Index x = index(key);
        const quint16* end = x.positions + x.count;
        // The positions must be sorted by the same QString comparison as here, otherwise the
        // binary search misses keys that exist.
        const quint16* it = std::lower_bound(x.positions, end, text, [&](quint16 i, const QString& t) {
            return mb::text(m_table.groups[i].strings[x.string]) < t;
        });
        // lower_bound stops at the first key that is not smaller, which may be a different one, so
        // equality is tested separately.
        return it != end && mb::text(m_table.groups[*it].strings[x.string]) == text ? int(*it) : -1;
    }
    int keyCount(Key key) const override { return index(key).count; }
    QVector<QPair<QString, int>> entries(Key key) const override
    {
        const Index x = index(key);
        QVector<QPair<QString, int>> list;
        list.reserve(x.count);
        for (int j = 0; j < x.count; ++j)
            list.append(qMakePair(mb::text(m_table.groups[x.positions[j]].strings[x.string]), int(x.positions[j])));
        return list;
    }

private:
    struct Index
    {
        const quint16* positions;
        int count;
        int string; // which text of the group is the key
    };
    Index index(Key key) const
    {
        switch (key) {
        case Key::Number:
            return {m_table.byNumber, m_table.byNumberCount, 0};
        case Key::Symbol:
            return {m_table.bySymbol, m_table.bySymbolCount, 2};
        case Key::PlainSymbol:
            break;
        }
        // Stands behind the switch so that each path returns a value. Text 5 is the symbol without
        // underscores, while 0 and 2 are the number and the BNS symbol, as in make.
        return {m_table.byPlainSymbol, m_table.byPlainSymbolCount, 5};
    }
    std::pair<quint32, quint32> run(const mb::Runs& runs, int i) const
    {
        // Run i goes from start[i] up to but not including start[i + 1]. The array therefore has
        // one entry more than there are runs, and equal neighbours mean an empty run.
        return std::make_pair(runs.start[i], runs.start[i + 1]);
    }

    // The members below are made under m_mutex.

    // Every member of distinct operation i set from the stored form, texts included.
    const Symmetry_operator& operation(int i) const
    {
        // Sized once at the first use. The slots own their objects by pointer, so references to
        // one operation stay good while others are made.
        if (m_operations.empty()) m_operations.resize(size_t(mb::operationDataCount()));
        std::unique_ptr<Symmetry_operator>& slot = m_operations[size_t(i)];
        if (slot) return *slot;
        if (!m_blank) m_blank = std::make_unique<Symmetry_operator>();
        slot = std::make_unique<Symmetry_operator>(*m_blank);
        Symmetry_operator& op = *slot;
        const mb::OperationData& d = mb::operationData()[i];
        // These copies take their length from the stored arrays, so each array must have the
        // element type, size and order of the Eigen member it fills; Eigen matrices are stored by
        // columns unless told otherwise.
        std::memcpy(op.rotation.data(), d.rotation, sizeof d.rotation);
        std::memcpy(op.translation.data(), d.translation, sizeof d.translation);
        std::memcpy(op.axis.data(), d.axis, sizeof d.axis);
        std::memcpy(op.locationPoint.data(), d.locationPoint, sizeof d.locationPoint);
        std::memcpy(op.intrinsicTranslation.data(), d.intrinsicTranslation, sizeof d.intrinsicTranslation);
        std::memcpy(op.rotation4.data(), d.rotation4, sizeof d.rotation4);
        std::memcpy(op.translation4.data(), d.translation4, sizeof d.translation4);
        // The member pointers and the stored text numbers run in parallel: entry k of one names
        // the field for entry k of the other.
        for (int k = 0; k < mb::kOperationTextCount; ++k)
            op.*mb::kOperationTexts[k] = mb::operationText(d.texts[k]);
        op.timeReversal = d.timeReversal;
        op.superspace = d.superspace;
        return op;
    }
    const QVector<Symmetry_operator>& operationList(int i) const
    {
        if (m_operationLists.empty()) m_operationLists.resize(size_t(m_table.operationLists.count));
        std::unique_ptr<QVector<Symmetry_operator>>& slot = m_operationLists[size_t(i)];
        if (slot) return *slot;
        const auto r = run(m_table.operationLists, i);
        auto list = std::make_unique<QVector<Symmetry_operator>>();
        list->reserve(int(r.second - r.first));
        for (quint32 j = r.first; j < r.second; ++j)
            list->append(operation(m_table.operationListItems[j]));
        // The slot is filled last, so an exception on the way leaves it null and the next call
        // starts afresh.
        slot = std::move(list);
        return *slot;
    }
    const QVector<MagneticSpaceGroups::WyckoffPosition>& wyckoffList(int i) const
    {
        if (m_wyckoffLists.empty()) m_wyckoffLists.resize(size_t(m_table.wyckoffLists.count));
        std::unique_ptr<QVector<MagneticSpaceGroups::WyckoffPosition>>& slot = m_wyckoffLists[size_t(i)];
        if (slot) return *slot;
        const auto r = run(m_table.wyckoffLists, i);
        auto list = std::make_unique<QVector<MagneticSpaceGroups::WyckoffPosition>>(int(r.second - r.first));
        MagneticSpaceGroups::WyckoffPosition* out = list->data();
        for (quint32 j = r.first; j < r.second; ++j, ++out) {
            const mb::Wyckoff& w = m_table.wyckoffEntries[m_table.wyckoffListItems[j]];
            out->positionCount = w.positionCount;
            out->multiplicity = w.multiplicity;
            out->letter = mb::text(w.letter);
            // As in the text reader, an entry without listed positions keeps empty lists.
            if (w.positionCount > 0) {
                out->offsets = mb::offsets(w.offsets);
                out->positionMatrices = mb::matrices(w.coordinates);
                out->momentMatrices = mb::matrices(w.moments);
            }
        }
        slot = std::move(list);
        return *slot;
    }
    void block(const mb::Block& b, QVector<Symmetry_operator>& ops, Eigen::MatrixXd& lattice,
               QVector<MagneticSpaceGroups::WyckoffPosition>& wyckoff) const
    {
        // Groups that use the same list share its data until one of them changes its copy.
        ops = operationList(b.operations);
        const auto r = run(m_table.latticeLists, b.lattice);
        lattice.resize(Eigen::Index(r.second - r.first), 3);
        // The runs count translations and each one takes four small integers, hence the factor 4.
        const qint8* v = m_table.latticeInts + 4 * r.first;
        for (Eigen::Index j = 0; j < lattice.rows(); ++j, v += 4) {
            const double den = v[3];
            for (int c = 0; c < 3; ++c)
                lattice(j, c) = v[c] / den;
        }
        wyckoff = wyckoffList(b.wyckoff);
    }
    Group make(int i) const
    {
        const mb::Group& r = m_table.groups[i];
        Group g;
        g.type = r.type;
        g.bnsNumberParts[0] = r.bnsNumberParts[0];
        g.bnsNumberParts[1] = r.bnsNumberParts[1];
        for (int c = 0; c < 3; ++c)
            g.ogNumberParts[c] = r.ogNumberParts[c];
        g.bnsNumber = mb::text(r.strings[0]);
        g.unifiedSymbol = mb::text(r.strings[1]);
        g.bnsSymbol = mb::text(r.strings[2]);
        g.ogNumber = mb::text(r.strings[3]);
        g.ogSymbol = mb::text(r.strings[4]);
        // The derived flags must be computed as in readTable, so that a group is the same from
        // either source.
        g.endsWithOnePrime =
            g.bnsSymbol.endsWith(QLatin1String("1'")) && !g.bnsSymbol.endsWith(QLatin1String("_1'"));
        g.blackWhiteLattice = g.bnsSymbol.size() > 1 && g.bnsSymbol[1] == QLatin1Char('_');
        g.system = systemOfPosition(i);
        block(r.bns, g.bnsOperators, g.bnsLatticeTranslations, g.bnsWyckoffPositions);
        if (g.type == 4) {
            const double den = r.transform[12];
            // The same thirteen integers as in the text: nine by columns, three for the origin and
            // the divisor. Entry 5 goes to row 5 % 3 = 2, column 5 / 3 = 1.
            for (int e = 0; e < 9; ++e)
                g.bnsToOgMatrix(e % 3, e / 3) = r.transform[e];
            g.bnsToOgOrigin =
                Eigen::Vector3d(r.transform[9] / den, r.transform[10] / den, r.transform[11] / den);
            block(r.og, g.ogOperators, g.ogLatticeTranslations, g.ogWyckoffPositions);
        }
        return g;
    }

    const mb::Table& m_table;
    std::unique_ptr<std::atomic<const Group*>[]> m_groups;
    // Guards the members declared after it. They are mutable because const calls fill them on
    // demand.
    mutable std::mutex m_mutex;
    mutable std::unique_ptr<Symmetry_operator> m_blank;
    mutable std::vector<std::unique_ptr<Symmetry_operator>> m_operations;
    mutable std::vector<std::unique_ptr<QVector<Symmetry_operator>>> m_operationLists;
    mutable std::vector<std::unique_ptr<QVector<MagneticSpaceGroups::WyckoffPosition>>> m_wyckoffLists;
};

} // namespace

MagneticSpaceGroups::MagneticSpaceGroups()
{
    // The resource stays registered for those who read the text itself.
    registerDataResources();
    attach(std::make_shared<const BuiltInStore>());
}

MagneticSpaceGroups::MagneticSpaceGroups(const QString& fileName)
{
    // Must come before load, since fileName may be the path of a built-in resource.
    registerDataResources();
    load(fileName);
}

void MagneticSpaceGroups::load(const QString& fileName)
{
    auto store = std::make_shared<TextStore>();
    m_loadProblem = readTable(fileName, *store);
    // The new store is attached even when reading failed part of the way: m_loadProblem then tells
    // why, and the groups read so far can be looked up.
    attach(std::move(store));
}

void MagneticSpaceGroups::attach(std::shared_ptr<const Store> store)
{
    const int n = store->count();
    // A lookup gets three things: a function that builds the whole map, one that answers for a
    // single key, and the number of entries. Each function holds its own copy of the shared
    // pointer, so the store lives as long as any lookup does.
    groupsByIndex = LazyMap<int, MagneticSpaceGroup>(
        [store] {
            QMap<int, MagneticSpaceGroup> m;
            for (int i = 0; i < store->count(); ++i)
                m.insert(m.constEnd(), i + 1, store->group(i));
            return m;
        },
        [store](const int& k, MagneticSpaceGroup* out) {
            if (k < 1 || k > store->count()) return false;
            // out may be null when only the presence of the key is asked for, and then the group
            // is not made.
            if (out) *out = store->group(k - 1);
            return true;
        },
        n);
    labelsByIndex = LazyMap<int, QStringList>(
        [store] {
            QMap<int, QStringList> m;
            for (int i = 0; i < store->count(); ++i)
                m.insert(m.constEnd(), i + 1, QStringList{store->number(i), store->symbol(i)});
            return m;
        },
        [store](const int& k, QStringList* out) {
            if (k < 1 || k > store->count()) return false;
            if (out) *out = QStringList{store->number(k - 1), store->symbol(k - 1)};
            return true;
        },
        n);
    // A text key to the BNS symbol of its group.
    const auto symbolMap = [&store](Key key) {
        // The outer lambda refers to the local store and is used only within this function. The
        // two inner ones outlive it, so they capture the pointer by value.
        return LazyMap<QString, QString>(
            [store, key] {
                QMap<QString, QString> m;
                // entries come in ascending key order, which again makes the end of the map the
                // right place to insert.
                for (const auto& e : store->entries(key))
                    m.insert(m.constEnd(), e.first, store->symbol(e.second));
                return m;
            },
            [store, key](const QString& text, QString* out) {
                const int i = store->find(key, text);
                if (i < 0) return false;
                if (out) *out = store->symbol(i);
                return true;
            },
            store->keyCount(key));
    };
    symbolByNumber = symbolMap(Key::Number);
    symbolByPlainSymbol = symbolMap(Key::PlainSymbol);
    groupsByNumber.m_store = store;
    groupsByNumber.m_key = Key::Number;
    groupsBySymbol.m_store = store;
    groupsBySymbol.m_key = Key::Symbol;
}

MagneticSpaceGroups::MagneticSpaceGroup MagneticSpaceGroups::GroupLookup::value(const QString& key) const
{
    // A lookup that has no store yet behaves like an empty one.
    const int i = m_store ? m_store->find(m_key, key) : -1;
    // An unknown key gives a default group; getMSG recognises it by its empty bnsSymbol.
    return i < 0 ? MagneticSpaceGroup() : m_store->group(i);
}

bool MagneticSpaceGroups::GroupLookup::contains(const QString& key) const
{
    return m_store && m_store->find(m_key, key) >= 0;
}

int MagneticSpaceGroups::GroupLookup::size() const
{
    return m_store ? m_store->keyCount(m_key) : 0;
}

QList<QString> MagneticSpaceGroups::GroupLookup::keys() const
{
    QList<QString> list;
    if (!m_store) return list;
    const auto entries = m_store->entries(m_key);
    list.reserve(entries.size());
    for (const auto& e : entries)
        list.append(e.first);
    return list;
}

// -------------------------------------------------------------------------------------------------
// Setting texts

Symmetry_operator MagneticSpaceGroups::conversionStringToOperator(QString text, bool* ok)
{
    // Reads texts such as "(-a+c,b,-a;0,0,0)". Component i fills column i of the matrix, here (-1,
    // 0, 1), (0, 1, 0) and (-1, 0, 0), and the part behind the semicolon is the origin. On any
    // error the identity is returned and ok, if given, is set to false.
    bool good = true;
    text.remove(QLatin1Char(' '));
    bool parentheses = false;
    if (text.startsWith(QLatin1Char('(')) && text.endsWith(QLatin1Char(')')) && text.size() >= 2) {
        text = text.mid(1, text.size() - 2);
        parentheses = true;
    }
    const int commas = text.count(QLatin1Char(','));
    const int semicolons = text.count(QLatin1Char(';'));
    int d = 3;
    bool punctuation = false;
    // Three components and three origin numbers have 2 + 2 commas, the four of a superspace
    // setting 3 + 3.
    if (commas == 4 && semicolons == 1) {
        punctuation = true;
    } else if (commas == 6 && semicolons == 1) {
        punctuation = true;
        d = 4;
    }
    // Made in the right dimension first, because it serves both as the value returned on failure
    // and as the starting point of the result.
    const Symmetry_operator identity =
        d == 4 ? Symmetry_operator(1, Eigen::Matrix4d::Identity(), Eigen::Vector4d::Zero())
               : Symmetry_operator();
    auto fail = [&]() {
        if (ok) *ok = false;
        return identity;
    };

    const QStringList parts = text.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (parts.size() != 2 || !parentheses || !punctuation) return fail();
    const QStringList basis = parts[0].split(QLatin1Char(','), Qt::SkipEmptyParts);
    const QStringList origin = parts[1].split(QLatin1Char(','), Qt::SkipEmptyParts);
    // Empty parts were dropped by the split, so "0,,0" comes out with two numbers and is refused
    // here.
    if (basis.size() != d || origin.size() != d) return fail();

    auto readNumber = [&](const QString& s) -> double {
        bool numberOk = false;
        double v = 0;
        if (s.contains(QLatin1Char('/'))) {
            const int slash = s.indexOf(QLatin1Char('/'));
            bool a = false, b = false;
            const double num = s.left(slash).toDouble(&a);
            const double den = s.mid(slash + 1).toDouble(&b);
            numberOk = a && b;
            v = numberOk ? num / den : 0;
        } else {
            v = s.toDouble(&numberOk);
        }
        // Failure is noted in the shared flag, which the loops below test before they go on.
        if (!numberOk) good = false;
        return v;
    };

    Eigen::MatrixXd P = Eigen::MatrixXd::Zero(d, d);
    int n = 0;
    for (int i = 0; i < d && good; ++i) {
        const QString& comp = basis[i];
        // Terms are searched from n; a component that had d terms before its end leaves n where it
        // stopped, so the next one is searched from there (and then normally has no letter).
        for (int terms = 0; terms < d;) {
            int pos = -1;
            for (int j = n; j < comp.size(); ++j) {
                const QChar c = comp[j];
                if (c == QLatin1Char('a') || c == QLatin1Char('b') || c == QLatin1Char('c') ||
                    c == QLatin1Char('t')) {
                    pos = j;
                    break;
                }
            }
            // Every term needs a basis letter, so a bare number such as "1/2" is an error in the
            // basis part.
            if (pos < 0) {
                good = false;
                break;
            }
            const QChar letter = comp[pos];
            int axis = letter == QLatin1Char('a')   ? 0
                       : letter == QLatin1Char('b') ? 1
                       : letter == QLatin1Char('c') ? 2
                                                    : 3;
            // The letter t belongs to the fourth axis and makes no sense in three dimensions.
            if (axis == 3 && d == 3) {
                good = false;
                break;
            }
            double coefficient = 1;
            if (pos != 0) {
                // The text between the last letter and this one. In "-1/3a+1/3b" it is "-1/3" for
                // a and "+1/3" for b. An empty text between two letters is no number and fails.
                const QString c = comp.mid(n, pos - n);
                if (c == QLatin1String("-"))
                    coefficient = -1;
                else if (c == QLatin1String("+"))
                    coefficient = 1;
                else
                    coefficient = readNumber(c);
                if (!good) break;
            }
            // Added and not assigned, so a letter that occurs twice sums up: "a+a" gives 2.
            P(axis, i) += coefficient;
            n = pos + 1;
            ++terms;
            // The end of the component: the next one is read from its start.
            if (n >= comp.size()) {
                n = 0;
                break;
            }
        }
        if (!good) break;
    }
    Eigen::VectorXd o = Eigen::VectorXd::Zero(d);
    for (int j = 0; j < d && good; ++j)
        o[j] = readNumber(origin[j]);
    if (!good) return fail();

    if (ok) *ok = true;
    Symmetry_operator result = identity;
    if (d == 3) {
        result.rotation = P;
        result.translation = o;
    } else {
        // For a superspace setting the three-dimensional members get the spatial corner, so code
        // that knows only those still finds them filled.
        result.rotation = P.topLeftCorner(3, 3);
        result.translation = o.head(3);
        result.rotation4 = P;
        result.translation4 = o;
    }
    result.timeReversal = 1;
    return result;
}

QString MagneticSpaceGroups::conversionOperatorToString(const Symmetry_operator& op)
{
    const int d = op.superspace ? 4 : 3;
    Eigen::MatrixXd P = op.superspace ? Eigen::MatrixXd(op.rotation4) : Eigen::MatrixXd(op.rotation);
    Eigen::VectorXd origin =
        op.superspace ? Eigen::VectorXd(op.translation4) : Eigen::VectorXd(op.translation);
    // Thirds that were rounded to three digits are made exact again: -0.667 becomes -2/3. Values
    // further than 0.001 from these two fractions stay as they are.
    auto snap = [](double v) {
        const double a = std::fabs(v);
        const double s = v < 0 ? -1.0 : 1.0;
        if (std::fabs(a - 0.333) < 0.001) return s / 3.0;
        if (std::fabs(a - 0.667) < 0.001) return 2.0 * s / 3.0;
        return v;
    };
    for (int r = 0; r < d; ++r)
        for (int c = 0; c < d; ++c)
            P(r, c) = snap(P(r, c));
    const char letters[4] = {'a', 'b', 'c', 't'};
    QString s = QStringLiteral("(");
    // Writes column j as a sum of letters: (-1, 0, 1) gives "-a" and then "+c". A plus sign is
    // needed only once something has been written, as the flag records.
    for (int j = 0; j < d; ++j) {
        bool written = false;
        for (int m = 0; m < d; ++m) {
            const double w = P(m, j);
            if (std::fabs(w) <= 1e-6) continue;
            if (std::fabs(w - 1) < 1e-6) {
                if (written) s += QLatin1Char('+');
                s += QLatin1Char(letters[m]);
            } else if (std::fabs(w + 1) < 1e-6) {
                s += QLatin1Char('-');
                s += QLatin1Char(letters[m]);
            } else {
                s += fractionText(w, written);
                s += QLatin1Char(letters[m]);
            }
            written = true;
        }
        // The last basis component is closed by the semicolon that conversionStringToOperator
        // splits at.
        s += (j + 1 < d) ? QStringLiteral(", ") : QStringLiteral("; ");
    }
    for (int j = 0; j < d; ++j) {
        s += fractionText(snap(origin[j]), false);
        s += (j + 1 < d) ? QStringLiteral(", ") : QStringLiteral(")");
    }
    return s;
}

// -------------------------------------------------------------------------------------------------
// Wyckoff texts

namespace {

const char* fixedColumnText(const Eigen::Vector3d& c, const char* const names[8])
{
    // The order must match the name lists of makeTriples, as the index of the pattern selects the
    // name. A zero column matches none of them, because approxEqual accepts only an exact zero
    // against zero.
    static const Eigen::Vector3d patterns[8] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0},  {0, -1, 0},
                                                {0, 0, 1}, {0, 0, -1}, {1, -1, 0}, {-1, 1, 0}};
    for (int i = 0; i < 8; ++i)
        if (approxEqual(c, patterns[i], 1e-6)) return names[i];
    return nullptr;
}

} // namespace

void MagneticSpaceGroups::WyckoffPosition::makeTriples()
{
    static const char* const coordinateNames[8] = {"x", "-x", "y", "-y", "z", "-z", "x-y", "y-x"};
    static const char* const momentNames[8] = {"u", "-u", "v", "-v", "w", "-w", "u-v", "v-u"};
    const double e = 1e-5;
    // Cleared first, so a second call after the matrices have changed replaces the texts instead
    // of adding to them.
    coordinateTriples.clear();
    momentTriples.clear();
    for (int k = 0; k < positionMatrices.size(); ++k) {
        const Eigen::Matrix3d& M = positionMatrices[k];
        const Eigen::Vector3d o = k < offsets.size() ? offsets[k] : Eigen::Vector3d::Zero();
        QStringList parts;
        for (int l = 0; l < 3; ++l) {
            // The matrices are stored transposed, so column l holds the x, y and z coefficients of
            // coordinate l.
            const Eigen::Vector3d c = M.col(l);
            QString text;
            const bool zero = c.squaredNorm() == 0;
            if (const char* fixed = fixedColumnText(c, coordinateNames)) {
                text = QLatin1String(fixed);
            } else if (zero) {
                // A coordinate with no variable part is the offset itself; in the other cases the
                // offset is appended further down.
                text = fractionText(o[l], false);
            } else if (approxEqual(c, Eigen::Vector3d(2, 0, 0), 1e-6)) {
                text = QStringLiteral("2x");
            } else if (approxEqual(c, Eigen::Vector3d(-2, 0, 0), 1e-6)) {
                text = QStringLiteral("-2x");
            } else {
                // A column with no name of its own is described by its relation to the other
                // columns, with x as a free parameter. With c0 = (1/2, 1/2, 0) and c1 = (1, 1, 0)
                // the first coordinate is written x and the second 2x. The branches for both
                // coordinates must agree on what x stands for.
                const Eigen::Vector3d c0 = M.col(0), c1 = M.col(1), c2 = M.col(2);
                if (l == 0) {
                    if (approxEqual(c0, Eigen::Vector3d(2 * c1), e))
                        text = QStringLiteral("2x");
                    else if (approxEqual(c0, Eigen::Vector3d(-c1), e))
                        text = QStringLiteral("x");
                    else if (approxEqual(Eigen::Vector3d(2 * c0), c1, e))
                        text = QStringLiteral("x");
                    else if (approxEqual(c0, c1, e) && approxEqual(c0, c2, e))
                        text = M(0, 0) > 0 ? QStringLiteral("x") : QStringLiteral("-x");
                } else if (l == 1) {
                    if (approxEqual(c0, Eigen::Vector3d(2 * c1), e))
                        text = QStringLiteral("x");
                    else if (approxEqual(c0, Eigen::Vector3d(-c1), e))
                        text = QStringLiteral("-x");
                    else if (approxEqual(Eigen::Vector3d(2 * c0), c1, e))
                        text = QStringLiteral("2x");
                    else if (approxEqual(c1, c0, e) && approxEqual(c1, c2, e))
                        text = M(0, 1) > 0 ? QStringLiteral("x") : QStringLiteral("-x");
                } else {
                    if (approxEqual(c2, c0, e) && approxEqual(c2, c1, e))
                        text = M(0, 2) > 0 ? QStringLiteral("x") : QStringLiteral("-x");
                }
            }
            if (!zero) text += fractionText(o[l], true);
            parts << text;
        }
        coordinateTriples << parts.join(QStringLiteral(", "));
    }
    for (int k = 0; k < momentMatrices.size(); ++k) {
        const Eigen::Matrix3d& N = momentMatrices[k];
        QStringList parts;
        for (int l = 0; l < 3; ++l) {
            const Eigen::Vector3d d = N.col(l);
            QString text;
            // Moments follow the same scheme with u, v and w but have no offset, since a shift of
            // the position does not change a moment.
            if (const char* fixed = fixedColumnText(d, momentNames)) {
                text = QLatin1String(fixed);
            } else if (d.squaredNorm() == 0) {
                // A zero column is a moment component that symmetry forbids.
                text = QStringLiteral("0");
            } else if (approxEqual(d, Eigen::Vector3d(2, 0, 0), 1e-6)) {
                text = QStringLiteral("2u");
            } else if (approxEqual(d, Eigen::Vector3d(-2, 0, 0), 1e-6)) {
                text = QStringLiteral("-2u");
            } else if (l < 2) {
                const Eigen::Vector3d d0 = N.col(0), d1 = N.col(1);
                if (approxEqual(d0, Eigen::Vector3d(2 * d1), e))
                    text = l == 0 ? QStringLiteral("2u") : QStringLiteral("u");
                else if (approxEqual(d0, Eigen::Vector3d(-d1), e))
                    text = l == 0 ? QStringLiteral("u") : QStringLiteral("-u");
            }
            parts << text;
        }
        momentTriples << QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
}

// -------------------------------------------------------------------------------------------------
// Lookup

QString MagneticSpaceGroups::getMSGfromSGlabel(QString label) const
{
    QString suffix;
    const QString tail = label.right(4);
    const QString head = tail.left(3);
    if (head == QLatin1String("_OC") || head == QLatin1String("_RH")) {
        // Only choice 1 is a setting different from the table's, so "_OC1" and "_RH1" are put back
        // at the end while "_OC2" and "_RH2" are dropped.
        if (label.endsWith(QLatin1Char('1'))) suffix = tail;
        label.chop(4);
    }
    // The table writes the e-glide groups in their older form.
    static const std::pair<const char*, const char*> older[] = {
        {"Aem2", "Abm2"}, {"Aea2", "Aba2"}, {"Cmce", "Cmca"}, {"Cmme", "Cmma"}, {"Ccce", "Ccca"}};
    for (const auto& [now, before] : older)
        if (label == QLatin1String(now)) label = QLatin1String(before);
    // P21/c becomes P2_1/c in this way; a label that is not found is returned as it is, apart from
    // the replacements above.
    const QString found = symbolByPlainSymbol.value(label);
    return (found.isEmpty() ? label : found) + suffix;
}

MagneticSpaceGroups::MagneticSpaceGroup MagneticSpaceGroups::getMSG(int index, const Eigen::Matrix3d& basis,
                                                                    const Eigen::Vector3d& origin)
{
    MagneticSpaceGroup g = groupsByIndex.value(index);
    // The centred copies must exist before the ordering, which looks up every operation of the
    // space group in this list and drops what it does not find.
    createCenteredSets(g, g.bnsSymbol);
    reorderOps(g, spaceGroupSymbols.getSpgByNumber(g.bnsNumberParts[0]), false);
    // A relative comparison with the identity, whose squared norm is 3. The conversion is skipped
    // for an unchanged setting, which saves work and keeps the exact numbers.
    const double diff = (basis - Eigen::Matrix3d::Identity()).squaredNorm();
    if (!(diff <= 1e-12 * std::min(basis.squaredNorm(), 3.0) && origin == Eigen::Vector3d::Zero()))
        convertMSG(g, basis, origin);
    return g;
}

MagneticSpaceGroups::MagneticSpaceGroup
MagneticSpaceGroups::complete(MagneticSpaceGroup g, const QString& label, bool choice, bool centre,
                              const Eigen::Matrix3d& basis, const Eigen::Vector3d& origin)
{
    // choice selects origin choice 1 or rhombohedral axes for the ordering key; centre tells
    // whether centred copies are still to be added.
    const bool nonStandard = nonStandardMonoclinicSymbols().contains(label);
    // The first letter of a non-standard label is the centring of the cell already converted to:
    // I121 is stored as C2 but has to be centred as I.
    if (centre) createCenteredSets(g, nonStandard ? label : g.bnsSymbol);
    reorderOps(g, nonStandard ? label : spaceGroupSymbols.getSpgByNumber(g.bnsNumberParts[0]), choice);
    const double diff = (basis - Eigen::Matrix3d::Identity()).squaredNorm();
    if (!(diff <= 1e-12 * std::min(basis.squaredNorm(), 3.0) && origin == Eigen::Vector3d::Zero()))
        convertMSG(g, basis, origin);
    return g;
}

namespace {

const OriginShift* originShiftOf(int family)
{
    for (const OriginShift& shift : kOriginShifts)
        if (shift.number == family) return &shift;
    return nullptr;
}

bool isRhombohedralNumber(int family)
{
    for (int n : {146, 148, 155, 160, 161, 166, 167})
        if (n == family) return true;
    return false;
}

} // namespace

Eigen::Matrix4d MagneticSpaceGroups::settingOfLabel(const QString& label, int family)
{
    // As getMSG's roads for the label convert the group before its caller's setting.
    if (label.endsWith(QLatin1String("_OC1"))) {
        // The same move as in getMSG, written as a 4x4 matrix: for number 48 the translation
        // column is (-1/4, -1/4, -1/4). A family without an entry gives the identity.
        Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
        if (const OriginShift* shift = originShiftOf(family))
            m.block<3, 1>(0, 3) = -Eigen::Vector3d(shift->s[0], shift->s[1], shift->s[2]);
        return m;
    }
    if (label.endsWith(QLatin1String("_RH1")))
        return Eigen::Matrix4d(augmentedOfSetting(QLatin1String(kRhombohedralSetting)).inverse());
    for (const SettingRow& row : kSettingRows)
        if (label == QLatin1String(row.label)) return settingOfRow(row);
    return Eigen::Matrix4d::Identity();
}

bool MagneticSpaceGroups::namesOtherSetting(const QString& label, int family)
{
    if (label.endsWith(QLatin1String("_OC1"))) return originShiftOf(family) != nullptr;
    if (label.endsWith(QLatin1String("_RH1"))) return isRhombohedralNumber(family);
    return std::any_of(std::begin(kSettingRows), std::end(kSettingRows), [&label](const SettingRow& row) {
        // Rows without a factor only rename a group and do not count as another setting.
        return label == QLatin1String(row.label) && row.factors[0] != 0;
    });
}

QStringList MagneticSpaceGroups::labelsOfOtherSettings(const QString& bnsSymbol, int family)
{
    QStringList labels;
    // For C2 this lists A121, I121, A112, B112 and I112.
    for (const SettingRow& row : kSettingRows)
        if (row.factors[0] != 0 && bnsSymbol == QLatin1String(row.tableSymbol))
            labels << QLatin1String(row.label);
    for (const QString& suffix : {QStringLiteral("_OC1"), QStringLiteral("_RH1")})
        if (namesOtherSetting(bnsSymbol + suffix, family)) labels << bnsSymbol + suffix;
    return labels;
}

MagneticSpaceGroups::MagneticSpaceGroup
MagneticSpaceGroups::getMSG(QString label, const Eigen::Matrix3d& basis, const Eigen::Vector3d& origin)
{
    // A dot occurs in BNS numbers such as 14.75, so such a label is looked up by number.
    if (label.contains(QLatin1Char('.'))) {
        MagneticSpaceGroup g = groupsByNumber.value(label);
        // Returned as it is, so the caller can tell an unknown label by the empty symbol.
        if (g.bnsSymbol.isEmpty()) return g;
        return complete(std::move(g), label, false, true, basis, origin);
    }
    if (label.contains(QLatin1String("_OC1"))) {
        label.chop(4);
        // The table keeps this group under its older symbol.
        if (label == QLatin1String("Ccce")) label = QStringLiteral("Ccca");
        MagneticSpaceGroup g = groupsBySymbol.value(label);
        if (g.bnsSymbol.isEmpty()) return g;
        // Every magnetic group of the 24 space-group types moves to origin choice 1, primed ones too:
        // ordering an unshifted group against the shifted space group would drop most of its
        // operations. The Wyckoff corrections are those of the groups without primes only.
        for (const OriginShift& shift : kOriginShifts) {
            if (g.bnsNumberParts[0] == shift.number) {
                const Eigen::Vector3d s(shift.s[0], shift.s[1], shift.s[2]);
                convertMSG(g, Eigen::Matrix3d::Identity(), -s);
                if (label == QLatin1String(shift.symbol)) correctOriginChoice1(label, g.bnsWyckoffPositions);
                break;
            }
        }
        // The shift is already done here, so complete only centres and orders, against the choice
        // 1 list, before it applies the caller's setting.
        return complete(std::move(g), label, true, !label.startsWith(QLatin1Char('R')), basis, origin);
    }
    if (label.contains(QLatin1String("_RH1"))) {
        label.chop(4);
        MagneticSpaceGroup g = groupsBySymbol.value(label);
        const Eigen::Matrix4d X = augmentedOfSetting(QLatin1String(kRhombohedralSetting));
        const Eigen::Matrix4d Xi = X.inverse();
        convertMSG(g, Xi.topLeftCorner<3, 3>(), Xi.block<3, 1>(0, 3));
        for (WyckoffPosition& w : g.bnsWyckoffPositions)
            w.multiplicity /= 3;
        if (isRhombohedralSymbol(label)) correctRhombohedral(label, g.bnsWyckoffPositions);
        return complete(std::move(g), label, true, !label.startsWith(QLatin1Char('R')), basis, origin);
    }
    // Tried before the plain lookup below, which would not find these labels under their own
    // names.
    for (const SettingRow& row : kSettingRows) {
        if (label == QLatin1String(row.label)) {
            MagneticSpaceGroup g = groupsBySymbol.value(QLatin1String(row.tableSymbol));
            if (row.factors[0] != 0) {
                const Eigen::Matrix4d m = settingOfRow(row);
                convertMSG(g, m.topLeftCorner<3, 3>(), m.block<3, 1>(0, 3));
            }
            return complete(std::move(g), label, false, true, basis, origin);
        }
    }
    return complete(groupsBySymbol.value(label), label, false, true, basis, origin);
}

// -------------------------------------------------------------------------------------------------
// Centring, ordering and conversion

void MagneticSpaceGroups::createCenteredSets(MagneticSpaceGroup& group, const QString& symbol) const
{
    // Taken before anything is appended, so that the loop copies the original operations and not
    // the copies.
    const int n = static_cast<int>(group.bnsOperators.size());
    const auto centring = getCenteringTranslations(symbol.left(1), Eigen::Matrix3d::Identity());
    const int count = static_cast<int>(centring.size());
    // A primitive lattice needs no copies.
    if (count <= 1) return;
    group.bnsOperators.reserve(n * count);
    // Starts at 1 since the operations already present stand for the first entry. The result is
    // one run of n operations for each centring, in unchanged order, and reorderOps relies on that
    // layout.
    for (int i = 1; i < count; ++i) {
        for (int j = 0; j < n; ++j) {
            const Symmetry_operator& op = group.bnsOperators[j];
            Eigen::Vector3d t = op.translation + Eigen::Vector3d(centring[i]);
            for (int c = 0; c < 3; ++c)
                if (t[c] > 0.999999) t[c] -= 1;
            group.bnsOperators.push_back(Symmetry_operator(op.rotation, t, op.timeReversal));
        }
    }
}

Eigen::Matrix<double, 3, 4> MagneticSpaceGroups::getCenteredAtoms(const QString& letter,
                                                                  const Eigen::Vector3d& position, int k)
{
    // Returns the position and three copies moved by k times the centring vectors. Lattices with a
    // single centring fill all three with the same one, and for P the four columns are equal, so
    // callers can treat every lattice alike.
    Eigen::Vector3d c1 = Eigen::Vector3d::Zero(), c2 = c1, c3 = c1;
    if (letter == QLatin1String("A")) {
        c1 = c2 = c3 = Eigen::Vector3d(0, 0.5, 0.5);
    } else if (letter == QLatin1String("B")) {
        c1 = c2 = c3 = Eigen::Vector3d(0.5, 0, 0.5);
    } else if (letter == QLatin1String("C")) {
        c1 = c2 = c3 = Eigen::Vector3d(0.5, 0.5, 0);
    } else if (letter == QLatin1String("I")) {
        c1 = c2 = c3 = Eigen::Vector3d(0.5, 0.5, 0.5);
    } else if (letter == QLatin1String("F")) {
        c1 = Eigen::Vector3d(0.5, 0.5, 0);
        c2 = Eigen::Vector3d(0.5, 0, 0.5);
        c3 = Eigen::Vector3d(0, 0.5, 0.5);
    } else if (letter == QLatin1String("R")) {
        c1 = c3 = Eigen::Vector3d(1.0 / 3, 2.0 / 3, 2.0 / 3);
        c2 = Eigen::Vector3d(2.0 / 3, 1.0 / 3, 1.0 / 3);
    }
    Eigen::Matrix<double, 3, 4> result;
    result.col(0) = position;
    result.col(1) = position + k * c1;
    result.col(2) = position + k * c2;
    result.col(3) = position + k * c3;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 3; ++r) {
            const double x = result(r, c);
            // Small negative rounding errors are left alone: -1e-7 minus its floor would be
            // 0.9999999, far away from the 0 that is meant.
            if (x < -1e-6 || x >= 0.999999) result(r, c) = x - std::floor(x);
        }
    return result;
}

// Puts the operations in the order of the space group's own list and rebuilds each Wyckoff list
// from its first position in that order. Operations that are neither in that list nor an
// anti-translated partner of one that is are dropped.
void MagneticSpaceGroups::reorderOps(MagneticSpaceGroup& group, const QString& label, bool choice)
{
    QString key = label;
    if (spaceGroupSymbols.hasOriginChoice(label))
        key += choice ? QStringLiteral("_OC1") : QStringLiteral("_OC2");
    else if (spaceGroupSymbols.hasAxesChoice(label))
        key += choice ? QStringLiteral("_RH1") : QStringLiteral("_RH2");
    // Fills spaceGroupSymbols.operators for this key. S below is a reference to that shared list,
    // so no other call of getGenerators may come between here and the end of its use.
    spaceGroupSymbols.getGenerators(key);
    const auto& S = spaceGroupSymbols.operators;

    const auto& ops = group.bnsOperators;
    const int n = static_cast<int>(ops.size());
    QVector<int> A, B;
    // Index of the pure anti-translation, the first operation in the second half of the first
    // centring run. With two centrings of n/2 operations each the second half starts at n/4, with
    // the three of R at n/6 and with the four of F at n/8.
    int c = n / 2;
    if (group.blackWhiteLattice) {
        const QChar first = group.bnsSymbol.isEmpty() ? QChar() : group.bnsSymbol[0];
        if (first == QLatin1Char('A') || first == QLatin1Char('B') || first == QLatin1Char('C') ||
            first == QLatin1Char('I'))
            c = n / 4;
        else if (first == QLatin1Char('R'))
            c = n / 6;
        else if (first == QLatin1Char('F'))
            c = n / 8;
    }
    for (const Symmetry_operator& s : S) {
        int L = -1;
        for (int j = 0; j < n; ++j) {
            if (s == ops[j]) {
                L = j;
                break;
            }
        }
        if (L < 0) continue;
        A.append(L);
        // The anti-translated partner of operation L; a list too short to hold one has none.
        if (group.blackWhiteLattice && c < n) {
            const Symmetry_operator& a = ops[c];
            const Symmetry_operator& l = ops[L];
            // The product of operation L with the anti-translation. Only the rotation of L appears
            // because ops[c] is taken to be a pure translation; the result is moved into the cell
            // to be comparable with the stored operations.
            const Symmetry_operator K(l.rotation, inCell(l.rotation * a.translation + l.translation),
                                      a.timeReversal * l.timeReversal);
            for (int j = 0; j < n; ++j)
                if (K == ops[j]) B.append(j);
        }
    }
    decltype(group.bnsOperators) D;
    D.reserve(A.size() + B.size());
    if (!group.blackWhiteLattice || (!group.bnsSymbol.isEmpty() && group.bnsSymbol[0] == QLatin1Char('P'))) {
        for (int i : A)
            D.push_back(ops[i]);
        for (int i : B)
            D.push_back(ops[i]);
    } else {
        // In a centred black-and-white group the two kinds alternate by halves: with 8 in each
        // list the order is A 0-3, B 0-3, A 4-7, B 4-7.
        const int ha = A.size() / 2, hb = B.size() / 2;
        for (int i = 0; i < ha; ++i)
            D.push_back(ops[A[i]]);
        for (int i = 0; i < hb; ++i)
            D.push_back(ops[B[i]]);
        for (int i = ha; i < A.size(); ++i)
            D.push_back(ops[A[i]]);
        for (int i = hb; i < B.size(); ++i)
            D.push_back(ops[B[i]]);
    }
    // Replaced only now, because ops refers to this very list and is read up to here.
    group.bnsOperators = D;

    const QString letter = key.left(1);
    for (WyckoffPosition& w : group.bnsWyckoffPositions) {
        // Without a first position there is nothing to build the others from, so the entry is left
        // alone.
        if (w.offsets.isEmpty() || w.positionMatrices.isEmpty() || w.momentMatrices.isEmpty()) continue;
        const Eigen::Vector3d o0 = w.offsets[0];
        // Turned into the acting form, in which an operation multiplies from the left; the results
        // are transposed back at the end.
        const Eigen::Matrix3d C0 = w.positionMatrices[0].transpose();
        const Eigen::Matrix3d N0 = w.momentMatrices[0].transpose();
        QVector<Eigen::Vector3d> offsets;
        QVector<Eigen::Matrix3d> positions, moments;
        for (const Symmetry_operator& op : D) {
            const Eigen::Vector3d o = inCell(op.rotation * o0 + op.translation);
            const Eigen::Matrix3d C = op.rotation * C0;
            // A moment is an axial vector, so it takes the determinant as a factor and changes
            // sign under time reversal. A mirror at z, diag(1, 1, -1), thus acts as diag(-1, -1,
            // 1): the component along z survives.
            const Eigen::Matrix3d N = op.rotation.determinant() * op.timeReversal * op.rotation * N0;
            const Eigen::Matrix<double, 3, 4> G = getCenteredAtoms(letter, o, -1);
            bool duplicate = false;
            for (int i = 0; i < offsets.size() && !duplicate; ++i) {
                // Equal offsets alone are no duplicate: (x, 0, 0) and (-x, 0, 0) share the offset
                // 0 but are different positions.
                if (!approxEqual(C, positions[i], 1e-6)) continue;
                for (int col = 0; col < 4; ++col)
                    if (approxEqual(Eigen::Vector3d(G.col(col)), offsets[i], 1e-6)) {
                        duplicate = true;
                        break;
                    }
            }
            if (duplicate) continue;
            offsets.append(o);
            positions.append(C);
            moments.append(N);
        }
        w.offsets = offsets;
        w.positionMatrices.clear();
        w.momentMatrices.clear();
        for (const Eigen::Matrix3d& C : positions)
            w.positionMatrices.append(C.transpose());
        for (const Eigen::Matrix3d& N : moments)
            w.momentMatrices.append(N.transpose());
    }
}

// Rewrites the group for the cell whose basis vectors are the columns of P and whose origin is p.
// P must be invertible.
void MagneticSpaceGroups::convertMSG(MagneticSpaceGroup& group, const Eigen::Matrix3d& P,
                                     const Eigen::Vector3d& p) const
{
    const Eigen::Matrix3d Pi = P.inverse();
    const Symmetry_operator T(Pi, -Pi * p, 1);
    for (Symmetry_operator& op : group.bnsOperators)
        op = T * op;
    // The count before any additions: each new translation copies only these, not the copies made
    // for an earlier one.
    const int n0 = static_cast<int>(group.bnsOperators.size());

    // The old lattice translations that are not lattice translations of the new cell. They become
    // centrings there, and operations and positions are repeated for each.
    QVector<Eigen::Vector3d> Z;
    std::vector<Eigen::Vector3d> lattice;
    lattice.reserve(343);
    for (int i = -3; i <= 3; ++i)
        for (int j = -3; j <= 3; ++j)
            for (int k = -3; k <= 3; ++k)
                lattice.emplace_back(i, j, k);
    for (const Eigen::Vector3d& v : lattice) {
        // With P = diag(2, 1, 1) and no shift, v = (1, 0, 0) becomes (1/2, 0, 0). That is no
        // lattice vector of the doubled cell, so the operations have to be doubled.
        const Eigen::Vector3d u = (T * identityWithTranslation(v)).translation;
        bool skip = false;
        for (const Eigen::Vector3d& w : lattice)
            if (approxEqual(u, w, 1e-3)) {
                skip = true;
                break;
            }
        if (skip) continue;
        const Symmetry_operator candidate = identityWithTranslation(u);
        for (const Symmetry_operator& op : group.bnsOperators)
            if (candidate == op) {
                // The translation is among the operations already, for example added for an
                // earlier v.
                skip = true;
                break;
            }
        if (skip) continue;
        Z.append(u);
        for (int k = 0; k < n0; ++k) {
            const Symmetry_operator& op = group.bnsOperators[k];
            // The new operator is complete before push_back can move the list, so op may safely
            // refer into it up to this point.
            group.bnsOperators.push_back(
                Symmetry_operator(op.rotation, inCell(op.translation + u), op.timeReversal));
        }
    }

    for (WyckoffPosition& w : group.bnsWyckoffPositions) {
        // The three lists are walked in parallel, so the shortest sets the limit.
        const int m = std::min({w.offsets.size(), w.positionMatrices.size(), w.momentMatrices.size()});
        for (int i = 0; i < m; ++i) {
            // A position is handled as an operator made of its coordinate matrix and offset, so
            // both change in one product.
            const Symmetry_operator c =
                T * Symmetry_operator(w.positionMatrices[i].transpose(), w.offsets[i], 1);
            // Moments have no place of their own, so the offset is zero and only the rotation of
            // the result is used.
            const Symmetry_operator s =
                T * Symmetry_operator(w.momentMatrices[i].transpose(), Eigen::Vector3d::Zero(), 1);
            w.positionMatrices[i] = c.rotation.transpose();
            w.offsets[i] = c.translation;
            w.momentMatrices[i] = s.rotation.transpose();
        }
        if (!Z.isEmpty()) {
            for (const Eigen::Vector3d& u : Z)
                for (int i = 0; i < m; ++i) {
                    w.positionMatrices.append(w.positionMatrices[i]);
                    w.offsets.append(inCell(w.offsets[i] + u));
                    w.momentMatrices.append(w.momentMatrices[i]);
                }
            // Where the cell has gained centrings the multiplicity is the number of positions now
            // listed; in the other case it stays as it was.
            w.multiplicity = w.offsets.size();
        }
    }

    for (Symmetry_operator& op : group.ogOperators)
        op = T * op;
    for (WyckoffPosition& w : group.ogWyckoffPositions) {
        const int m = std::min({w.offsets.size(), w.positionMatrices.size(), w.momentMatrices.size()});
        for (int i = 0; i < m; ++i) {
            const Eigen::Matrix3d C = P * w.positionMatrices[i].transpose() * Pi;
            const Eigen::Matrix3d N = P * w.momentMatrices[i].transpose() * Pi;
            // C x + (P o + p - C p) is what remains when the operation (M, o) is put between the
            // change (P, p) and its inverse. The offset does not need the old matrix, which is
            // replaced on the next line.
            w.offsets[i] = P * w.offsets[i] + p - C * p;
            w.positionMatrices[i] = C.transpose();
            w.momentMatrices[i] = N.transpose();
        }
    }

    if (group.system.contains(QLatin1String("monoclinic"))) {
        // The unique axis of the table is b, and the direction of the new second axis, in the old
        // ones, tells the new name. For the label P112 it is c, so the system becomes
        // monoclinic_c. Dividing by the length makes a doubled axis count the same.
        const Eigen::Vector3d b = P.col(1) / P.col(1).norm();
        auto along = [&](const Eigen::Vector3d& axis) {
            // Either sense of the axis will do.
            return approxEqual(b, axis, 1e-6) || approxEqual(b, Eigen::Vector3d(-axis), 1e-6);
        };
        if (along(Eigen::Vector3d(0, 1, 0)))
            group.system = QStringLiteral("monoclinic_b");
        else if (along(Eigen::Vector3d(1, 0, 0)))
            group.system = QStringLiteral("monoclinic_a");
        else if (along(Eigen::Vector3d(0, 0, 1)))
            group.system = QStringLiteral("monoclinic_c");
        else
            group.system = QStringLiteral("triclinic");
    }
}

// -------------------------------------------------------------------------------------------------
// Matching

QVector<int> MagneticSpaceGroups::findMatchingGroups(std::vector<Symmetry_operator> ops,
                                                     const Eigen::Vector3d&, const Eigen::Matrix3d& basis,
                                                     const Eigen::Vector3d& origin)
{
    QVector<int> result;
    const int P = static_cast<int>(ops.size());
    // Only for the unchanged setting can the table entry be compared directly; the origin has to
    // be exactly zero.
    const bool standard = basis.isIdentity(1e-12) && origin.isZero(0);
    for (int n = 1; n <= kGroupCount; ++n) {
        // In the standard setting the record holds its table entry's operations (up to its centrings) and has
        // that entry's size times its centrings: an entry that cannot fit is not built.
        if (standard) {
            const MagneticSpaceGroup raw = groupsByIndex.value(n);
            const auto centring = getCenteringTranslations(raw.bnsSymbol.left(1), Eigen::Matrix3d::Identity());
            // A grey group's record keeps its operations without time reversal only.
            const auto kept = [&raw](const Symmetry_operator& r) { return raw.type != 2 || r.timeReversal > 0; };
            const int Q = static_cast<int>(std::count_if(raw.bnsOperators.begin(), raw.bnsOperators.end(), kept)) *
                          std::max(1, static_cast<int>(centring.size()));
            // The record may have as many operations as the group or twice as many: 16 fit groups
            // of 16 and of 8.
            if (!(P == Q || P / 2 == Q)) continue;
            const bool possible = std::all_of(raw.bnsOperators.begin(), raw.bnsOperators.end(), [&](const Symmetry_operator& r) {
                return !kept(r) || std::any_of(ops.begin(), ops.end(), [&](const Symmetry_operator& h) {
                    if (h.timeReversal != r.timeReversal || (h.rotation - r.rotation).cwiseAbs().maxCoeff() > 1e-9)
                        return false;
                    // Runs at least once, so a list without centrings is still compared with the
                    // plain translation.
                    for (std::size_t c = 0; c < std::max<std::size_t>(1, centring.size()); ++c) {
                        Eigen::Vector3d d = h.translation - r.translation;
                        if (c < centring.size()) d -= Eigen::Vector3d(centring[c]);
                        // Translations are compared modulo the lattice: 3/4 and -1/4 differ by 1,
                        // which rounds away to 0.
                        if ((d - d.array().round().matrix()).cwiseAbs().maxCoeff() < 1e-6) return true;
                    }
                    return false;
                });
            });
            if (!possible) continue;
        }
        // The full test works on the finished group in the caller's setting. Its size is checked
        // again, since ordering may have dropped operations and the conversion may have added
        // some.
        const MagneticSpaceGroup g = getMSG(n, basis, origin);
        const int Q = static_cast<int>(g.bnsOperators.size());
        if (Q == 0 || !(P == Q || P / 2 == Q)) continue;
        bool all = true;
        // Every operation of the group must be found in the record. The reverse is not asked, so a
        // record twice as large may hold operations the group lacks.
        for (const Symmetry_operator& gj : g.bnsOperators) {
            bool found = false;
            for (const Symmetry_operator& h : ops)
                if (gj == h && gj.timeReversal == h.timeReversal) {
                    found = true;
                    break;
                }
            if (!found) {
                all = false;
                break;
            }
        }
        // The result counts from 0, although the table positions tried here count from 1.
        if (all) result.append(n - 1);
    }
    return result;
}
