// The CIF 1.1 token rules and block gathering, as a table of inputs.

#include <gtest/gtest.h>

#include "formats/cif_tokenizer.h"

namespace {

struct TokenCase
{
    const char* name;
    QByteArray input;
    QStringList expected; // kind letter + text: D data, L loop, T tag, V value, Q quoted value, F text field
    int errorLine;        // 0: accepted
};

QString describe(const cif::Token& t)
{
    switch (t.kind) {
    case cif::Token::Data:
        return QStringLiteral("D") + t.text;
    case cif::Token::Loop:
        return QStringLiteral("L");
    case cif::Token::Save:
        return QStringLiteral("S") + t.text;
    case cif::Token::Global:
        return QStringLiteral("G");
    case cif::Token::Stop:
        return QStringLiteral("X");
    case cif::Token::Tag:
        return QStringLiteral("T") + t.text;
    case cif::Token::Value:
        return (t.textField ? QStringLiteral("F")
                : t.quoted  ? QStringLiteral("Q")
                            : QStringLiteral("V")) +
               t.text;
    }
    return QString();
}

TEST(CifTokenizer, TableOfInputs)
{
    const std::vector<TokenCase> cases = {
        {"plain item", "data_a\n_cell_length_a 5.43(2)\n", {"Da", "T_cell_length_a", "V5.43(2)"}, 0},
        {"single quotes with blank", "_x 'P 21/c'", {"T_x", "QP 21/c"}, 0},
        {"double quotes", "_x \"F d -3 m:2\"", {"T_x", "QF d -3 m:2"}, 0},
        {"quote inside word", "_x 'O'Brien'", {"T_x", "QO'Brien"}, 0},
        {"quoted ? is text", "_x '?' _y ?", {"T_x", "Q?", "T_y", "V?"}, 0},
        {"text field", "_x\n;first line\nsecond\n;\n_y 1", {"T_x", "Ffirst line\nsecond", "T_y", "V1"}, 0},
        {"semicolon inside line is plain", "_x a;b", {"T_x", "Va;b"}, 0},
        {"comment and hash in word", "# head\n_x a#b # tail\n", {"T_x", "Va#b"}, 0},
        {"end-of-block comment", "_x 1\n#End of data_demo\n", {"T_x", "V1"}, 0},
        {"reserved words any case",
         "DATA_Blk LOOP_ _a 1 Save_f save_",
         {"DBlk", "L", "T_a", "V1", "Sf", "S"},
         0},
        {"CRLF and CR", "_a 1\r\n_b 2\r_c 3", {"T_a", "V1", "T_b", "V2", "T_c", "V3"}, 0},
        {"tabs", "_a\t1\t_b\t2", {"T_a", "V1", "T_b", "V2"}, 0},
        {"Latin-1 bytes", QByteArray("_a caf\xe9"), {"T_a", QStringLiteral("Vcaf\u00e9")}, 0},
        {"UTF-8 bytes", QByteArray("_a caf\xc3\xa9"), {"T_a", QStringLiteral("Vcaf\u00e9")}, 0},
        {"bracketed list", "_k [0 0 1/2] _b 1", {"T_k", "V[0 0 1/2]", "T_b", "V1"}, 0},
        {"unclosed list", "_k [0 0\n", {}, 1},
        {"unterminated quote", "_a 1\n_b 'open\n", {}, 2},
        {"unterminated text field", "_a 1\n_b\n;never closed\n", {}, 3},
    };
    for (const TokenCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<cif::Token> tokens;
        QString why;
        const bool ok = cif::tokenize(cif::decode(c.input), tokens, &why);
        if (c.errorLine) {
            EXPECT_FALSE(ok);
            EXPECT_TRUE(why.startsWith(QStringLiteral("line %1:").arg(c.errorLine))) << why.toStdString();
            continue;
        }
        ASSERT_TRUE(ok) << why.toStdString();
        QStringList got;
        for (const cif::Token& t : tokens)
            got << describe(t);
        EXPECT_EQ(got, c.expected) << got.join(QLatin1Char('|')).toStdString();
    }
}

TEST(CifTokenizer, LineNumbersFollowTextFieldsAndCrLf)
{
    std::vector<cif::Token> tokens;
    QString why;
    ASSERT_TRUE(cif::tokenize(cif::decode("_a\r\n;x\r\ny\r\n;\r\n_b 2\r\n"), tokens, &why));
    ASSERT_EQ(tokens.size(), 4u);
    EXPECT_EQ(tokens[1].line, 2);
    EXPECT_EQ(tokens[2].line, 5);
}

struct ParseCase
{
    const char* name;
    QByteArray input;
    int errorLine; // 0: accepted
};

TEST(CifParse, RefusedStructures)
{
    const std::vector<ParseCase> cases = {
        {"item before data_", "_a 1\ndata_x\n", 1},
        {"tag without value", "data_x\n_a\n_b 1\n", 2},
        {"value without tag", "data_x\n_a 1 2\n", 2},
        {"short loop", "data_x\nloop_\n_a\n_b\n1 2 3\n", 2},
        {"loop without tags", "data_x\nloop_\n1 2\n", 2},
        {"tag twice", "data_x\n_a 1\n_a 2\n", 3},
        {"global_", "data_x\nglobal_\n", 2},
        {"accepted", "data_x\nloop_\n_a\n_b\n1 2\n3 4\n_c ?\n", 0},
        {"loop tag as item", "data_x\nloop_\n_a\n_b\n1 2\n_cell.b 3\n_B 1\n", 7},
        {"tag twice in a loop", "data_x\nloop_\n_a\n_A\n1 2\n", 4},
        {"tag again in the next block", "data_x\n_a 1\ndata_y\n_a 2\n_a 3\n", 5},
        {"save frame tags apart", "data_x\n_a 1\nsave_f\n_a 2\nloop_\n_a\n1\nsave_\n_b 2\n", 0},
        {"unclosed quote after a good loop", "data_x\nloop_\n_a\n1\n_b 'open\n", 5},
        {"text field in a loop", "data_x\nloop_\n_a\n_b\n;\nline 1\nline 2\n;\n2\n_c 1 2\n", 10},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        cif::Document doc;
        QString why;
        const bool ok = cif::parse(c.input, doc, &why);
        if (!c.errorLine) {
            EXPECT_TRUE(ok) << why.toStdString();
            continue;
        }
        EXPECT_FALSE(ok);
        EXPECT_TRUE(why.startsWith(QStringLiteral("line %1:").arg(c.errorLine))) << why.toStdString();
    }
}

// A block of many items and a long loop read value by value into rows, in order.
TEST(CifParse, ManyItemsAndALongLoop)
{
    QByteArray text = "data_big\n";
    for (int i = 0; i < 20000; ++i)
        text += "_item_" + QByteArray::number(i) + " " + QByteArray::number(i) + "\n";
    text += "loop_\n_x\n_y\n_z\n";
    for (int i = 0; i < 30000; ++i)
        text += QByteArray::number(i) + " 'q " + QByteArray::number(i) + "' .\n";
    cif::Document doc;
    QString why;
    ASSERT_TRUE(cif::parse(text, doc, &why)) << why.toStdString();
    ASSERT_EQ(doc.blocks.size(), 1u);
    const cif::Block& b = doc.blocks.front();
    ASSERT_EQ(b.items.size(), 20000u);
    EXPECT_EQ(b.items[12345].text, QStringLiteral("12345"));
    EXPECT_EQ(b.items[12345].line, 12347);
    ASSERT_EQ(b.loops.size(), 1u);
    const cif::Loop& l = b.loops.front();
    ASSERT_EQ(l.rows.size(), 30000u);
    EXPECT_EQ(l.rows[29999][0].text, QStringLiteral("29999"));
    EXPECT_EQ(l.rows[29999][1].text, QStringLiteral("q 29999"));
    EXPECT_TRUE(l.rows[29999][1].quoted);
    EXPECT_TRUE(l.rows[29999][2].isInapplicable());
    EXPECT_EQ(l.rows[0][0].line, 20006);
}

// Values point into the document's own text: a document moved or copied elsewhere keeps them, whatever
// becomes of the bytes it was read from, and each value gives its characters as written.
TEST(CifParse, ValuesStayWithTheDocument)
{
    cif::Document moved, copied;
    {
        QByteArray bytes("data_x\r\n_a 'it''s'\r\n_b\n;\n;\nloop_ _l _m\n  Fe1  [0 0 1/2]\n");
        bytes += "O2 ?\n";
        cif::Document doc;
        QString why;
        ASSERT_TRUE(cif::parse(bytes, doc, &why)) << why.toStdString();
        bytes.fill('#');
        copied = doc;
        moved = std::move(doc);
    }
    for (const cif::Document* d : {&moved, &copied}) {
        ASSERT_EQ(d->blocks.size(), 1u);
        const cif::Block& b = d->blocks.front();
        ASSERT_EQ(b.items.size(), 2u);
        EXPECT_EQ(b.items[0].text.toString(), QStringLiteral("it''s"));
        EXPECT_EQ(b.items[0].line, 2);
        EXPECT_TRUE(b.items[1].text.isEmpty());
        EXPECT_TRUE(b.items[1].quoted);
        ASSERT_EQ(b.loops.size(), 1u);
        const cif::Loop& l = b.loops.front();
        ASSERT_EQ(l.rows.size(), 2u);
        EXPECT_EQ(l.rows[0][0].text, QStringLiteral("Fe1"));
        EXPECT_EQ(QString(l.rows[0][1].text), QStringLiteral("[0 0 1/2]"));
        EXPECT_TRUE(l.rows[1][1].isUnknown());
        EXPECT_EQ(l.rows[1][1].line, 8);
    }
}

TEST(CifParse, ItemsAndLoopsByNormalisedTag)
{
    cif::Document doc;
    QString why;
    ASSERT_TRUE(
        cif::parse("data_one\n_cell.length_a 4\nloop_\n_atom_site_label\n_atom_site_fract_x\nFe1 0.1\nO1 .\n"
                   "data_two\n_cell_length_a 5\n",
                   doc, &why))
        << why.toStdString();
    ASSERT_EQ(doc.blocks.size(), 2u);
    const cif::Block& b = doc.blocks[0];
    ASSERT_NE(b.item(QStringLiteral("_cell_length_a")), nullptr);
    EXPECT_EQ(b.item(QStringLiteral("_CELL_LENGTH_A"))->text, QStringLiteral("4"));
    const cif::Loop* l = b.findLoop(QStringLiteral("_atom_site.fract_x"));
    ASSERT_NE(l, nullptr);
    ASSERT_EQ(l->rows.size(), 2u);
    EXPECT_TRUE(l->rows[1][1].isInapplicable());
    EXPECT_EQ(doc.blocks[1].item(QStringLiteral("_cell_length_a"))->text, QStringLiteral("5"));
    EXPECT_EQ(cif::normalTag(QStringLiteral("_space_group.magn_number_BNS")),
              cif::normalTag(QStringLiteral("_space_group_magn.number_BNS")));
}

} // namespace
