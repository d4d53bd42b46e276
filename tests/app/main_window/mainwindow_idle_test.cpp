#include "structure_fixture.h"

#include "widgets/caret_rest.h"
#include "paint_count.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Fm-3m (a = 60 A) with 1,000 sites on a grid of general positions: none on a mirror or on x + y = 1/2,
// neighbours 0.66 A apart.
QByteArray cubicCif()
{
    QByteArray text = "data_cubic\n_cell_length_a 60\n_cell_length_b 60\n_cell_length_c 60\n"
                      "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
                      "_space_group_name_H-M_alt 'F m -3 m'\n_space_group_IT_number 225\n"
                      "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n"
                      "_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_occupancy\n_atom_site_U_iso_or_equiv\n";
    const auto f = [](double v) { return QByteArray::number(v, 'f', 4); };
    for (int i = 0; i < 1000; ++i)
        text += "Fe" + QByteArray::number(i + 1) + " Fe " + f(0.301 + 0.02 * (i / 100)) + ' ' +
                f(0.1303 + 0.011 * (i / 10 % 10)) + ' ' + f(0.0057 + 0.011 * (i % 10)) + " 1 0.005\n";
    return text;
}

class IdleMainWindow : public ::testing::Test
{
protected:
    void TearDown() override { caretrest::install(caretrest::defaultRestMs); }
    static constexpr int restMs = 500;
};

// Nothing typed and nothing clicked: the window paints nothing over a span of the event loop, with the
// caret in the space-group box as at start, empty and after a file of 1,000 Fm-3m sites was opened. (The
// caret's blinking alone composed the whole window again twice a second under software OpenGL.)
TEST_F(IdleMainWindow, PaintsNothingEmptyAndAfterOpeningAThousandSites)
{
    StructureWindow s;
    MainWindowUnderTest& w = s.window();
    caretrest::install(restMs);
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    PaintCount count(w);
    auto* group = w.findChild<QLineEdit*>(QStringLiteral("space_group"));
    ASSERT_NE(group, nullptr);
    group->setFocus();
    // The window settles, and the counter sees the caret blink meanwhile.
    EXPECT_GE(count.over(restMs / 2), 1);
    QTest::qWait(2 * restMs);
    EXPECT_EQ(count.over(3000), 0) << "empty";

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cubic.cif"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(cubicCif());
    f.close();
    bool ok = false;
    const QStringList shown = texts(boxesShownBy([&] { ok = w.loadCifFile(path, false); }));
    ASSERT_TRUE(ok) << shown.join('\n').toStdString();
    ASSERT_EQ(s.phase().sites.size(), 1000u);
    // 192 atoms of each general site in the cell.
    EXPECT_EQ(s.phase().cellAtoms.size(), 192000u);
    group->setFocus();
    // The view draws the model first (longer on a busy machine); a window that never goes quiet fails here.
    for (int second = 0; count.over(1000) != 0; ++second)
        ASSERT_LT(second, 120) << "still painting after two minutes";
    EXPECT_EQ(count.over(3000), 0) << "1,000 sites";
}

} // namespace
