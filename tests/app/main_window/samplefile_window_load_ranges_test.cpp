// A file whose value no panel holds (a site coordinate, B or moment of 1e308, no finite number, a cell
// edge of 0) is refused through File > Open as a person meets it: one message naming the line of the
// value, and the model, the panels, the file name and the unsaved-changes mark as they were.
#include "large_files.h"
#include "structure_fixture.h"

#include "model/magmode.h"
#include "widget_test_support.h"

#include <QAction>
#include <QDoubleSpinBox>
#include <QFile>
#include <QTableWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The 1-based line of the first occurrence of `text`.
int lineOf(const QByteArray& bytes, const QByteArray& text)
{
    const int at = bytes.indexOf(text);
    EXPECT_GE(at, 0) << text.constData();
    return bytes.left(at).count('\n') + 1;
}

// The first value of `attribute` (written as `attribute="`) replaced by `value`.
QByteArray withValue(QByteArray bytes, const QByteArray& attribute, const QByteArray& value)
{
    const int at = bytes.indexOf(attribute);
    EXPECT_GE(at, 0) << attribute.constData();
    const int from = at + attribute.size();
    return bytes.replace(from, bytes.indexOf('"', from) - from, value);
}

class OutOfRangeFiles : public ::testing::Test
{
protected:
    OutOfRangeFiles()
    {
        m().askFileName = [this](const QString&, const QString&, const QString&, bool) { return answer; };
        m().settings.checkspecial = false;
    }
    MainWindowUnderTest& m() { return w.window(); }
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.path() + QLatin1Char('/') + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
        return path;
    }
    QStringList open(const QString& file)
    {
        answer = file;
        return texts(boxesShownBy([&] { m().findChild<QAction*>(QStringLiteral("actionLoad"))->trigger(); }));
    }
    // The good model: magnetic iron of two sites, saved as a sample file (whose bytes are kept), then
    // its cell edge changed and applied (unsaved).
    void openGoodModel()
    {
        ASSERT_TRUE(open(write(QStringLiteral("iron.mcif"), largefiles::ironMcif(2))).isEmpty());
        answer = dir.path() + QStringLiteral("/iron.xml");
        ASSERT_TRUE(texts(boxesShownBy([&] {
                        m().findChild<QAction*>(QStringLiteral("actionSave_as"))->trigger();
                    })).isEmpty());
        QFile saved(answer);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        sampleBytes = saved.readAll();
        w.number("cell_a")->setValue(2.9);
        ASSERT_TRUE(w.apply().isEmpty());
        ASSERT_TRUE(m().modified);
    }
    struct Kept
    {
        std::size_t phases = 0, sites = 0;
        double a = 0, x = 0, B = 0, mz = 0;
        QString fileName, shownX, shownB;
        bool modified = false;
    };
    Kept kept()
    {
        Kept k;
        k.phases = m().phases.size();
        const MagMode& p = *m().phases.front();
        k.sites = p.sites.size();
        k.a = p.a;
        k.x = p.sites.back()->position.z();
        k.B = p.sites.back()->B;
        k.mz = p.sites.back()->momentReal.z();
        k.fileName = m().sampleFileName;
        k.modified = m().modified;
        auto* table = m().findChild<QTableWidget*>(QStringLiteral("atomTable"));
        if (table && table->item(1, 3)) k.shownX = table->item(1, 3)->text();
        if (table && table->item(1, 4)) k.shownB = table->item(1, 4)->text();
        return k;
    }
    void expectKept(const Kept& k)
    {
        const Kept now = kept();
        EXPECT_EQ(now.phases, k.phases);
        EXPECT_EQ(now.sites, k.sites);
        EXPECT_EQ(now.a, k.a);
        EXPECT_EQ(now.x, k.x);
        EXPECT_EQ(now.B, k.B);
        EXPECT_EQ(now.mz, k.mz);
        EXPECT_EQ(now.fileName, k.fileName);
        EXPECT_EQ(now.modified, k.modified);
        EXPECT_EQ(now.shownX, k.shownX);
        EXPECT_EQ(now.shownB, k.shownB);
        EXPECT_EQ(w.number("cell_a")->value(), k.a);
    }

    QTemporaryDir dir;
    StructureWindow w;
    QString answer;
    QByteArray sampleBytes;
};

