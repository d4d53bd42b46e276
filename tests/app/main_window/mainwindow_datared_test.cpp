// The program's hand-over between the fit window and the data-reduction window (the main window's
// DataredHost): an integration file loaded in the fit window opens the reduction with the main window's
// wavelength and its load button off; Accept adds the merged set to the fit window's intensities (a
// flipping-ratio reduction to its flipping ratios) and gives the button back; a phase opened from a
// magnetic CIF starts the reduction from its nuclear group. (The window itself: tests/tools/datared, on a
// document's host.) While the reduction is open, File > Open and a change of the model after the fit
// window closed reach neither window again.
#include "app/main_window/mainwindow_datared.h"
#include "tools/datared/datared_window.h"

#include "message_boxes.h"
#include "model/magmode.h"
#include "structure_fixture.h"
#include "tests/fit/support/fit_window_under_test.h"
#include "widget_test_support.h"
#include "widgets/theme.h"
#include "tests/fixture_path.h"

#include <QAction>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <cmath>

namespace {

class FitDataReductionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        s.typeGroup(QStringLiteral("Fm-3m"));
        s.typeCell(4.05, 4.05, 4.05, 90, 90, 90);
        s.typeSites({{QStringLiteral("Al"), {0, 0, 0}, 0.4, 1}});
        ASSERT_TRUE(s.apply().isEmpty());
        s.number("lambda")->setValue(1.2);
        boxesShownBy([this] { s.window().findChild<QAction*>(QStringLiteral("actionFit"))->trigger(); });
        fit = s.window().fitWindowUnderTest();
        ASSERT_NE(fit, nullptr);
    }
    QString file(const QString& name, const QByteArray& text)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return path;
    }
    QPushButton* button(const char* name) const { return fit->findChild<QPushButton*>(QLatin1String(name)); }
    static void accept(QWidget* w)
    {
        QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("accept")), Qt::LeftButton);
    }

    QTemporaryDir dir;
    StructureWindow s;
    FitWindowUnderTest* fit = nullptr;
};

// (1 0 0) is absent in Fm-3m; <1 1 1> and <2 0 0> are two pairs of measurements.
TEST_F(FitDataReductionTest, AcceptAddsTheMergedIntensitiesToTheFitWindow)
{
    const QString col =
        file(QStringLiteral("al.col"), "1  1  1  1  100  5\n2 -1  1  1  110 10\n3  2  0  0   50  2\n"
                                       "4  0  0  2   52  2\n5  1  0  0    3  1\n6  2  2  0   30  3\n"
                                       "7 -1 -1 -1   98  5\n");
    ASSERT_TRUE(boxesShownBy([&] { fit->loadcol(col); }).empty());
    auto* w = qobject_cast<Datared_window*>(fit->dataReductionWindow.data());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->parentWidget(), fit);
    EXPECT_FALSE(button("loadcol")->isEnabled());
    EXPECT_DOUBLE_EQ(w->findChild<QDoubleSpinBox*>(QStringLiteral("lambda"))->value(), 1.2);
    accept(w);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(fit->dataReductionWindow.data(), nullptr);
    EXPECT_TRUE(button("loadcol")->isEnabled());
    ASSERT_EQ(fit->intData.size(), 1u);
    const Dataset& set = fit->intData[0];
    ASSERT_EQ(set.size(), 3u);
    // <1 1 1>: w = 1/25, 1/100, 1/25: x̄ = (4 + 1.1 + 3.92)/0.09.
    EXPECT_EQ(set[0].hklVector(), Eigen::Vector3d(1, 1, 1));
    EXPECT_NEAR(set[0].I, (100 / 25.0 + 110 / 100.0 + 98 / 25.0) / 0.09, 1e-9);
    EXPECT_EQ(set[2].hklVector(), Eigen::Vector3d(2, 2, 0));
    EXPECT_DOUBLE_EQ(set[2].I, 30);
    EXPECT_DOUBLE_EQ(set[2].dI, 3);
    EXPECT_DOUBLE_EQ(set[1].wavelength, 1.2);
}

