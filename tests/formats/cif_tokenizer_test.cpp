// The CIF 1.1 token rules and block gathering, as a table of inputs.

#include <gtest/gtest.h>

#include "formats/cif_tokenizer.h"

namespace {

// One row of the table below. The strings in expected are in the form describe gives, and
// errorLine is the 1-based line the refusal must name. A refused row leaves expected empty, since
// its tokens are not compared.
struct TokenCase
{
    const char* name;
    QByteArray input;
    QStringList expected; // kind letter + text: D data, L loop, T tag, V value, Q quoted value, F text field
    int errorLine;        // 0: accepted
};

// Folds kind, quoting and text into one string, so that a whole token list is compared at once and
// a mismatch prints readably. Loop, Global and Stop give their letter alone: a stray text on them
// would go unnoticed here.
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
        // The text field is asked about before the quotes, so a token with both flags set is told
        // as F and not as Q.
        return (t.textField ? QStringLiteral("F")
                : t.quoted  ? QStringLiteral("Q")
                            : QStringLiteral("V")) +
               t.text;
    }
    // Reached only by a kind that has no case above; the empty string then matches no expected
    // entry, as those all begin with a letter.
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
        // Declared inside the loop so that each row starts with no tokens and no message from the
        // row before.
        std::vector<cif::Token> tokens;
        QString why;
        const bool ok = cif::tokenize(cif::decode(c.input), tokens, &why);
        if (c.errorLine) {
            EXPECT_FALSE(ok);
            EXPECT_TRUE(why.startsWith(QStringLiteral("line %1:").arg(c.errorLine))) << why.toStdString();
            // Whatever tokens were gathered before the refusal are left unchecked.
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

// A row for the parser, where only acceptance or the reported line is checked, not the resulting
// document.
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
            // An accepted row prints the parser's message if it is refused after all, and the next
            // row still runs.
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
    // Each row holds a bare number, a quoted value with a blank in it and a bare dot, so a slip of
    // one value anywhere would shift the columns checked at the last row.
    for (int i = 0; i < 30000; ++i)
        text += QByteArray::number(i) + " 'q " + QByteArray::number(i) + "' .\n";
    cif::Document doc;
    QString why;
    ASSERT_TRUE(cif::parse(text, doc, &why)) << why.toStdString();
    // The sizes are asserted, not merely expected, since the indexing that follows would run past
    // the end of a shorter list.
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
    // Declared outside the inner block so that they outlive both the input bytes and the document
    // they are taken from.
    cif::Document moved, copied;
    {
        QByteArray bytes("data_x\r\n_a 'it''s'\r\n_b\n;\n;\nloop_ _l _m\n  Fe1  [0 0 1/2]\n");
        bytes += "O2 ?\n";
        cif::Document doc;
        QString why;
        ASSERT_TRUE(cif::parse(bytes, doc, &why)) << why.toStdString();
        // Overwrites the input before the copy and the move: a value still pointing into the
        // caller's buffer would read as # signs instead of its text.
        bytes.fill('#');
        // The copy has to come first, as the move on the next line leaves doc without a content to
        // rely on.
        copied = doc;
        moved = std::move(doc);
    }
    for (const cif::Document* d : {&moved, &copied}) {
        ASSERT_EQ(d->blocks.size(), 1u);
        const cif::Block& b = d->blocks.front();
        ASSERT_EQ(b.items.size(), 2u);
        // The doubled quote is no escape: neither inner quote is followed by a blank, so both stay
        // in the text.
        EXPECT_EQ(b.items[0].text.toString(), QStringLiteral("it''s"));
        EXPECT_EQ(b.items[0].line, 2);
        // A text field closed at once is an empty value that still counts as quoted, which keeps
        // it apart from a missing one.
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

// A loop's rows are read again from the text when asked for: every form of value, rows over several
// lines and a text field inside a row come back with their text, quoting and line, in any encoding.
TEST(CifParse, LoopRowsComeBackAsWritten)
{
    // What one value must come back as; line is where the value begins, even if it runs over
    // several.
    struct Cell
    {
        QString text;
        bool quoted;
        int line;
    };
    struct Case
    {
        const char* name;
        QByteArray input;
        std::vector<std::vector<Cell>> rows;
    };
    const QByteArray body = "loop_\n_a\n_b\n_c\n"
                            "Fe1 'x y' \"q\"\n"
                            "[0 0 1/2] ? .\n"
                            "O1\n;\nline one\nline two\n;\n'?'\n"
                            "# a comment\n'' ;x [1\n2]\n";
    const std::vector<std::vector<Cell>> expected = {
        {{"Fe1", false, 7}, {"x y", true, 7}, {"q", true, 7}},
        {{"[0 0 1/2]", false, 8}, {"?", false, 8}, {".", false, 8}},
        {{"O1", false, 9}, {"line one\nline two", true, 10}, {"?", true, 14}},
        {{"", true, 16}, {";x", false, 16}, {"[1\n2]", false, 16}},
    };
    // The first three inputs share one expectation: line ends come back as LF even inside a field
    // or list, and the byte-order mark shifts neither text nor lines. The last two spell the same
    // characters in one byte and in two.
    const std::vector<Case> cases = {
        {"LF", "data_x\n_t 1\n" + body, expected},
        {"CRLF", QByteArray("data_x\n_t 1\n" + body).replace("\n", "\r\n"), expected},
        {"byte-order mark",
         "\xEF\xBB\xBF"
         "data_x\n_t 1\n" +
             body,
         expected},
        {"Latin-1",
         "data_x\n_t 1\nloop_\n_a\n_b\n_c\ncaf\xe9 'd\xe9j\xe0 vu' \xb0\n",
         {{{QStringLiteral("caf\u00e9"), false, 7},
           {QStringLiteral("d\u00e9j\u00e0 vu"), true, 7},
           {QStringLiteral("\u00b0"), false, 7}}}},
        {"UTF-8",
         "data_x\n_t 1\nloop_\n_a\n_b\n_c\ncaf\xc3\xa9 'd\xc3\xa9j\xc3\xa0 vu' \xc2\xb0\n",
         {{{QStringLiteral("caf\u00e9"), false, 7},
           {QStringLiteral("d\u00e9j\u00e0 vu"), true, 7},
           {QStringLiteral("\u00b0"), false, 7}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cif::Document doc;
        QString why;
        ASSERT_TRUE(cif::parse(c.input, doc, &why)) << why.toStdString();
        ASSERT_EQ(doc.blocks.size(), 1u);
        ASSERT_EQ(doc.blocks[0].loops.size(), 1u);
        const cif::Rows& rows = doc.blocks[0].loops[0].rows;
        ASSERT_EQ(rows.size(), c.rows.size());
        std::size_t r = 0;
        // Goes through the rows by iterator, where the tests above index them; r keeps the
        // matching expected row in step.
        for (const auto& row : rows) {
            ASSERT_EQ(row.size(), c.rows[r].size());
            for (std::size_t k = 0; k < row.size(); ++k) {
                SCOPED_TRACE(testing::Message() << "row " << r << " value " << k);
                const cif::Value v = row[k];
                EXPECT_EQ(v.text.toString(), c.rows[r][k].text);
                EXPECT_EQ(v.quoted, c.rows[r][k].quoted);
                EXPECT_EQ(v.line, c.rows[r][k].line);
            }
            ++r;
        }
        // Reading the loop's rows leaves the single item before it reachable, with its own line.
        EXPECT_EQ(doc.blocks[0].item(QStringLiteral("_t"))->line, 2);
    }
}

// A file of plain LF text is not held a second time: the document shares the caller's bytes. A loop of
// one row answers as single items.
TEST(CifParse, TheDocumentSharesTheBytesItWasGiven)
{
    const QByteArray bytes = "data_x\nloop_\n_cell_length_a\n_cell_length_b\n5.1 6.2\n";
    cif::Document doc;
    QString why;
    ASSERT_TRUE(cif::parse(bytes, doc, &why)) << why.toStdString();
    // Compares the addresses, not the characters: an equal text in a second buffer would fail
    // here.
    EXPECT_EQ(doc.text.constData(), bytes.constData());
    const cif::Value* b = doc.blocks[0].item(QStringLiteral("_cell_length_b"));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->text, QStringLiteral("6.2"));
    EXPECT_EQ(b->line, 5);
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
    // Lookup normalises the name asked for as well as the one in the file: the item is written
    // _cell.length_a, and case and the dot make no difference.
    EXPECT_EQ(b.item(QStringLiteral("_CELL_LENGTH_A"))->text, QStringLiteral("4"));
    const cif::Loop* l = b.findLoop(QStringLiteral("_atom_site.fract_x"));
    ASSERT_NE(l, nullptr);
    ASSERT_EQ(l->rows.size(), 2u);
    EXPECT_TRUE(l->rows[1][1].isInapplicable());
    // The same tag in the second block gives that block's 5, not the 4 of the first.
    EXPECT_EQ(doc.blocks[1].item(QStringLiteral("_cell_length_a"))->text, QStringLiteral("5"));
    // The dot stands in a different place in the two spellings, and both must end as one tag.
    EXPECT_EQ(cif::normalTag(QStringLiteral("_space_group.magn_number_BNS")),
              cif::normalTag(QStringLiteral("_space_group_magn.number_BNS")));
}

} // namespace