TEST_F(OutOfRangeFiles, EachReaderRefusesAValueNoPanelHoldsAtItsLineAndKeepsTheModel)
{
    openGoodModel();
    ASSERT_FALSE(sampleBytes.isEmpty());
    const Kept before = kept();
    ASSERT_EQ(before.sites, 2u);
    // A CIF whose edge b stands on line 85, well after its data_ line.
    QByteArray comments;
    for (int i = 0; i < 82; ++i)
        comments += "# line " + QByteArray::number(i + 1) + "\n";
    QByteArray flatCif = comments + largefiles::spinelCif(3);
    flatCif.replace("_cell_length_b 8.0806", "_cell_length_b 0");
    ASSERT_EQ(lineOf(flatCif, "_cell_length_b"), 85);
    QByteArray hugeMoment = largefiles::ironMcif(2);
    const int momentLine = lineOf(hugeMoment, "Fe2 0 0 2.2");
    hugeMoment.replace("Fe2 0 0 2.2", "Fe2 0 0 1e308");
    QByteArray farSite = largefiles::ironMcif(2);
    const int siteLine = lineOf(farSite, "Fe2 Fe 0 0 ");
    farSite.replace("Fe2 Fe 0 0 0.20000", "Fe2 Fe 0 0 1e308");
    // A form-factor model whose local frame no box of the form-factor window holds.
    const QByteArray frame = "<multipoles><localReference theta=\"1e308\"/></multipoles>\n<magneticMoment Rx=\"";
    const struct
    {
        const char* name;
        QByteArray bytes;
        int line;
        const char* says;
    } cases[] = {
        {"x.xml", withValue(sampleBytes, "<position x=\"", "1e308"), lineOf(sampleBytes, "<position x=\""),
         "x = 1e308 of <position> of site MFE2 lies outside -1 to 1"},
        {"nan.xml", withValue(sampleBytes, "<position x=\"", "nan"), lineOf(sampleBytes, "<position x=\""),
         "x of <position> is not a finite number"},
        {"inf.xml", withValue(sampleBytes, " B=\"", "inf"), lineOf(sampleBytes, " B=\""),
         "B of <DW> is not a finite number"},
        {"B.xml", withValue(sampleBytes, " B=\"", "1e308"), lineOf(sampleBytes, " B=\""),
         "B = 1e308 of <DW> of site MFE2 lies outside -99.999 to 999.999 \u00c5\u00b2"},
        {"moment.xml", withValue(sampleBytes, "<magneticMoment Rx=\"", "1e308"),
         lineOf(sampleBytes, "<magneticMoment Rx=\""),
         "Rx = 1e308 of <magneticMoment> of site MFE2 lies outside -99.99 to 99.99 \u03bcB"},
        {"moment.mcif", hugeMoment, momentLine,
         "moment of Fe2: _atom_site_moment.crystalaxis_z = 1e+308 \u03bcB lies outside -99.99 to 99.99 "
         "\u03bcB"},
        {"flat.cif", flatCif, 85, "cell lengths must be positive (_cell_length_b = 0)"},
        {"frame.xml", QByteArray(sampleBytes).replace("<magneticMoment Rx=\"", frame),
         lineOf(sampleBytes, "<magneticMoment Rx=\""),
         "theta = 1e308 of <localReference> of site MFE2 lies outside -180 to 180\u00b0"},
        {"far.mcif", farSite, siteLine, "site Fe2: coordinate '1e308' is too large"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList boxes = open(write(QString::fromLatin1(c.name), c.bytes));
        ASSERT_EQ(boxes.size(), 1) << boxes.join('|').toStdString();
        const QString expected = QStringLiteral("line %1: %2").arg(c.line).arg(QString::fromUtf8(c.says));
        EXPECT_TRUE(boxes[0].contains(expected))
            << boxes[0].toStdString() << "\nexpected " << expected.toStdString();
        expectKept(before);
    }
    // The saved file itself still opens, its values as written.
    const QStringList boxes = open(write(QStringLiteral("again.xml"), sampleBytes));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
    EXPECT_EQ(m().phases.front()->sites.back()->momentReal.z(), 2.2);
}

} // namespace
