// The satellites window driven as a person would, on a real magnetic phase and a pattern with the
// satellites of a known q picked: OK refused before a search, Cancel and Esc keep q, a search finds q
// within its uncertainties and OK writes it exactly, a hand-set q follows the result's tie, removed
// satellites leave the rows alone, and the geometry is kept.
#include "tools/powder/satellites_window.h"
#include "ui_satellites_window.h"

#include "message_boxes.h"
#include "model/magmode.h"
#include "model/powderpattern.h"
#include "satellite_fixture.h"
#include "tools/powder/qvec_search.h"
#include "widget_test_support.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <set>

namespace {

using satellitefixture::orthorhombicMagnet;

// The pattern holds counts of 100 + 2θ, so the window's plot has something to show.
std::unique_ptr<PowderPattern> withSatellites(MagMode* phase, const Eigen::Vector3d& q, int count,
                                              const Eigen::Vector3d& start)
{
    return satellitefixture::withSatellites(phase, q, count, start, true);
}

// What the host saw; it outlives the window, which owns the host.
struct Seen
{
    std::vector<PowderPattern*> patterns;
    int writes = 0, closes = 0, drawn = 0;
    QMap<double, double> lastDrawn;
};

class TestHost : public SatellitesHost
{
public:
    explicit TestHost(Seen* seen) : seen(seen) {}
    int currentPattern() const override { return 0; }
    int currentPhase() const override { return 0; }
    const PowderPattern* pattern(int index) const override
    {
        return index >= 0 && index < int(seen->patterns.size()) ? seen->patterns[std::size_t(index)] : nullptr;
    }
    void moveSatellite(int i, double shownX) override
    {
        QMap<double, double>& s = seen->patterns[0]->observedSatellites[0];
        const double old = (s.cbegin() + i).key();
        s.remove(old);
        s.insert(shownX, 100.0 + shownX);
    }
    void showCalculatedSatellites(int index, int phase, const QMap<double, double>& satellites) override
    {
        seen->patterns[std::size_t(index)]->calculatedSatellites[std::size_t(phase)] = satellites;
        seen->lastDrawn = satellites;
        ++seen->drawn;
    }
    bool setPropagationVector(int index, int phase, const Eigen::Vector3d& q, QString* why) override
    {
        if (index < 0 || index >= int(seen->patterns.size())) {
            *why = QStringLiteral("gone");
            return false;
        }
        PowderPattern* p = seen->patterns[std::size_t(index)];
        p->qx[std::size_t(phase)] = q[0], p->qy[std::size_t(phase)] = q[1], p->qz[std::size_t(phase)] = q[2];
        ++seen->writes;
        return true;
    }
    void satellitesClosed() override { ++seen->closes; }

private:
    Seen* seen;
};

Eigen::Vector3d qOf(const PowderPattern& p)
{
    return Eigen::Vector3d(p.qx[0], p.qy[0], p.qz[0]);
}

class SatellitesWindow : public ::testing::Test
{
protected:
    void open(const Eigen::Vector3d& q, int count = 10)
    {
        clearTestSettings();
        pattern = withSatellites(phase.get(), q, count, start);
        seen.patterns = {pattern.get()};
        w = new satellites_window(nullptr, std::make_unique<TestHost>(&seen));
        w->createTable();
        w->show();
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    }
    // Only the given symmetry boxes checked.
    void choose(std::initializer_list<QCheckBox*> boxes)
    {
        for (QCheckBox* b : w->findChildren<QCheckBox*>())
            b->setChecked(false);
        for (QCheckBox* b : boxes)
            b->setChecked(true);
    }
    void TearDown() override
    {
        if (w) w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QPushButton* ok() { return w->ui->buttonBox->button(QDialogButtonBox::Ok); }
    QPushButton* cancel() { return w->ui->buttonBox->button(QDialogButtonBox::Cancel); }

    const Eigen::Vector3d start{0.11, 0.22, 0.33};
    std::unique_ptr<MagMode> phase = orthorhombicMagnet();
    std::unique_ptr<PowderPattern> pattern;
    Seen seen;
    QPointer<satellites_window> w;
};

TEST_F(SatellitesWindow, ListsTheSatellitesAndRefusesOkBeforeASearch)
{
    open({0.5, 0, 0});
    const QList<double> keys = pattern->observedSatellites[0].keys();
    ASSERT_EQ(w->ui->satellites->rowCount(), keys.size());
    auto* first = qobject_cast<QDoubleSpinBox*>(w->ui->satellites->cellWidget(0, 0));
    ASSERT_NE(first, nullptr);
    EXPECT_NEAR(first->value(), keys[0], 0.005);
    EXPECT_FALSE(w->ui->qx->isEnabled());
    EXPECT_FALSE(w->ui->qSlider->isEnabled());
    EXPECT_FALSE(ok()->isEnabled());
    // Even a forced OK writes nothing: the disabled 0 0 0 never reaches the pattern.
    w->on_buttonBox_accepted();
    EXPECT_EQ(seen.writes, 0);
    EXPECT_TRUE(w->isVisible());
    QTest::mouseClick(cancel(), Qt::LeftButton);
    EXPECT_EQ(seen.writes, 0);
    EXPECT_EQ(qOf(*pattern), start);
    EXPECT_EQ(seen.closes, 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull()); // deleted on close
}

TEST_F(SatellitesWindow, FindsQWithinItsUncertaintiesAndOkWritesIt)
{
    open({0.1234, 0, 0});
    choose({w->ui->qa00});
    QTest::mouseClick(w->ui->findButton, Qt::LeftButton);
    const qvecsearch::Outcome& o = w->searchOutcome();
    ASSERT_FALSE(o.results.empty());
    const fitresults& best = o.results.front();
    EXPECT_NEAR(best.values[0], 0.1234, std::max(3 * best.errors[0], 1e-5));
    EXPECT_EQ(w->ui->results->rowCount(), int(o.results.size()));
    EXPECT_EQ(w->shownResult(), 0);
    EXPECT_TRUE(ok()->isEnabled());
    EXPECT_TRUE(w->ui->qx->isEnabled());
    EXPECT_NEAR(w->ui->qx->value(), 0.123, 1e-9); // three decimals shown
    // Calculated positions at the picked ones, their (hkl), and the calculated satellites drawn.
    const int rows = w->ui->satellites->rowCount();
    for (int i = 0; i < rows; ++i) {
        auto* obs = qobject_cast<QDoubleSpinBox*>(w->ui->satellites->cellWidget(i, 0));
        auto* cal = qobject_cast<QDoubleSpinBox*>(w->ui->satellites->cellWidget(i, 1));
        auto* dif = qobject_cast<QDoubleSpinBox*>(w->ui->satellites->cellWidget(i, 2));
        auto* hkl = qobject_cast<QLabel*>(w->ui->satellites->cellWidget(i, 3));
        EXPECT_NEAR(cal->value(), obs->value(), 0.011) << i;
        EXPECT_NEAR(dif->value(), 0, 0.011) << i;
        EXPECT_TRUE(hkl->text().startsWith(QLatin1Char('('))) << hkl->text().toStdString();
    }
    EXPECT_EQ(seen.lastDrawn.size(), rows);
    auto* label = qobject_cast<QLabel*>(w->ui->results->cellWidget(0, 0));
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->text().contains(QStringLiteral("(0.123"))) << label->text().toStdString();
    QTest::mouseClick(ok(), Qt::LeftButton);
    EXPECT_EQ(seen.writes, 1);
    // The refined value, not the three decimals of the box.
    EXPECT_DOUBLE_EQ(pattern->qx[0], best.values[0]);
    EXPECT_DOUBLE_EQ(pattern->qy[0], 0.0);
    EXPECT_TRUE(pattern->calculatedSatellites[0].isEmpty()); // emptied at closing
    EXPECT_EQ(seen.closes, 1);
}

TEST_F(SatellitesWindow, HandSetQFollowsTheTieAndCancelKeepsTheOldQ)
{
    open({0.1, 0.1, 0});
    choose({w->ui->qaa0});
    QTest::mouseClick(w->ui->findButton, Qt::LeftButton);
    ASSERT_FALSE(w->searchOutcome().results.empty());
    EXPECT_EQ(w->searchOutcome().results.front().mode, QStringLiteral("aa0"));
    // Nothing focused since the result: the slider moves nothing.
    const Eigen::Vector3d found = w->chosen();
    w->ui->qSlider->setValue(30);
    EXPECT_EQ(w->chosen(), found);
    // Typing into qx: qy follows, qz stays.
    w->ui->qx->setFocus();
    w->ui->qx->clear();
    QTest::keyClicks(w->ui->qx, QStringLiteral("0.3"));
    QTest::keyClick(w->ui->qx, Qt::Key_Return);
    EXPECT_DOUBLE_EQ(w->chosen()[0], 0.3);
    EXPECT_DOUBLE_EQ(w->chosen()[1], 0.3);
    EXPECT_DOUBLE_EQ(w->chosen()[2], 0.0);
    EXPECT_DOUBLE_EQ(w->ui->qy->value(), 0.3);
    // The slider spans ±0.1 around the focused box's value; the tie follows.
    const int drawn = seen.drawn;
    w->ui->qSlider->setValue(40);
    EXPECT_NEAR(w->chosen()[0], 0.34, 1e-12);
    EXPECT_NEAR(w->chosen()[1], 0.34, 1e-12);
    EXPECT_GT(seen.drawn, drawn);
    // The calculated satellites of q = (0.34 0.34 0) lie elsewhere than those of the result.
    EXPECT_NE(seen.lastDrawn.firstKey(), pattern->observedSatellites[0].firstKey());
    // Focusing qy starts the slider at 0 from qy's value.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    QTest::mouseClick(w->ui->qy, Qt::LeftButton);
    EXPECT_EQ(w->ui->qSlider->value(), 0);
    w->ui->qSlider->setValue(-40);
    EXPECT_NEAR(w->chosen()[1], 0.30, 1e-12);
    EXPECT_NEAR(w->chosen()[0], 0.30, 1e-12);
    QTest::keyClick(w.data(), Qt::Key_Escape);
    EXPECT_EQ(seen.writes, 0);
    EXPECT_EQ(qOf(*pattern), start);
    EXPECT_EQ(seen.closes, 1);
}

TEST_F(SatellitesWindow, RemovedSatellitesLeaveTheRowsAloneAndGeometryIsKept)
{
    open({0.5, 0, 0});
    choose({w->ui->qa00});
    QTest::mouseClick(w->ui->findButton, Qt::LeftButton);
    ASSERT_FALSE(w->searchOutcome().results.empty());
    const std::size_t reflections = w->searchOutcome().results.front().reflections.size();
    QMap<double, double>& s = pattern->observedSatellites[0];
    while (s.size() > 3) {
        const double last = s.lastKey();
        s.remove(last);
    }
    w->createTable();
    ASSERT_EQ(w->ui->satellites->rowCount(), 3);
    ASSERT_GT(reflections, 3u);
    w->setCurrentResult(0); // more reflections than rows: only the rows there are written
    auto* cal = qobject_cast<QDoubleSpinBox*>(w->ui->satellites->cellWidget(2, 1));
    EXPECT_NEAR(cal->value(), s.keys()[2], 0.011);
    // A search refused with its reason keeps the results shown.
    s.clear();
    w->createTable();
    const std::vector<ShownBox> boxes = boxesShownBy([&] { QTest::mouseClick(w->ui->findButton, Qt::LeftButton); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("No satellite")));
    EXPECT_EQ(int(w->searchOutcome().results.size()), w->ui->results->rowCount());
    w->resize(980, 600);
    w->move(120, 130);
    QTest::mouseClick(cancel(), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    w = new satellites_window(nullptr, std::make_unique<TestHost>(&seen));
    EXPECT_EQ(w->size(), QSize(980, 600));
    EXPECT_EQ(QSettings().value(QStringLiteral("Quorvex/satellitesWindowPosition")).toPoint(), QPoint(120, 130));
}

} // namespace
