// The integration-grid dialog driven from the sample summary's "Set grid": it shows the first phase's
// counts, OK stores typed ones through the model operation, Cancel keeps them, and a stored count outside
// 1 to 16 is said rather than silently replaced.
#include "tools/datared/absgeom_window.h"
#include "ui_absgeom_window.h"

#include "model/magmode.h"
#include "sample_test_host.h"
#include "tools/sample/sampleinfo_window.h"
#include "ui_sampleinfo_window.h"
#include "widget_test_support.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class GridDialogFlow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clearTestSettings();
        doc = std::make_unique<ProjectHost>();
        ASSERT_TRUE(commitBccIron(*doc).isEmpty());
        info = new SampleInfo_window(doc.get(), 0, std::make_unique<DocumentSampleHost>(*doc));
        info->setAttribute(Qt::WA_DeleteOnClose);
        info->show();
    }
    Absgeom_window* openGrid()
    {
        QTest::mouseClick(info->ui->grid, Qt::LeftButton);
        return qobject_cast<Absgeom_window*>(info->gridWindow.data());
    }
    static void type(QSpinBox* box, const char* text)
    {
        box->selectAll();
        QTest::keyClicks(box, text);
    }
    const AbsorptionCorrection& crystal() const { return doc->project.phases().front()->absorption; }
    // Stores the first phase's counts through the host's model operation, as a file read would.
    void storeCounts(int nx, int ny, int nz)
    {
        ASSERT_TRUE(doc->changeModel([&](std::vector<MagMode*>& phases, std::vector<int>& changed, QString*) {
            AbsorptionCorrection& c = phases.front()->absorption;
            c.nx = nx;
            c.ny = ny;
            c.nz = nz;
            changed.push_back(0);
            return true;
        }));
    }
    std::unique_ptr<ProjectHost> doc;
    SampleInfo_window* info = nullptr;
};

TEST_F(GridDialogFlow, ShowsAndStoresTheFirstPhasesCounts)
{
    ASSERT_NE(info, nullptr);
    storeCounts(4, 7, 16);
    Absgeom_window* d = openGrid();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->ui->nx->value(), 4);
    EXPECT_EQ(d->ui->ny->value(), 7);
    EXPECT_EQ(d->ui->nz->value(), 16);
    EXPECT_FALSE(d->ui->note->isVisibleTo(d));
    type(d->ui->nx, "12");
    type(d->ui->nz, "99"); // the box keeps what it can hold
    QTest::mouseClick(d->ui->buttonBox->button(QDialogButtonBox::Ok), Qt::LeftButton);
    EXPECT_EQ(crystal().nx, 12);
    EXPECT_EQ(crystal().ny, 7);
    EXPECT_GE(crystal().nz, 1);
    EXPECT_LE(crystal().nz, 16);
    EXPECT_FALSE(d->isVisible());

    // A second "Set grid" opens another dialog; Cancel stores nothing.
    Absgeom_window* second = openGrid();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, d);
    type(second->ui->ny, "2");
    QTest::mouseClick(second->ui->buttonBox->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    EXPECT_EQ(crystal().ny, 7);
}

TEST_F(GridDialogFlow, SaysWhenAStoredCountLiesOutsideItsRange)
{
    ASSERT_NE(info, nullptr);
    storeCounts(40, crystal().ny, crystal().nz);
    Absgeom_window* d = openGrid();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->ui->note->isVisibleTo(d));
    EXPECT_TRUE(d->ui->note->text().contains("40"));
    EXPECT_EQ(crystal().nx, 40); // opening changes nothing
}

} // namespace
