#!/usr/bin/python3
"""Turns resources/magnetic_data.txt into C++ arrays compiled into the tables layer
(core/tables/magneticspacegroups_builtin.h describes them), so that the built-in table is loaded
without parsing text. Run by CMake at build time; the text table stays the source.

Every list that recurs (operations, operation lists, lattices, offsets, matrices, Wyckoff entries
and whole Wyckoff lists) is written once and referred to by index. The texts become static Qt string
data. A table the text reader would refuse stops the build.

Also writes the table's point matrices and distinct operations for make_magnetic_operations, which
turns them into finished operations.

Usage: make_magnetic_builtin.py magnetic_data.txt output.cpp operations.txt
"""
import sys

GROUP_COUNT = 1651
NONE = 0xFFFF


class Fail(Exception):
    pass


def need(cond, what):
    if not cond:
        raise Fail(what)


class Pool:
    """Distinct tuples in order of first appearance."""

    def __init__(self):
        self.index = {}
        self.items = []

    def get(self, key):
        key = tuple(key)
        i = self.index.get(key)
        if i is None:
            i = len(self.items)
            self.index[key] = i
            self.items.append(key)
        return i


def to_int(token):
    # Same rule as the reader: a token that is not a whole decimal integer counts as 0.
    t = token.strip()
    s = t[1:] if t[:1] in "+-" else t
    if not s or not s.isdigit():
        return 0
    v = int(t)
    return v if -2147483648 <= v <= 2147483647 else 0


def column_int(line, first, width):
    return to_int(line[first : first + width])


class Reader:
    def __init__(self, text):
        self.lines = text.split("\n")
        if self.lines and self.lines[-1] == "":
            self.lines.pop()
        self.pos = 0

    def line(self):
        need(self.pos < len(self.lines), "table ends early")
        s = self.lines[self.pos].rstrip("\r")
        self.pos += 1
        need("\0" not in s, "NUL byte at line %d" % self.pos)
        return s

    def ints(self, n):
        tokens = self.line().split()
        need(len(tokens) >= n, "line %d: %d numbers expected" % (self.pos, n))
        return tokens, [to_int(t) for t in tokens]


def unquote(token):
    return token[1:-1] if len(token) >= 2 else ""


def fits8(v):
    return -128 <= v <= 127


class Builder:
    def __init__(self):
        self.operations = Pool()
        self.operation_lists = Pool()
        self.lattices = Pool()
        self.offsets = Pool()
        self.matrices = Pool()
        self.wyckoff = Pool()
        self.wyckoff_lists = Pool()
        self.strings = Pool()

    def text(self, s):
        return self.strings.get((s,))

    def block(self, r, hexagonal, point_count):
        _, v = r.ints(1)
        n = v[0]
        need(n >= 0, "negative operation count")
        ops = []
        for first in range(0, n, 4):
            on_line = min(4, n - first)
            _, v = r.ints(6 * on_line)
            for k in range(on_line):
                index, n1, n2, n3, den, tr = v[6 * k : 6 * k + 6]
                need(1 <= index <= point_count, "operation index out of range")
                need(den != 0, "zero denominator of an operation")
                need(tr in (1, -1), "time reversal not +1 or -1")
                need(all(fits8(x) for x in (n1, n2, n3, den)), "translation too large for the arrays")
                ops.append(self.operations.get((hexagonal, index, n1, n2, n3, den, tr)))
        _, v = r.ints(1)
        m = v[0]
        need(m >= 0, "negative lattice count")
        _, v = r.ints(4 * m)
        lattice = v[: 4 * m]
        for j in range(m):
            need(lattice[4 * j + 3] != 0, "zero denominator of a lattice translation")
        need(all(fits8(x) for x in lattice), "lattice translation too large for the arrays")
        _, v = r.ints(1)
        w = v[0]
        need(w >= 0, "negative Wyckoff count")
        entries = []
        for _ in range(w):
            header = r.line()
            need(len(header) >= 9, "short Wyckoff line")
            p = column_int(header, 0, 2)
            need(0 <= p <= 255, "Wyckoff position count out of range")
            multiplicity = column_int(header, 3, 3)
            need(0 <= multiplicity < NONE, "multiplicity out of range")
            letter = header[8]
            need(ord(letter) < 128 and letter not in "\0\n", "letter not ASCII")
            # The 27th letter is written "alpha": it is the Greek letter, not a second "a".
            if header[8:13] == "alpha":
                letter = "\u03b1"
            offsets, coordinates, moments = [], [], []
            for _ in range(p):
                _, v = r.ints(22)
                need(v[3] != 0, "zero denominator of a Wyckoff offset")
                need(all(fits8(x) for x in v[:22]), "Wyckoff number too large for the arrays")
                offsets += v[0:4]
                coordinates += v[4:13]
                moments += v[13:22]
            if p:
                ids = (self.offsets.get(offsets), self.matrices.get(coordinates), self.matrices.get(moments))
            else:
                ids = (NONE, NONE, NONE)
            entries.append(self.wyckoff.get((p, multiplicity, self.text(letter)) + ids))
        return (self.operation_lists.get(ops), self.lattices.get(lattice), self.wyckoff_lists.get(entries))

    def read(self, text):
        r = Reader(text)
        points = []
        for _ in range(72):
            _, v = r.ints(12)
            points.append(v[3:12])
        groups = []
        for _ in range(GROUP_COUNT):
            tokens, v = r.ints(10)
            bns_number, unified, bns_symbol = (unquote(t) for t in tokens[2:5])
            og_number, og_symbol = unquote(tokens[8]), unquote(tokens[9])
            _, t = r.ints(1)
            kind = t[0]
            need(-128 <= kind <= 127, "type out of range")
            transform = [0] * 13
            if kind == 4:
                _, transform = r.ints(13)
                transform = transform[:13]
                need(transform[12] != 0, "zero denominator of the setting")
                need(all(fits8(x) for x in transform), "setting too large for the arrays")
            need(all(-32768 <= x <= 32767 for x in (v[0], v[1], v[5], v[6], v[7])), "number out of range")
            sg = v[0]
            hexagonal = 1 if 143 <= sg <= 194 else 0
            count = 24 if hexagonal else 48
            bns = self.block(r, hexagonal, count)
            og = self.block(r, hexagonal, count) if kind == 4 else (NONE, NONE, NONE)
            names = [bns_number, unified, bns_symbol, og_number, og_symbol, bns_symbol.replace("_", "")]
            for s in names:
                need(all(ord(c) < 128 for c in s), "text not ASCII")
            groups.append(((v[0], v[1]), (v[5], v[6], v[7]), kind, transform, bns, og, [self.text(s) for s in names]))
        for p in self.__dict__.values():
            need(len(p.items) < NONE, "too many distinct lists for 16-bit indices")
        return points, groups


