// Reading the version file, comparing versions and composing the update message, without a window.
#include "app/main_window/update_check.h"

#include <QTextDocument>
#include <gtest/gtest.h>

using namespace updatecheck;

namespace {

// Cuts the text at each newline and gives every piece its newline back, so the parser gets lines
// with their ends on. The last piece gets one too, even where the text ends without it: "a\nb"
// becomes "a\n" and "b\n".
QStringList linesOf(const QString& text)
{
    QStringList out;
    for (const QString& l : text.split(QLatin1Char('\n'))) out << l + QLatin1Char('\n');
    return out;
}

// The marker stands on the second line, the only place where parseVersionFile accepts it. The
// feature list announces two items but holds three, so "not counted" must be left out: the count
// decides, not the closing tag.
const char* sample = "<?xml version=\"1.0\"?>\n"
                     "<quorvexVersionFile>\n"
                     "<newVersion major=\"5\" minor=\"4\" patch=\"0\"/>\n"
                     "<title text=\"Quorvex 5.4.0\"/>\n"
                     "<newFeatures count=\"2\">\n"
                     "<item text=\"Faster fit\"/>\n"
                     "<item text=\"Dark plots\"/>\n"
                     "<item text=\"not counted\"/>\n"
                     "</newFeatures>\n"
                     "<bugFixes count=\"1\">\n"
                     "<item text=\"Crash on close\"/>\n"
                     "</bugFixes>";

TEST(VersionFile, SampleIsReadCompletely)
{
    VersionFile f;
    ASSERT_TRUE(parseVersionFile(linesOf(sample), &f));
    EXPECT_TRUE(f.hasVersion);
    EXPECT_EQ(f.major, 5);
    EXPECT_EQ(f.minor, 4);
    EXPECT_EQ(f.patch, 0);
    EXPECT_EQ(f.title, "Quorvex 5.4.0");
    EXPECT_EQ(f.features, QStringList({"Faster fit", "Dark plots"}));
    EXPECT_EQ(f.fixes, QStringList({"Crash on close"}));
}

// The marker on the first line is refused even with a version right below it, and so are files too
// short to have a second line. `why` receives a reason on refusal and may be left out, as the last
// two calls do.
TEST(VersionFile, MarkerMustBeOnTheSecondLine)
{
    VersionFile f;
    QString why;
    EXPECT_FALSE(parseVersionFile(linesOf("<quorvexVersionFile>\n<newVersion a=\"9\" b=\"0\" c=\"0\"/>"), &f, &why));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_FALSE(parseVersionFile(QStringList({"x\n"}), &f));
    EXPECT_FALSE(parseVersionFile({}, &f));
}

// A version line that cannot be read does not fail the file: parsing still returns true and only
// hasVersion stays false. The numbers are quoted values taken by position, since the attributes
// are called a, b, c here and major, minor, patch in the sample.
TEST(VersionFile, VersionLines)
{
    struct Case {
        const char* line;
        bool readable;
        int major, minor, patch;
    };
    const Case cases[] = {
        {"<newVersion a=\"6\" b=\"0\" c=\"12\"/>", true, 6, 0, 12},
        {"<newVersion a=\"6\" b=\"0\"/>", false, 0, 0, 0},       // two numbers only
        {"<newVersion a=\"6\" b=\"x\" c=\"1\"/>", false, 0, 0, 0}, // not a number
        {"<newVersion a=\"6\" b=\"-1\" c=\"1\"/>", false, 0, 0, 0},
        {"<newVersion a=\"6\" b=\"1\" c=\"1", false, 0, 0, 0}, // unclosed quote
        {"<newVersion/>", false, 0, 0, 0},
        {"<newVersion a=\"99999999999\" b=\"1\" c=\"1\"/>", false, 0, 0, 0}, // beyond int
    };
    for (const Case& c : cases) {
        VersionFile f;
        // The case's line is passed without a newline, so the unclosed quote runs to the very end
        // of the string.
        ASSERT_TRUE(parseVersionFile({"a\n", "<quorvexVersionFile>\n", QString::fromLatin1(c.line)}, &f));
        EXPECT_EQ(f.hasVersion, c.readable) << c.line;
        if (c.readable) {
            EXPECT_EQ(std::make_tuple(f.major, f.minor, f.patch), std::make_tuple(c.major, c.minor, c.patch));
        } else {
            // 0.0.0 is the lowest version, so a 6 left over from a half-read line such as "6",
            // "x", "1" would already count as newer and be noticed here.
            EXPECT_FALSE(isNewer(f, 0, 0, 0)) << c.line;
        }
    }
}

// A file may carry a title without a version: it still parses, but it must not pass as newer even
// than 0.0.0.
TEST(VersionFile, NoVersionLineIsNotNewer)
{
    VersionFile f;
    ASSERT_TRUE(parseVersionFile({"a\n", "<quorvexVersionFile>\n", "<title t=\"Big news\"/>\n"}, &f));
    EXPECT_FALSE(f.hasVersion);
    EXPECT_FALSE(isNewer(f, 0, 0, 0));
}

// The later line wins although 9.9.9 is higher than 5.3.2: position decides, not size. The lines
// have neither attribute names nor closing brackets, which the reader must do without.
TEST(VersionFile, LastVersionAndTitleWin)
{
    VersionFile f;
    ASSERT_TRUE(parseVersionFile(linesOf("a\n<quorvexVersionFile>\n<newVersion \"9\" \"9\" \"9\"\n<title \"old\"\n"
                                         "<newVersion \"5\" \"3\" \"2\"\n<title \"new\""),
                                 &f));
    EXPECT_EQ(std::make_tuple(f.major, f.minor, f.patch), std::make_tuple(5, 3, 2));
    EXPECT_EQ(f.title, "new");
}

TEST(VersionFile, CountsTakeOnlyWhatExists)
{
    struct Case {
        const char* text;
        QStringList features;
    };
    // A missing, negative or non-numeric count takes no items, just like 0. 2147483647 is the
    // largest 32-bit int, so adding a line position to it would overflow. A second heading adds to
    // the list, unlike a second title or version line, which replaces the first.
    const Case cases[] = {
        {"<newFeatures \"0\">\n<i \"a\"", {}},
        {"<newFeatures \"2\">\n<i \"a\"\n<i \"b\"\n<i \"c\"", {"a", "b"}},
        {"<newFeatures \"50\">\n<i \"a\"", {"a"}},          // runs past the end
        {"<newFeatures \"2147483647\">\n<i \"a\"", {"a"}},  // huge count
        {"<newFeatures \"-3\">\n<i \"a\"", {}},
        {"<newFeatures \"x\">\n<i \"a\"", {}},
        {"<newFeatures>\n<i \"a\"", {}},
        {"<newFeatures \"2\">\n<i no quotes\n<i \"b\"", {"b"}}, // a line without an item counts, adds nothing
        {"<newFeatures \"1\">\n<i \"a\"\n<newFeatures \"1\">\n<i \"b\"", {"a", "b"}}, // collected in order
    };
    for (const Case& c : cases) {
        VersionFile f;
        ASSERT_TRUE(parseVersionFile(linesOf(QStringLiteral("a\n<quorvexVersionFile>\n") + c.text), &f));
        EXPECT_EQ(f.features, c.features) << c.text;
        // Item lines look the same under both headings, so this checks that features do not spill
        // into the fixes.
        EXPECT_TRUE(f.fixes.isEmpty());
    }
}

// The announced count and the items present are both 1000, so only the cap can shorten the list;
// the test needs maxItems to be at most 1000 and maxTextLength at most 100000. The title comes
// after the items, so reaching the cap must not end the reading.
TEST(VersionFile, ItemsAndTextsAreCapped)
{
    QString text = QStringLiteral("a\n<quorvexVersionFile>\n<bugFixes \"1000\">\n");
    for (int i = 0; i < 1000; ++i) text += QStringLiteral("<i \"fix %1\">\n").arg(i);
    text += QStringLiteral("<title \"%1\">").arg(QString(100000, QLatin1Char('t')));
    VersionFile f;
    ASSERT_TRUE(parseVersionFile(linesOf(text), &f));
    // An assertion, so that a wrong size stops the test before front() is called on a list that
    // might be empty.
    ASSERT_EQ(f.fixes.size(), maxItems);
    EXPECT_EQ(f.fixes.front(), "fix 0");
    EXPECT_EQ(f.title.size(), maxTextLength);
}

TEST(VersionCompare, AgainstTheProgramsVersion)
{
    struct Case {
        int major, minor, patch;
        bool newer;
    };
    // A lower number counts only after the ones before it tie: 4.99.99 is older than 5.3.1 because
    // 4 < 5 settles it, and 6.0.0 is newer despite its zeros. The program's own version is not
    // newer than itself.
    const Case cases[] = {{5, 3, 1, false}, {5, 3, 2, true},  {5, 4, 0, true}, {6, 0, 0, true},
                          {5, 2, 9, false}, {4, 9, 9, false}, {5, 3, 0, false}, {4, 99, 99, false}};
    for (const Case& c : cases) {
        VersionFile f;
        // No parser fills f here, so the flag has to be set along with the numbers.
        f.hasVersion = true;
        f.major = c.major, f.minor = c.minor, f.patch = c.patch;
        EXPECT_EQ(isNewer(f, 5, 3, 1), c.newer) << c.major << "." << c.minor << "." << c.patch;
    }
}

// What the reader sees of the message: the server's texts as typed, markup included, and no link but the
// product page's.
TEST(UpdateMessage, ServerTextsShowAsText)
{
    VersionFile f;
    f.title = QStringLiteral("<b>Big</b> <a href=\"file:///etc/passwd\">click</a>");
    f.features = QStringList{QStringLiteral("<img src=\"x\">&amp;")};
    f.fixes = QStringList{QStringLiteral("a < b")};
    QTextDocument doc;
    doc.setHtml(messageHtml(f, QStringLiteral("https://example.org/quorvex")));
    // The text as rendered. Markup that took effect would lose its tags here, and "&amp;" would
    // turn into "&", so finding each string unchanged shows that it was escaped.
    const QString shown = doc.toPlainText();
    EXPECT_TRUE(shown.contains(f.title)) << shown.toStdString();
    EXPECT_TRUE(shown.contains(f.features[0])) << shown.toStdString();
    EXPECT_TRUE(shown.contains(f.fixes[0])) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("New features:")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Bugfixes:")));
    const QString html = messageHtml(f, QStringLiteral("https://example.org/quorvex"));
    // An escaped title contains "&lt;a ", which does not match, so the one hit is the product
    // page's link; an unescaped title would make it two.
    EXPECT_EQ(html.count(QStringLiteral("<a ")), 1);
}

// The first two checks compare whole messages, so a heading for an empty list would fail them:
// with one feature and no fix, "Bugfixes:" must be missing. An http address for the product page
// gives no link at all.
TEST(UpdateMessage, SectionsOnlyWhenThereAreItems)
{
    VersionFile f;
    f.title = QStringLiteral("T");
    EXPECT_EQ(messageHtml(f, QString()), QStringLiteral("T<br><br>"));
    f.features = QStringList{QStringLiteral("a")};
    EXPECT_EQ(messageHtml(f, QString()), QStringLiteral("T<br><br>New features:<br><span>&#8226;</span> a<br><br>"));
    EXPECT_FALSE(messageHtml(f, QStringLiteral("http://plain.example")).contains(QStringLiteral("<a ")));
}

// The link is judged exactly as given: an upper-case scheme or a leading space is refused, not
// tidied up.
TEST(UpdateLink, OnlyHttpsIsAccepted)
{
    struct Case {
        const char* link;
        bool ok;
    };
    const Case cases[] = {{"", false},
                          {"http://example.org/v.txt", false},
                          {"ftp://example.org/v.txt", false},
                          {"file:///tmp/v.txt", false},
                          {"HTTPS://example.org/v.txt", false},
                          {" https://example.org/v.txt", false},
                          {"https://example.org/index.php/s/abcdefghijklmno/download", true}};
    for (const Case& c : cases) {
        QString why;
        EXPECT_EQ(linkAcceptable(QString::fromLatin1(c.link), &why), c.ok) << c.link;
        // The reason is empty exactly when the link is accepted. `why` is new for each case, so no
        // earlier reason can carry over.
        EXPECT_EQ(why.isEmpty(), c.ok) << c.link;
    }
}

TEST(UpdateLink, TheDefaultBuildHasNone)
{
    // The build setting is empty unless whoever builds the program names a link.
    if (!configuredSource().link.isEmpty()) GTEST_SKIP() << "this build names an update link";
    EXPECT_FALSE(linkAcceptable(configuredSource().link));
}

} // namespace
