// The refinement dialog driven as a person would, across windows on a document's host: the orientation
// window's "Get UB" opens it on a cubic phase, a centring file of peaks centred on a known crystal is
// loaded, a is ticked and refined, OK hands the matrix to the orientation window and that window's OK
// stores it in the model.
#include "tools/orientation/calcub_window.h"
#include "ui_calcub_window.h"
#include "ui_ub_window.h"

#include "../../core/model/regularfile_paths.h"
#include "message_boxes.h"
#include "orientation_host.h"

#include "symmetry/rotmats.h"
#include "tools/orientation/centring_file.h"
#include "tools/orientation/instrument_presets.h"
#include "tools/orientation/ub_calc.h"
#include "tools/orientation/ub_window.h"
#include "widgets/app_settings.h"

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const double kA = 2.8665; // the typed bcc iron

// Each test gets its own host holding a cubic phase with a = 2.8665, the orientation window ub and
// the refinement window w opened from it. The typed cell is the starting value of the refinement,
// so a test that wants to see a change centres its peaks on another a.
class CalcUBWindow : public ::testing::Test
{
protected:
    // A failed ASSERT here keeps gtest from running the test body, so the tests need not check the
    // phase or the instrument again. The two windows are not asserted here; the first test checks
    // w.
    void SetUp() override
    {
        const QString refused = s.apply(s.bccIron(cellOf(kA, kA, kA, 90, 90, 90)));
        ASSERT_TRUE(refused.isEmpty()) << refused.toStdString();
        Instrument in;
        instrumentpresets::apply("custom", in);
        // Bounds of 400 degrees reach past a full turn either way, so an angle between -360 and
        // 360 lies within them however it is wrapped. The custom preset's own ranges are narrower,
        // for example 0 to 180 for theta.
        in.thmin = in.ommin = in.chmin = in.phmin = -400;
        in.thmax = in.ommax = in.chmax = in.phmax = 400;
        // Has to follow the assignments above, because the limits derived from the single bounds
        // would otherwise still be those of the preset.
        in.setLimits();
        ASSERT_TRUE(s.host->changeOrientation(&in, nullptr));
        ub = s.open<UB_window>("actionOrientation_matrix");
        QTest::mouseClick(ub->ui->getUB, Qt::LeftButton);
        w = ub->refinementWindow();
    }
    // Peaks of a crystal of cell a in orientation U, as the instrument centres them (rounded to 0.001 deg).
    QString centringFile(double a, const Eigen::Matrix3d& U)
    {
        // The Busing-Levy matrix takes h k l into the crystal's Cartesian frame and U then turns
        // that frame, so U stands on the left. For a cubic cell the matrix is diagonal with three
        // equal entries that scale as 1/a, which is how the centred angles come to depend on a.
        const Eigen::Matrix3d UB = U * ubcalc::busingLevy((ubcalc::Cell() << a, a, a, 90, 90, 90).finished());
        QByteArray text;
        // Each h + k + l is even (1 - 1 + 2 = 2, 2 + 1 + 1 = 4), as body centring demands. The
        // first two, 1 1 0 and 0 1 1, are not parallel, which matters because the report builds a
        // starting matrix from the first two peaks.
        for (const Eigen::Vector3d& h : {Eigen::Vector3d(1, 1, 0), Eigen::Vector3d(0, 1, 1), Eigen::Vector3d(1, 0, 1),
                                         Eigen::Vector3d(2, 0, 0), Eigen::Vector3d(1, -1, 2), Eigen::Vector3d(2, 1, 1)}) {
            // The indices alone do not settle the angles: instrument, wavelength and UB are filled
            // in before hkl0 is called for them. The wavelength comes from the host, the same
            // document the window belongs to.
            Hklobs r(h.x(), h.y(), h.z());
            r.instrument = s.instrument();
            r.lambda = s.host->wavelengthInUse();
            r.UB = UB;
            const Eigen::VectorXd t = r.hkl0();
            // Three indices, a number the reader drops (1234), then four angles make the eight
            // numbers of a reflection. Three decimals leave a rounding error of up to 0.0005
            // degrees, so the refined values can only be compared within a tolerance. The second
            // newline adds an empty line, which the reader skips.
            text += QString::asprintf("%g %g %g 1234 %.3f %.3f %.3f %.3f\n\n", h.x(), h.y(), h.z(), t(0), t(1), t(2), t(3))
                        .toLatin1();
        }
        const QString path = dir.filePath("centred.dat");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return path;
    }
    OrientationHost s;
    // The fixture does not delete these two pointers, and they start as null so that a window that
    // failed to open can be told apart.
    UB_window* ub = nullptr;
    calcUB_window* w = nullptr;
    QTemporaryDir dir;
};