def c_list(values, per_line=24):
    values = list(values)
    lines = []
    for i in range(0, len(values), per_line):
        lines.append("    " + ", ".join(str(x) for x in values[i : i + per_line]) + ",")
    return "\n".join(lines) if lines else "    0,"


def runs(name, pool, width):
    start, pos = [], 0
    for item in pool.items:
        start.append(pos)
        pos += len(item) // width
    start.append(pos)
    return "const quint32 k%sStart[] = {\n%s\n};\n" % (name, c_list(start))


def by_key(groups, key):
    last = {}
    for i, g in enumerate(groups):
        last[key(g)] = i
    return [last[k] for k in sorted(last)]


def write(out, groups, b):
    texts = [s for (s,) in b.strings.items]
    o = []
    o.append("// Generated by generators/data/make_magnetic_builtin.py from resources/magnetic_data.txt. Do not edit.")
    o.append('#include "tables/magneticspacegroups_builtin.h"\n')
    o.append("#include <QArrayData>\n#include <cstddef>\n")
    o.append("namespace magneticbuiltin {\nnamespace {\n")
    o.append(runs("OperationLists", b.operation_lists, 1))
    o.append("const quint16 kOperationListItems[] = {\n%s\n};\n" % c_list(x for l in b.operation_lists.items for x in l))
    o.append(runs("LatticeLists", b.lattices, 4))
    o.append("const qint8 kLatticeInts[] = {\n%s\n};\n" % c_list(x for l in b.lattices.items for x in l))
    o.append("const Wyckoff kWyckoffEntries[] = {\n%s\n};\n"
             % "\n".join("    {%d, %d, %d, %d, %d, %d}," % e for e in b.wyckoff.items))
    o.append(runs("WyckoffLists", b.wyckoff_lists, 1))
    o.append("const quint16 kWyckoffListItems[] = {\n%s\n};\n" % c_list(x for l in b.wyckoff_lists.items for x in l))
    rows = []
    for bns_parts, og_parts, kind, transform, bns, og, names in groups:
        rows.append("    {{%d, %d}, {%d, %d, %d}, %d, {%s}, {%d, %d, %d}, {%d, %d, %d}, {%s}},"
                    % (bns_parts + og_parts + (kind, ", ".join(map(str, transform))) + bns + og
                       + (", ".join(map(str, names)),)))
    o.append("const Group kGroups[] = {\n%s\n};\n" % "\n".join(rows))
    keys = {
        "ByNumber": by_key(groups, lambda g: texts[g[6][0]]),
        "BySymbol": by_key(groups, lambda g: texts[g[6][2]]),
        "ByPlainSymbol": by_key(groups, lambda g: texts[g[6][5]]),
    }
    for name, order in keys.items():
        o.append("const quint16 k%s[] = {\n%s\n};\n" % (name, c_list(order)))

    # Static string data: the headers, then all characters (each text followed by a 0).
    o.append("struct Texts\n{\n    QArrayData headers[%d];\n    char16_t characters[%d];\n};\n"
             % (len(texts), sum(len(s) + 1 for s in texts) + 1))
    headers, pos = [], 0
    for i, s in enumerate(texts):
        headers.append("        Q_STATIC_STRING_DATA_HEADER_INITIALIZER_WITH_OFFSET(%d, offsetof(Texts, characters) - "
                       "%d * sizeof(QArrayData) + %d),"
                       % (len(s), i, 2 * pos))
        pos += len(s) + 1
    # One literal per text: a digit right after "\0" would otherwise extend the escape.
    # Characters outside ASCII as universal character names, whatever the source encoding.
    def escaped(s):
        s = s.replace("\\", "\\\\").replace('"', '\\"')
        return "".join(c if ord(c) < 128 else "\\u%04x" % ord(c) for c in s)
    literal = "\n".join('    u"%s\\0"' % escaped(s) for s in texts)
    o.append("const Texts kTexts = {\n    {\n%s\n    },\n%s};\n" % ("\n".join(headers), literal))
    # Static array data of the offset lists, then of the matrix lists: the headers, then the values
    # (offsets as n / den, matrices column by column as Eigen stores them).
    lists = []
    for item in b.offsets.items:
        values = []
        for j in range(0, len(item), 4):
            den = item[j + 3]
            values += [item[j] / den, item[j + 1] / den, item[j + 2] / den]
        lists.append((len(item) // 4, values))
    for item in b.matrices.items:
        values = []
        for j in range(0, len(item), 9):
            values += [float(item[j + 3 * r + c]) for c in range(3) for r in range(3)]
        lists.append((len(item) // 9, values))
    o.append("struct Arrays\n{\n    QArrayData headers[%d];\n    double values[%d];\n};\n"
             % (len(lists), sum(len(v) for _, v in lists)))
    headers, pos, values = [], 0, []
    for i, (n, v) in enumerate(lists):
        # alloc = size: a static QVector with no capacity would detach to an empty one.
        headers.append("        {Q_REFCOUNT_INITIALIZE_STATIC, %d, %d, 0, offsetof(Arrays, values) - "
                       "%d * sizeof(QArrayData) + %d}," % (n, n, i, 8 * pos))
        pos += len(v)
        values += v
    o.append("const Arrays kArrays = {\n    {\n%s\n    },\n    {\n%s\n    }};\n"
             % ("\n".join(headers), c_list((float.hex(x) if x not in (0.0, 1.0, -1.0) else "%.1f" % x
                                             for x in values), 12)))
    o.append("static_assert(alignof(Eigen::Vector3d) <= alignof(double) && "
             "alignof(Eigen::Matrix3d) <= alignof(double), \"static arrays hold doubles\");\n")
    o.append("template <typename T> QVector<T> arrayAt(int i)\n{\n"
             "    return QVector<T>(QArrayDataPointerRef<T>{\n"
             "        static_cast<QTypedArrayData<T>*>(const_cast<QArrayData*>(&kArrays.headers[i]))});\n}\n")
    o.append("} // namespace\n")
    o.append("QVector<Eigen::Vector3d> offsets(int i)\n{\n    return arrayAt<Eigen::Vector3d>(i);\n}\n")
    o.append("QVector<Eigen::Matrix3d> matrices(int i)\n{\n    return arrayAt<Eigen::Matrix3d>(i + %d);\n}\n"
             % len(b.offsets.items))
    o.append("const Table& table()\n{\n    static const Table t = {\n"
             "        {kOperationListsStart, %d}, kOperationListItems,\n"
             "        {kLatticeListsStart, %d}, kLatticeInts,\n"
             "        kWyckoffEntries, int(sizeof kWyckoffEntries / sizeof kWyckoffEntries[0]),\n"
             "        {kWyckoffListsStart, %d}, kWyckoffListItems,\n"
             "        kGroups, %d,\n"
             "        kByNumber, %d, kBySymbol, %d, kByPlainSymbol, %d};\n"
             "    return t;\n}\n"
             % (len(b.operation_lists.items), len(b.lattices.items),
                len(b.wyckoff_lists.items), len(groups), len(keys["ByNumber"]), len(keys["BySymbol"]),
                len(keys["ByPlainSymbol"])))
    o.append("QString text(int i)\n{\n"
             "    QStringDataPtr p{static_cast<QStringData*>(const_cast<QArrayData*>(&kTexts.headers[i]))};\n"
             "    return QString(p);\n}\n")
    o.append("} // namespace magneticbuiltin")
    text = "\n".join(o) + "\n"
    with open(out, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    with open(sys.argv[1], encoding="latin-1", newline="") as f:
        text = f.read()
    b = Builder()
    try:
        points, groups = b.read(text)
    except Fail as e:
        sys.exit("%s: %s" % (sys.argv[1], e))
    write(sys.argv[2], groups, b)
    with open(sys.argv[3], "w", encoding="ascii", newline="\n") as f:
        for p in points:
            f.write(" ".join(map(str, p)) + "\n")
        for op in b.operations.items:
            f.write(" ".join(map(str, op)) + "\n")
    print("magnetic table: %d operations, %d operation lists, %d offset lists, %d matrix lists, "
          "%d Wyckoff entries in %d lists, %d texts"
          % (len(b.operations.items), len(b.operation_lists.items), len(b.offsets.items), len(b.matrices.items),
             len(b.wyckoff.items), len(b.wyckoff_lists.items), len(b.strings.items)))


if __name__ == "__main__":
    main()
