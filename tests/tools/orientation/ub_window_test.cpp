// The orientation-matrix window driven as a person would: opened on a document's host as the launcher
// opens it, on a typed phase, "Calc UB" with the default directions, offsets by slider and box, pastes
// from the clipboard, and OK storing the table (offsets included) in the model; a singular table is not
// stored. (The main window's vertical axis of a stored normal-beam matrix: tests/app/main_window.)
#include "tools/orientation/ub_window.h"
#include "ui_ub_window.h"

#include "message_boxes.h"
#include "orientation_host.h"

#include "symmetry/rotmats.h"
#include "tools/orientation/ub_calc.h"
#include "widgets/app_settings.h"
#include "widgets/window_place.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <cmath>
#include <gtest/gtest.h>

namespace {

class UBWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString refused = s.apply(s.bccIron(cellOf(5.1, 6.3, 7.7, 82, 97, 111)));
        ASSERT_TRUE(refused.isEmpty()) << refused.toStdString();
    }
    UB_window* open() { return s.open<UB_window>("actionOrientation_matrix"); }
    Eigen::Matrix3d B() const
    {
        const std::array<double, 6> c = s.phase().cell();
        return ubcalc::busingLevy((ubcalc::Cell() << c[0], c[1], c[2], c[3], c[4], c[5]).finished());
    }
    // The paste menu as a right click on cell (row, column) opens it.
    QMenu* pasteMenu(UB_window* w, int row, int column)
    {
        const QRect r = w->ui->UB_table->visualRect(w->ui->UB_table->model()->index(row, column));
        w->on_customTableContextMenuRequested(r.center());
        return w->ui->UB_table->findChildren<QMenu*>().last();
    }
    QAction* action(QMenu* menu, const char* text)
    {
        for (QAction* a : menu->actions())
            if (a->text() == QLatin1String(text)) return a;
        return nullptr;
    }
    OrientationHost s;
};

TEST_F(UBWindow, OpensWithZerosAndTheDefaultDirections)
{
    UB_window* w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), "Orientation matrix");
    EXPECT_TRUE(windowplace::keptOnTop(*w));
    EXPECT_EQ(w->ui->vec1L->value(), 1.0);
    EXPECT_EQ(w->ui->vec1type->currentText(), "direct");
    EXPECT_EQ(w->ui->vec2H->value(), 1.0);
    EXPECT_EQ(w->ui->vec2type->currentText(), "reciprocal");
    EXPECT_EQ(w->ui->label_3->text(), "|| z");
    EXPECT_EQ(w->getUB(), Eigen::Matrix3d::Zero());
    EXPECT_EQ(w->ui->phiLabel->text(), QString(QChar(0x0394)) + QChar(0x03c6) + " :");
    EXPECT_EQ(open(), w); // raised, not a second one
    EXPECT_EQ(s.host->findChildren<UB_window*>().size(), 1u);
    w->close();
    EXPECT_EQ(s.openWindow<UB_window>(), nullptr); // it told its host it is gone
}

TEST_F(UBWindow, CalcUBWithTheDefaultsIsBAndOkStoresIt)
{
    UB_window* w = open();
    QTest::mouseClick(w->ui->calcUB, Qt::LeftButton);
    EXPECT_TRUE(w->getUB().isApprox(B(), 1e-6)) << w->getUB();
    w->ui->buttonBox->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(s.openWindow<UB_window>(), nullptr);
    EXPECT_TRUE(s.orientationMatrix().isApprox(B(), 1e-6));
    // opened again: the table shows the stored matrix, the directions come from it
    w = open();
    EXPECT_TRUE(w->getUB().isApprox(B(), 1e-6));
    EXPECT_NEAR(w->ui->vec1L->value(), 1.0, 1e-9);
    EXPECT_NEAR(w->ui->vec2H->value(), 1.0, 1e-9);
}