TEST_F(CalcUBWindow, OpensFromGetUBWithTheCubicBoxesFixed)
{
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->parentWidget(), ub);
    EXPECT_EQ(w->windowTitle(), "Calculate UB matrix");
    // Columns 0 to 2 hold h, k and l and columns 3 to 6 the four angles, so index 5 is the third
    // angle.
    EXPECT_EQ(w->ui->peaktable->columnCount(), 7);
    EXPECT_EQ(w->ui->peaktable->horizontalHeaderItem(5)->text(), "chi");
    EXPECT_DOUBLE_EQ(w->ui->a->value(), kA);
    EXPECT_TRUE(w->ui->fit_a->isEnabled());
    // Spin boxes and tick boxes are different classes, and a braced list in a range loop needs one
    // element type, hence the casts to QWidget.
    for (QWidget* fixed : {static_cast<QWidget*>(w->ui->b), static_cast<QWidget*>(w->ui->fit_c),
                           static_cast<QWidget*>(w->ui->alpha), static_cast<QWidget*>(w->ui->fit_gamma)})
        EXPECT_FALSE(fixed->isEnabled()) << fixed->objectName().toStdString();
    EXPECT_EQ(w->ui->label_lambda->text(), QString(QChar(0x03bb)) + " = ");
    EXPECT_EQ(w->ui->a->maximum(), 1000.0);
    EXPECT_EQ(w->ui->beta->maximum(), 180.0);
    // OK before a refinement passes nothing on
    w->ui->buttonBox->button(QDialogButtonBox::Ok)->click();
    // A zero matrix stands for "nothing refined yet", both here and in refinedUB().
    EXPECT_EQ(ub->getUB(), Eigen::Matrix3d::Zero());
}

TEST_F(CalcUBWindow, RefinesLoadedPeaksAndTheMatrixReachesTheModel)
{
    const Eigen::Matrix3d U = Random(Eigen::Vector3d(1, 2, 3), 37.0);
    // The true a lies 0.0035 above the 2.8665 the window starts with, more than seventeen times
    // the 2e-4 allowed below. A refinement that left a alone would therefore fail.
    const double truth = 2.87;
    ASSERT_TRUE(w->loadFile(centringFile(truth, U)));
    // Loading sets the peak count as well as the rows, so the two have to agree with the six
    // reflections written.
    EXPECT_EQ(w->ui->numpeaks->value(), 6);
    EXPECT_EQ(w->ui->peaktable->rowCount(), 6);
    EXPECT_EQ(w->ui->peaktable->item(0, 0)->text(), "1");
    w->ui->fit_a->setChecked(true);
    QTest::mouseClick(w->ui->refine, Qt::LeftButton);
    EXPECT_NEAR(w->ui->a->value(), truth, 2e-4);
    // Only a was ticked; b and c are tied to it in a cubic cell and have to take over its refined
    // value.
    EXPECT_DOUBLE_EQ(w->ui->b->value(), w->ui->a->value());
    EXPECT_DOUBLE_EQ(w->ui->c->value(), w->ui->a->value());
    const QString report = w->ui->textEdit->toPlainText();
    EXPECT_TRUE(report.contains("UB matrix from first two peaks:"));
    EXPECT_TRUE(report.contains("Refined UB matrix"));
    EXPECT_TRUE(report.contains("reduced chi square = "));
    const Eigen::Matrix3d expected = U * ubcalc::busingLevy((ubcalc::Cell() << truth, truth, truth, 90, 90, 90).finished());
    // isApprox compares relative to the size of the matrices. The unrefined a would be off by
    // 0.0035 / 2.87, about 1.2e-3, and so fail the 1e-4 asked for.
    EXPECT_TRUE(w->refinedUB().isApprox(expected, 1e-4)) << w->refinedUB();
    QTest::mouseClick(w->ui->refine, Qt::LeftButton); // reports accumulate
    EXPECT_EQ(w->ui->textEdit->toPlainText().count("Refined UB matrix"), 2);

    w->ui->buttonBox->button(QDialogButtonBox::Ok)->click();
    EXPECT_TRUE(ub->getUB().isApprox(expected, 1e-4));
    EXPECT_EQ(s.orientationMatrix(), Eigen::Matrix3d::Zero()); // only the orientation window's OK stores
    ub->ui->buttonBox->button(QDialogButtonBox::Ok)->click();
    EXPECT_TRUE(s.orientationMatrix().isApprox(expected, 1e-4));
}