TEST_F(FitDataReductionTest, AcceptedFlippingRatiosBecomeAFlippingRatioSet)
{
    Dataset records(3);
    const double R[] = {1.2, 1.4, 0.8}, h[][3] = {{1, 1, 1}, {-1, 1, 1}, {2, 0, 0}};
    for (int i = 0; i < 3; ++i) {
        Rawdata& r = records[std::size_t(i)];
        r.h = h[i][0], r.k = h[i][1], r.l = h[i][2], r.R = R[i], r.dR = 0.1, r.countingTime = 600;
        r.polarization = 0.95;
    }
    QWidget* w = openDataReduction(fit, QStringLiteral("FR"), records, dir.filePath("a.fli"), false);
    ASSERT_NE(w, nullptr);
    w->show();
    accept(w);
    ASSERT_EQ(fit->fliData.size(), 1u);
    EXPECT_TRUE(fit->flippingRatioMode);
    ASSERT_EQ(fit->fliData[0].size(), 2u);
    EXPECT_NEAR(fit->fliData[0][0].R, 1.3, 1e-12);
    EXPECT_DOUBLE_EQ(fit->fliData[0][0].polarization, 0.95);
}

// A magnetic phase opened from a magnetic CIF (LaMnO3, Pn'ma') and reduced from the fit window: the group
// box starts from the nuclear group Pnma, which the symmetry tables know, and the records are grouped
// under its point group mmm with (1 0 0) absent (h00: h = 2n); the magnetic symbol itself groups nothing.
TEST(FitDataReduction, AnMcifPhaseStartsFromItsNuclearGroup)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString mcif = dir.filePath(QStringLiteral("lamno3.mcif"));
    ASSERT_TRUE(QFile::copy(fixturePath(QStringLiteral("formats/data/lamno3_pnma.mcif")),
                            mcif));
    StructureWindow s;
    s.window().askFileName = [mcif](const QString&, const QString&, const QString&, bool) { return mcif; };
    const std::vector<ShownBox> opened =
        boxesShownBy([&] { s.window().findChild<QAction*>(QStringLiteral("actionLoad"))->trigger(); });
    ASSERT_TRUE(opened.empty()) << opened.front().text.toStdString();
    ASSERT_TRUE(s.phase().useMSG);
    ASSERT_EQ(s.phase().magneticSpaceGroup.bnsSymbol.simplified().remove(QLatin1Char(' ')),
              QStringLiteral("Pn'ma'"));
    s.window().wavelength = 1.2;
    boxesShownBy([&] { s.window().findChild<QAction*>(QStringLiteral("actionFit"))->trigger(); });
    FitWindowUnderTest* fit = s.window().fitWindowUnderTest();
    ASSERT_NE(fit, nullptr);
    const QString col = dir.filePath(QStringLiteral("lamno3.col"));
    {
        QFile f(col);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("1  1  2  3  100  5\n"
                "2 -1  2  3  104  5\n"
                "3  1 -2 -3   98  5\n"
                "4  2  1  1   50  2\n"
                "5 -2  1 -1   52  2\n"
                "6  1  0  0    3  1\n");
    }
    ASSERT_TRUE(boxesShownBy([&] { fit->loadcol(col); }).empty());
    auto* w = qobject_cast<Datared_window*>(fit->dataReductionWindow.data());
    ASSERT_NE(w, nullptr);
    w->show();
    const QLineEdit* spg = w->findChild<QLineEdit*>(QStringLiteral("spg"));
    ASSERT_NE(spg, nullptr);
    EXPECT_EQ(spg->text(), QStringLiteral("Pnma"));
    EXPECT_EQ(spg->styleSheet(), theme::markStyle(theme::Mark::Good, false));
    // <2 1 1> (lower 2θ) and <1 2 3>, each the plain mean of equal weights.
    ASSERT_EQ(w->merged.groups.size(), 2u);
    EXPECT_NEAR(w->merged.groups[0].value, 51, 1e-9);
    EXPECT_NEAR(w->merged.groups[1].value, (100 + 104 + 98) / 3.0, 1e-9);
    EXPECT_GT(w->findChild<QDoubleSpinBox*>(QStringLiteral("Rint"))->value(), 0);
    const QString stats = w->findChild<QTextEdit*>(QStringLiteral("textEdit"))->toPlainText();
    EXPECT_TRUE(stats.contains(QStringLiteral("1 forbidden reflections\n(1 0 0)\n"))) << stats.toStdString();
}