TEST_F(UBWindow, ParallelDirectionsAreRefused)
{
    UB_window* w = open();
    w->ui->vec1H->setValue(1);
    w->ui->vec1L->setValue(0);
    w->ui->vec1type->setCurrentIndex(1); // a* along z and a* along x
    const std::vector<ShownBox> boxes = boxesShownBy([&] { QTest::mouseClick(w->ui->calcUB, Qt::LeftButton); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Vectors are not perpendicular!");
    EXPECT_EQ(w->getUB(), Eigen::Matrix3d::Zero());
}

// The slider and its box stay in step; the table shows the turned matrix, OK stores it, the base stays.
TEST_F(UBWindow, OffsetsTurnTheTableAndOkStoresTheTurnedMatrix)
{
    UB_window* w = open();
    QTest::mouseClick(w->ui->calcUB, Qt::LeftButton);
    w->ui->phiSlider->setValue(30);
    EXPECT_EQ(w->ui->phiOffset->value(), 30.0);
    const Instrument& in = s.instrument();
    const Eigen::Matrix3d turned = in.trans.transpose() * RotZ(-in.phisense * 30.0) * in.trans * B();
    EXPECT_TRUE(w->getUB().isApprox(turned, 1e-5)) << w->getUB();
    w->ui->phiOffset->setValue(29.7);
    EXPECT_EQ(w->ui->phiSlider->value(), 29);
    EXPECT_TRUE(w->baseUB().isApprox(B(), 1e-12));
    w->ui->buttonBox->button(QDialogButtonBox::Ok)->click();
    const Eigen::Matrix3d stored = in.trans.transpose() * RotZ(-in.phisense * 29.7) * in.trans * B();
    EXPECT_TRUE(s.orientationMatrix().isApprox(stored, 1e-5));
}

TEST_F(UBWindow, PasteFromTheClipboard)
{
    UB_window* w = open();
    QApplication::clipboard()->setText("1 2 3\n4 5 6\n7 8 9\n");
    QMenu* menu = pasteMenu(w, 0, 0);
    EXPECT_FALSE(action(menu, "paste value")->isEnabled());
    EXPECT_FALSE(action(menu, "paste row (3 values)")->isEnabled());
    ASSERT_TRUE(action(menu, "paste UB matrix (9 values)")->isEnabled());
    action(menu, "paste UB matrix (9 values)")->trigger();
    Eigen::Matrix3d rows;
    rows << 1, 2, 3, 4, 5, 6, 7, 8, 9;
    EXPECT_EQ(w->getUB(), rows);
    pasteMenu(w, 0, 0);
    action(w->ui->UB_table->findChildren<QMenu*>().last(), "paste transposed UB matrix (9 values)")->trigger();
    EXPECT_EQ(w->getUB(), Eigen::Matrix3d(rows.transpose()));

    QApplication::clipboard()->setText("0.5 0.25 0.125");
    menu = pasteMenu(w, 1, 2);
    EXPECT_FALSE(action(menu, "paste value")->isEnabled());
    EXPECT_TRUE(action(menu, "paste column (3 values)")->isEnabled());
    action(menu, "paste row (3 values)")->trigger();
    EXPECT_EQ(w->getUB().row(1), Eigen::RowVector3d(0.5, 0.25, 0.125));

    QApplication::clipboard()->setText("angle 0.123456789");
    menu = pasteMenu(w, 2, 1);
    ASSERT_TRUE(action(menu, "paste value")->isEnabled());
    action(menu, "paste value")->trigger();
    EXPECT_EQ(w->ui->UB_table->item(2, 1)->text(), "0.123457");
    EXPECT_EQ(s.orientationMatrix(), Eigen::Matrix3d::Zero()); // pasting changes only the table
}

// A singular matrix is refused: the model keeps its matrix and the window stays open. (The host says why
// in its box: the main window's tests.)
TEST_F(UBWindow, ASingularTableIsNotStored)
{
    UB_window* w = open();
    QApplication::clipboard()->setText("1 2 3 2 4 6 0 0 1");
    QMenu* menu = pasteMenu(w, 0, 0);
    action(menu, "paste UB matrix (9 values)")->trigger();
    // The host's refusal says why; the window adds no box of its own.
    const std::vector<ShownBox> boxes =
        boxesShownBy([&] { w->ui->buttonBox->button(QDialogButtonBox::Ok)->click(); });
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(s.orientationMatrix(), Eigen::Matrix3d::Zero());
    EXPECT_EQ(s.openWindow<UB_window>(), w);
    EXPECT_TRUE(w->isVisible());
}

// The Busing & Levy (1967) B matrix written out from the cell: the reciprocal lengths and angles from the
// direct ones, then B = [[a*, b* cos g*, c* cos b*], [0, b* sin g*, -c* sin b* cos alpha], [0, 0, 1/c]].
Eigen::Matrix3d busingLevyB(double a, double b, double c, double alphaDeg, double betaDeg, double gammaDeg)
{
    const double d = std::acos(-1.0) / 180;
    const double ca = std::cos(alphaDeg * d), cb = std::cos(betaDeg * d), cg = std::cos(gammaDeg * d);
    const double sa = std::sin(alphaDeg * d), sb = std::sin(betaDeg * d), sg = std::sin(gammaDeg * d);
    const double V = a * b * c * std::sqrt(1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg);
    const double as = b * c * sa / V, bs = a * c * sb / V, cs = a * b * sg / V;
    const double cbs = (ca * cg - cb) / (sa * sg), cgs = (ca * cb - cg) / (sa * sb);
    const double sbs = std::sqrt(1 - cbs * cbs), sgs = std::sqrt(1 - cgs * cgs);
    Eigen::Matrix3d B;
    B << as, bs * cgs, cs * cbs, 0, bs * sgs, -cs * sbs * ca, 0, 0, 1 / c;
    return B;
}

// The window follows the cell: opened on one cell, the phase's cell changed by an Apply elsewhere, its
// Calc UB with the default directions (c along z, a* along x: U is the identity) is B of the new cell.
TEST_F(UBWindow, CalcUBUsesTheCellAsItIsNow)
{
    struct Case
    {
        const char* name;
        structurecalc::Cell opened, now;
    };
    const Case cases[] = {
        {"cubic a = 5 to 6", cellOf(5, 5, 5, 90, 90, 90), cellOf(6, 6, 6, 90, 90, 90)},
        {"cubic to monoclinic", cellOf(5, 5, 5, 90, 90, 90), cellOf(5.2, 6.1, 7.3, 90, 104.5, 90)},
        {"monoclinic to triclinic", cellOf(5.2, 6.1, 7.3, 90, 104.5, 90), cellOf(5.1, 6.3, 7.7, 82, 97, 111)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(s.apply(s.typed(QStringLiteral("P-1"), c.opened,
                                    {ProjectHost::siteRow(QStringLiteral("Fe"), {0, 0, 0})}))
                        .isEmpty());
        UB_window* w = open();
        ASSERT_TRUE(s.apply(s.typed(QStringLiteral("P-1"), c.now,
                                    {ProjectHost::siteRow(QStringLiteral("Fe"), {0, 0, 0})}))
                        .isEmpty());
        QTest::mouseClick(w->ui->calcUB, Qt::LeftButton);
        const Eigen::Matrix3d expected =
            busingLevyB(c.now[0], c.now[1], c.now[2], c.now[3], c.now[4], c.now[5]);
        EXPECT_TRUE(w->getUB().isApprox(expected, 1e-5)) << w->getUB() << "\n\n" << expected;
        // U B of any orientation keeps the reciprocal metric: (UB)^T UB = B^T B.
        EXPECT_TRUE((w->getUB().transpose() * w->getUB()).isApprox(expected.transpose() * expected, 1e-5));
        w->close();
    }
}

// A matrix stored by another road replaces a table that showed the model's; a table the person typed into
// stays as typed.
TEST_F(UBWindow, TheTableFollowsTheModelsMatrixUntilItIsEdited)
{
    UB_window* w = open();
    Eigen::Matrix3d first;
    first << 0.2, 0, 0, 0, 0.2, 0, 0, 0, 0.2;
    ASSERT_TRUE(s.host->changeOrientation(nullptr, &first));
    EXPECT_TRUE(w->getUB().isApprox(first, 1e-9)) << w->getUB();
    w->ui->UB_table->item(0, 1)->setText(QStringLiteral("0.01"));
    Eigen::Matrix3d second = first * 0.5;
    ASSERT_TRUE(s.host->changeOrientation(nullptr, &second));
    EXPECT_DOUBLE_EQ(w->getUB()(0, 1), 0.01);
    EXPECT_DOUBLE_EQ(w->getUB()(0, 0), 0.2);
    w->close();
}

} // namespace