// A crystal in the instrument's own frame: its matrix and many angles are zero, printed without a sign.
TEST_F(CalcUBWindow, ReportPrintsZerosWithoutASign)
{
    // With U the identity and a cubic cell, UB is diagonal and its six other elements are zero.
    // Rounding in the refinement can leave such elements a hair below zero, which plain formatting
    // would print as -0.000000.
    ASSERT_TRUE(w->loadFile(centringFile(kA, Eigen::Matrix3d::Identity())));
    w->ui->fit_a->setChecked(true);
    QTest::mouseClick(w->ui->refine, Qt::LeftButton);
    const QString report = w->ui->textEdit->toPlainText();
    ASSERT_TRUE(report.contains("Refined UB matrix"));
    // Makes sure the report does print zeros with six decimals; without it the next check could
    // pass on a report that holds none.
    EXPECT_TRUE(report.contains(" 0.000000")) << report.toStdString();
    // The lookahead spares real negative values: -0.000000 matches, while -0.001234 does not,
    // since a nonzero digit follows the zeros.
    EXPECT_FALSE(report.contains(QRegularExpression(QStringLiteral("-0\\.0+(?![0-9]*[1-9])")))) << report.toStdString();
}

TEST_F(CalcUBWindow, BadInputIsRefusedWithItsReason)
{
    const QString path = dir.filePath("short.dat");
    {
        // The inner scope closes the file, which flushes its text to disk before loadFile reads
        // it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("1 1 0 0 30 15 10 20\n1 0 1 0 30 15\n");
    }
    // The count comes first because it gives the table its rows, and item(0, 0) must exist before
    // its text is set. The 7 occurs as an index in neither line of the file, so it shows whether
    // the table was overwritten.
    w->ui->numpeaks->setValue(2);
    w->ui->peaktable->item(0, 0)->setText("7");
    std::vector<ShownBox> boxes = boxesShownBy([&] { EXPECT_FALSE(w->loadFile(path)); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.contains("line 2")) << boxes[0].text.toStdString();
    EXPECT_EQ(w->ui->peaktable->item(0, 0)->text(), "7"); // the table as it was
    boxes = boxesShownBy([&] { EXPECT_FALSE(w->loadFile(dir.filePath("missing.dat"))); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.startsWith("Could not open file " + dir.filePath("missing.dat"))) << boxes[0].text.toStdString();
    // a blank file, a folder, a pipe, a device and a file over the limit: refused, the table kept
    const QString blank = dir.filePath("blank.dat");
    {
        QFile f(blank);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("\n   \n");
    }
    std::vector<oddpaths::OddPath> odd = oddpaths::make(dir, centringfile::kFileLimit);
    // Each entry carries a label, a path and the words its message must contain, so the blank file
    // can share the loop with the odd paths.
    odd.push_back({"a blank file", blank, QStringLiteral("no reflection")});
    for (const oddpaths::OddPath& o : odd) {
        boxes = boxesShownBy([&] { EXPECT_FALSE(w->loadFile(o.path)) << o.what; });
        ASSERT_EQ(boxes.size(), 1u) << o.what;
        EXPECT_TRUE(boxes[0].text.contains(o.says)) << o.what << ": " << boxes[0].text.toStdString();
        EXPECT_EQ(w->ui->numpeaks->value(), 2) << o.what;
        EXPECT_EQ(w->ui->peaktable->item(0, 0)->text(), "7") << o.what;
    }

    // an empty cell is named, not read as 0
    boxes = boxesShownBy([&] { QTest::mouseClick(w->ui->refine, Qt::LeftButton); });
    // Row one holds only the h typed above, so k is its first empty cell. Peaks are counted from 1
    // in the message, and one box is shown although other cells are empty too.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.contains("Peak 1: the column k holds no number")) << boxes[0].text.toStdString();
    EXPECT_EQ(w->refinedUB(), Eigen::Matrix3d::Zero());
}

// The crystal system of the phase fixes the boxes it does not refine: a tied length or angle and a fixed angle
// can be neither typed nor ticked. Phases typed as a person does, one per system.
TEST(CalcUBWindowSystems, TheCrystalSystemFixesItsBoxes)
{
    // True marks a box the system fixes. P4/mmm ties b to a and has three right angles, leaving
    // only c free beside a; R-3m_RH1 leaves a and alpha, which b, c, beta and gamma follow. There
    // is no column for a, since it is free in all seven.
    const struct
    {
        const char* group;
        double cell[6];
        const char* system;
        bool b, c, alpha, beta, gamma; // fixed
    } cases[] = {
        {"P-1", {5.1, 6.3, 7.7, 82, 97, 111}, "triclinic", false, false, false, false, false},
        {"P2/m", {5.1, 6.3, 7.7, 90, 97, 90}, "monoclinic_b", false, false, true, false, true},
        {"Pmmm", {5.1, 6.3, 7.7, 90, 90, 90}, "orthorhombic", false, false, true, true, true},
        {"P4/mmm", {5.1, 5.1, 7.7, 90, 90, 90}, "tetragonal", true, false, true, true, true},
        {"P6/mmm", {5.1, 5.1, 7.7, 90, 90, 120}, "hexagonal", true, false, true, true, true},
        {"R-3m_RH1", {5.4, 5.4, 5.4, 62, 62, 62}, "trigonal_R", true, true, false, true, true},
        {"Pm-3m", {5.1, 5.1, 5.1, 90, 90, 90}, "cubic", true, true, true, true, true},
    };
    for (const auto& c : cases) {
        OrientationHost st;
        const QString refused =
            st.apply(st.typed(QLatin1String(c.group), cellOf(c.cell[0], c.cell[1], c.cell[2], c.cell[3], c.cell[4], c.cell[5]),
                              {ProjectHost::siteRow(QStringLiteral("Fe"), {0.1, 0.2, 0.3}, 0.35)}),
                     QLatin1String(c.group));
        ASSERT_TRUE(refused.isEmpty()) << c.group << ": " << refused.toStdString();
        // Checked before the window opens, so that a group read as the wrong system is not
        // mistaken for a fault in the boxes.
        ASSERT_EQ(st.phase().crystalSystem, c.system) << c.group;
        UB_window* orientation = st.open<UB_window>("actionOrientation_matrix");
        ASSERT_NE(orientation, nullptr);
        QTest::mouseClick(orientation->ui->getUB, Qt::LeftButton);
        calcUB_window* w = orientation->refinementWindow();
        ASSERT_NE(w, nullptr) << c.group;
        EXPECT_TRUE(w->ui->a->isEnabled() && w->ui->fit_a->isEnabled()) << c.group;
        const struct
        {
            bool fixed;
            QWidget* box;
            QCheckBox* tick;
        } rows[] = {{c.b, w->ui->b, w->ui->fit_b},
                    {c.c, w->ui->c, w->ui->fit_c},
                    {c.alpha, w->ui->alpha, w->ui->fit_alpha},
                    {c.beta, w->ui->beta, w->ui->fit_beta},
                    {c.gamma, w->ui->gamma, w->ui->fit_gamma}};
        for (const auto& r : rows) {
            EXPECT_EQ(r.box->isEnabled(), !r.fixed) << c.group << " " << r.box->objectName().toStdString();
            EXPECT_EQ(r.tick->isEnabled(), !r.fixed) << c.group << " " << r.tick->objectName().toStdString();
            if (r.fixed) {
                // Disabling a Qt check box does not clear its tick, so the tick needs a check of
                // its own.
                EXPECT_FALSE(r.tick->isChecked()) << c.group;
            }
        }
    }
}

} // namespace