// LaMnO3 in the setting Pbnm, as a CIF of its own.
const char* const lamno3Pbnm = "data_LaMnO3\n"
                               "_cell_length_a 5.532\n_cell_length_b 5.742\n_cell_length_c 7.668\n"
                               "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
                               "_symmetry_space_group_name_H-M 'P b n m'\n"
                               "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n"
                               "_atom_site_fract_y\n_atom_site_fract_z\n"
                               "La La 0.9934 0.0494 0.25\nMn Mn 0.5 0 0\nO1 O 0.0745 0.4856 0.25\n"
                               "O2 O 0.7256 0.3066 0.0384\n";

// Fit > Fit on LaMnO3 (Pbnm), a five-line col file loaded in the fit window (the reduction opens): then
// the road goes on with `next`, the reduction and the fit window open.
class ReductionOpenRoad : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        const QString cif = write(QStringLiteral("lamno3_pbnm.cif"), lamno3Pbnm);
        open(cif);
        ASSERT_FALSE(s.phase().cellAtoms.empty());
        s.window().wavelength = 1.2;
        boxesShownBy([&] { s.window().findChild<QAction*>(QStringLiteral("actionFit"))->trigger(); });
        fit = s.window().fitWindowUnderTest();
        ASSERT_NE(fit, nullptr);
        const QString col = write(QStringLiteral("lamno3.col"), "1  1  2  3  100  5\n"
                                                                "2 -1  2  3  104  5\n"
                                                                "3  2  1  1   50  2\n"
                                                                "4 -2  1 -1   52  2\n"
                                                                "5  1  0  0    3  1\n");
        ASSERT_TRUE(boxesShownBy([&] { fit->loadcol(col); }).empty());
        reduction = fit->dataReductionWindow.data();
        ASSERT_NE(reduction.data(), nullptr);
        reduction->show();
    }
    QString write(const QString& name, const QByteArray& text)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return path;
    }
    // File > Open of `path`, every box answered as a person who keeps nothing.
    std::vector<ShownBox> open(const QString& path)
    {
        s.window().askFileName = [path](const QString&, const QString&, const QString&, bool) { return path; };
        return boxesShownBy([&] { s.window().findChild<QAction*>(QStringLiteral("actionLoad"))->trigger(); },
                            QMessageBox::Discard);
    }
    static void settle()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    QTemporaryDir dir;
    StructureWindow s;
    QPointer<FitWindowUnderTest> fit;
    QPointer<QWidget> reduction;
};

// File > Open closes the fit window while the reduction, its child, still listened to the model: the
// file's change then reached the reduction, which read the fit window's dropped session (SIGSEGV).
TEST_F(ReductionOpenRoad, FileOpenOfAnotherCifClosesBothAndTakesTheFile)
{
    const QString other = dir.filePath(QStringLiteral("corundum.cif"));
    ASSERT_TRUE(QFile::copy(fixturePath(QStringLiteral("formats/data/corundum_hexagonal.cif")), other));
    open(other);
    EXPECT_EQ(s.window().project.fileName(), other);
    EXPECT_TRUE(!reduction || !reduction->isVisible());
    EXPECT_TRUE(!fit || !fit->isVisible());
    settle();
    EXPECT_EQ(reduction.data(), nullptr);
    EXPECT_EQ(fit.data(), nullptr);
    EXPECT_EQ(s.window().fitWindowUnderTest(), nullptr);
}

// The fit window closed (its deletion still waiting), then the model changes: the closed reduction is not
// told any more.
TEST_F(ReductionOpenRoad, AChangeAfterTheFitWindowClosedReachesNoClosedWindow)
{
    boxesShownBy([&] { fit->close(); }, QMessageBox::No);
    ASSERT_TRUE(fit); // deleted later
    s.typeCell(5.6, 5.742, 7.668, 90, 90, 90);
    EXPECT_TRUE(s.apply().isEmpty());
    EXPECT_DOUBLE_EQ(s.phase().a, 5.6);
    settle();
    EXPECT_EQ(reduction.data(), nullptr);
    EXPECT_EQ(fit.data(), nullptr);
}

} // namespace
