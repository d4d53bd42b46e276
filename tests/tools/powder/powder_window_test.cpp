// The powder simulator driven as a person would: opened as the program's launcher opens it on a document
// holding a bcc iron phase, its sliders moved, reset, closed with Esc, two of them open, phases added and
// deleted, the axis cycled, the range typed, the instrument changed, the curves exported and the geometry
// kept.
#include "tools/powder/powder_window.h"
#include "ui_powder_window.h"

#include "app/tool_windows.h"
#include "failing_allocator.h"
#include "first_pass.h"
#include "message_boxes.h"
#include "model/atominfo.h"
#include "model/magmode.h"
#include "model/powderpattern.h"
#include "project_host.h"
#include "tools/powder/powder_presets.h"
#include "tools/powder/powder_windows.h"
#include "widget_test_support.h"
#include "widgets/customplotzoom.h"
#include "widgets/theme.h"
#include "widgets/theme_notifier.h"
#include "widgets/window_place.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QTableWidget>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <set>
#include <gtest/gtest.h>

namespace {

constexpr double kPi = 3.14159265358979323846;

double peakIn(const QVector<double>& x, const QVector<double>& y, double lo, double hi)
{
    double best = -1, at = std::nan("");
    for (int i = 0; i < x.size(); ++i)
        if (x[i] >= lo && x[i] <= hi && y[i] > best) best = y[i], at = x[i];
    return at;
}

QStringList texts(const std::vector<ShownBox>& boxes)
{
    QStringList t;
    for (const ShownBox& b : boxes)
        t << b.text;
    return t;
}

// A document's host, and the simulators opened on it as the program's launcher opens them: made by the
// family's factory with the number already open, then shown, raised and activated.
class SimulatorHost
{
public:
    SimulatorHost()
    {
        clearTestSettings();
        host = std::make_unique<ProjectHost>();
        addPowderWindows(table);
    }
    Powder_window* open()
    {
        QWidget* w = table.find(QStringLiteral("actionPowder_pattern"))->make(host.get(), int(openWindows().size()));
        w->show();
        w->raise();
        w->activateWindow();
        return static_cast<Powder_window*>(w);
    }
    // The simulators that have not told the host they are gone, in opening order.
    std::vector<Powder_window*> openWindows() const
    {
        std::vector<Powder_window*> out;
        for (Powder_window* w : host->findChildren<Powder_window*>(QString(), Qt::FindDirectChildrenOnly))
            if (std::find(host->forgotten.begin(), host->forgotten.end(), w) == host->forgotten.end())
                out.push_back(w);
        return out;
    }
    // The record of the phase as the panels hold it once typed: group, cell and sites, the wavelength and
    // vertical axis at the panels' first values.
    phaseedit::PhaseEdit typed(const QString& group, double a, double b, double c,
                               std::vector<phaseedit::SiteRow> sites) const
    {
        phaseedit::PhaseEdit r = host->recordOfGroup(group, (structurecalc::Cell() << a, b, c, 90, 90, 90).finished());
        r.sites = std::move(sites);
        r.wavelength = 1;
        r.verticalAxis = Eigen::Vector3d::UnitZ();
        return r;
    }
    // Im-3m, a = 2.8665, one site at the origin (B 0.35): a magnetic label gives it a zero moment.
    phaseedit::PhaseEdit bccIron(const QString& label = QStringLiteral("Fe"), double a = 2.8665) const
    {
        return typed(QStringLiteral("Im-3m"), a, a, a, {ProjectHost::siteRow(label, {0, 0, 0}, 0.35)});
    }
    // As the group is typed and the apply step commits the record into the shown phase (or adds one).
    QString apply(const phaseedit::PhaseEdit& record, int index = -1)
    {
        return host->applyTyped(record.groupSymbol, record, index < 0 ? host->shown : index);
    }
    const MagMode& phase() { return *host->phaseList()[std::size_t(host->shown)]; }
    // As the settings dialog and the mode shortcut switch: the preferences, then the program's theme.
    void mode(const QString& colour, bool dark)
    {
        host->changePreferences([&](App_settings& p) {
            p.themeColor = colour;
            p.darkMode = dark;
        });
        ThemeNotifier::instance().announce(colour, dark);
    }

    std::unique_ptr<ProjectHost> host;
    toolwindows::Factories table;
};

class PowderWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString refused = s.apply(s.bccIron());
        ASSERT_TRUE(refused.isEmpty()) << refused.toStdString();
    }
    Powder_window* open() { return s.open(); }
    SimulatorHost s;
};

TEST_F(PowderWindow, OpensOnThePhaseWithPeaksAtBraggAnglesScaledTo100)
{
    Powder_window* w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->ui->instrument->currentText(), QStringLiteral("V4P"));
    EXPECT_EQ(w->ui->configuration->currentText(), QStringLiteral("high flux, PG(002)"));
    EXPECT_TRUE(windowplace::keptOnTop(*w));
    EXPECT_DOUBLE_EQ(w->ui->cellA->value(), 2.8665);
    EXPECT_EQ(w->ui->cellASlider->value(), 286650);
    EXPECT_EQ(w->ui->cellASlider->minimum(), 143325);
    const powdersim::Curves& c = w->curves();
    double top = 0;
    for (double v : c.yGlobal)
        top = std::max(top, v);
    EXPECT_NEAR(top, 100.0, 1e-9);
    // bcc: h + k + l even.
    for (double n : {2.0, 4.0}) {
        const double d = 2.8665 / std::sqrt(n);
        const double expected = 2 * std::asin(2.524575 / (2 * d)) * 180 / kPi;
        EXPECT_NEAR(peakIn(c.xGlobal, c.yGlobal, expected - 1, expected + 1), expected, 0.11) << n;
    }
}

// A calculation that cannot copy the phase (the model too large for the memory left) empties the plot and
// says so once, however often it is asked again; the next one that works draws the pattern again. The
// document is only read.
TEST_F(PowderWindow, ACalculationThatRunsOutOfMemoryEmptiesThePlotAndSaysSoOnce)
{
    Powder_window* w = open();
    ASSERT_NE(w, nullptr);
    ASSERT_GT(w->ui->plot->graphCount(), 0);
    const double a = s.phase().a;
    std::vector<ShownBox> boxes;
    for (double lambda : {2.0, 2.1}) {
        FailingAllocation failing(sizeof(MagMode)); // the copy of the phase the calculation works on
        const std::vector<ShownBox> shown = boxesShownBy([&] { w->ui->lambda->setValue(lambda); });
        EXPECT_TRUE(failing.failed()) << lambda;
        boxes.insert(boxes.end(), shown.begin(), shown.end());
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.contains(QLatin1String("not enough memory"))) << boxes[0].text.toStdString();
    EXPECT_EQ(w->ui->plot->graphCount(), 0);
    EXPECT_EQ(s.phase().a, a);
    EXPECT_TRUE(boxesShownBy([&] { w->ui->lambda->setValue(2.524575); }).empty());
    ASSERT_GT(w->ui->plot->graphCount(), 0);
    const double d = a / std::sqrt(2.0), expected = 2 * std::asin(2.524575 / (2 * d)) * 180 / kPi;
    EXPECT_NEAR(peakIn(w->curves().xGlobal, w->curves().yGlobal, expected - 1, expected + 1), expected, 0.11);
}

// A calculation past its time shows its progress: an opening one is left to the window once shown, and
// gives the curves of one made before the window; one stopped by Cancel shows nothing, and the next
// calculation makes the whole pattern again (not the stopped part).
TEST_F(PowderWindow, ALongCalculationShowsItsProgressAndCancelLeavesNoPartialPattern)
{
    Powder_window* direct = open();
    ASSERT_NE(direct, nullptr);
    const powdersim::Curves expected = direct->curves();
    ASSERT_GT(expected.maxIntensity, 0);
    struct Restore
    {
        int keep = powdersim::progressAfterMs;
        ~Restore() { powdersim::progressAfterMs = keep; }
    } restore;
    powdersim::progressAfterMs = 0;
    auto sameCurves = [&](const powdersim::Curves& c) {
        ASSERT_EQ(c.yGlobal.size(), expected.yGlobal.size());
        for (int i = 0; i < c.yGlobal.size(); ++i)
            ASSERT_NEAR(c.yGlobal[i], expected.yGlobal[i], 1e-9) << i;
    };

    QPointer<Powder_window> w;
    {
        AtFirstPass at([](QWidget&) {});
        w = open();
        EXPECT_TRUE(w->curves().yGlobal.isEmpty()) << "computed before the window was shown";
        settleEndings();
        EXPECT_TRUE(at.done) << "no progress was shown";
    }
    ASSERT_TRUE(w);
    sameCurves(w->curves());

    const double lambda = w->ui->lambda->value();
    {
        AtFirstPass at([](QWidget& window) {
            for (QProgressDialog* d : window.findChildren<QProgressDialog*>())
                if (d->isVisible()) QTest::mouseClick(d->findChild<QPushButton*>(), Qt::LeftButton);
        });
        w->ui->lambda->setValue(2.0);
        EXPECT_TRUE(at.done);
    }
    ASSERT_TRUE(w && w->isVisible());
    EXPECT_EQ(w->ui->plot->graphCount(), 0);
    EXPECT_TRUE(w->curves().yGlobal.isEmpty());
    EXPECT_NEAR(s.phase().a, 2.8665, 1e-12);
    w->ui->lambda->setValue(lambda);
    EXPECT_GT(w->ui->plot->graphCount(), 0);
    sameCurves(w->curves());
}

TEST_F(PowderWindow, SlidersWriteThePhaseWithTheCubicTiesAndResetRestores)
{
    Powder_window* w = open();
    ASSERT_NE(w, nullptr);
    const int before = w->refreshCount();
    w->ui->cellASlider->setValue(290000); // as a drag leaves it
    EXPECT_DOUBLE_EQ(s.phase().cell()[0], 2.9);
    EXPECT_DOUBLE_EQ(s.phase().cell()[1], 2.9);
    EXPECT_DOUBLE_EQ(s.phase().cell()[2], 2.9);
    EXPECT_DOUBLE_EQ(w->ui->cellB->value(), 2.9);
    EXPECT_FALSE(w->ui->cellB->isEnabled());
    EXPECT_EQ(w->refreshCount(), before + 1); // one write, one refresh
    // The pattern follows: (110) moves to the new cell.
    const double d = 2.9 / std::sqrt(2.0);
    const double expected = 2 * std::asin(2.524575 / (2 * d)) * 180 / kPi;
    EXPECT_NEAR(peakIn(w->curves().xGlobal, w->curves().yGlobal, expected - 1, expected + 1), expected, 0.11);
    QTest::mouseClick(w->ui->resetParameters, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(s.phase().cell()[0], 2.8665);
    EXPECT_DOUBLE_EQ(w->ui->cellA->value(), 2.8665);
}

TEST_F(PowderWindow, ACellCommittedToTheDocumentIsShownAndKept)
{
    Powder_window* w = open();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(s.apply(s.bccIron(QStringLiteral("Fe"), 2.95)).isEmpty());
    EXPECT_DOUBLE_EQ(w->ui->cellA->value(), 2.95);
    w->ui->cellQxSlider->setValue(100);
    EXPECT_DOUBLE_EQ(s.phase().cell()[0], 2.95);
    EXPECT_DOUBLE_EQ(s.phase().propagationVector.x(), 0.1);
}

TEST_F(PowderWindow, EscAsksAndYesRestoresThenTheWindowIsGone)
{
    QPointer<Powder_window> w = open();
    ASSERT_TRUE(w);
    w->ui->cellASlider->setValue(295000);
    ASSERT_DOUBLE_EQ(s.phase().cell()[0], 2.95);
    EXPECT_EQ(boxesShownBy([&] { QTest::keyClick(w.data(), Qt::Key_Escape); }, QMessageBox::Yes).size(), 1u);
    EXPECT_DOUBLE_EQ(s.phase().cell()[0], 2.8665);
    EXPECT_EQ(s.host->forgotten, std::vector<QWidget*>{w.data()}); // it told its host it is gone
    EXPECT_TRUE(s.openWindows().empty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
}

TEST_F(PowderWindow, NoKeepsTheChangedModel)
{
    Powder_window* w = open();
    w->ui->cellASlider->setValue(295000);
    EXPECT_EQ(boxesShownBy([&] { w->close(); }, QMessageBox::No).size(), 1u);
    EXPECT_DOUBLE_EQ(s.phase().cell()[0], 2.95);
}

TEST_F(PowderWindow, BothOfTwoFollowEveryChangeAndTheOlderWritesItsOwnPhase)
{
    Powder_window* older = open();
    Powder_window* newer = open();
    ASSERT_NE(older, newer);
    EXPECT_FALSE(windowplace::keptOnTop(*newer));
    const int olderCount = older->refreshCount(), newerCount = newer->refreshCount();
    ASSERT_TRUE(s.apply(s.bccIron()).isEmpty());
    EXPECT_EQ(older->refreshCount(), olderCount + 1);
    EXPECT_EQ(newer->refreshCount(), newerCount + 1);
    // One edit of the older one: each recomputes once.
    older->ui->cellASlider->setValue(288000);
    EXPECT_DOUBLE_EQ(s.phase().cell()[0], 2.88);
    EXPECT_EQ(older->refreshCount(), olderCount + 2);
    EXPECT_EQ(newer->refreshCount(), newerCount + 2);
    EXPECT_DOUBLE_EQ(newer->ui->cellA->value(), 2.88);
    // The newer one changed nothing: it closes without offering to take back the older one's change.
    EXPECT_TRUE(boxesShownBy([&] { newer->close(); }, QMessageBox::Yes).empty());
    EXPECT_DOUBLE_EQ(s.phase().cell()[0], 2.88);
    EXPECT_EQ(s.openWindows(), std::vector<Powder_window*>{older});
}

TEST_F(PowderWindow, PhasesAddedAndDeletedKeepTheSimulatorInStep)
{
    Powder_window* w = open();
    // A copy of the phase, committed as a second one and shown.
    ASSERT_TRUE(s.apply(s.bccIron(), 1).isEmpty());
    s.host->showPhase(1);
    const PhaseView phases = s.host->phaseList();
    ASSERT_EQ(phases.size(), 2u);
    EXPECT_EQ(w->simulation().phases.size(), 2u);
    EXPECT_EQ(w->ui->phase->count(), 2);
    EXPECT_EQ(w->shownPhaseId(), phases[1]->id);
    EXPECT_EQ(w->curves().yPhase.size(), 2u);
    // Deleting the shown phase: the simulator drops it and shows the remaining one.
    ASSERT_TRUE(s.host->deletePhase(1));
    ASSERT_EQ(phases.size(), 1u);
    w->ui->u->setValue(1.2); // a profile change recomputes without the host's refresh
    EXPECT_EQ(w->simulation().phases.size(), 1u);
    EXPECT_EQ(w->shownPhaseId(), phases[0]->id);
    EXPECT_EQ(w->ui->phase->count(), 1);
}

TEST_F(PowderWindow, AxisCycleRangesAndInstrumentsDoNotBreak)
{
    Powder_window* w = open();
    QTest::mouseClick(w->ui->xAxisButton, Qt::LeftButton); // Q
    QTest::mouseClick(w->ui->xAxisButton, Qt::LeftButton); // d: 2θ = 0 has none
    EXPECT_EQ(w->simulation().xAxis, 2);
    EXPECT_TRUE(std::isfinite(w->simulation().plotXRange.upper));
    w->ui->tthmax->setValue(3.0);
    EXPECT_NEAR(w->simulation().plotXRange.upper, 3.0, 1e-9);
    QTest::mouseClick(w->ui->xAxisButton, Qt::LeftButton); // back to 2θ
    EXPECT_EQ(w->simulation().xAxis, 0);
    // Beyond 160° the grid is rebuilt up to the asked bound.
    w->ui->tthmax->setValue(175);
    EXPECT_NEAR(w->simulation().x.last(), 175, 0.05);
    // A range without reflections only narrows the view.
    w->ui->tthmin->setValue(1);
    w->ui->tthmax->setValue(5);
    EXPECT_EQ(w->simulation().plotXRange, PowderPattern::Range(1, 5));
    w->ui->instrument->setCurrentText(QStringLiteral("WISH"));
    EXPECT_EQ(w->ui->configuration->currentText(), QStringLiteral("bank 1_10"));
    EXPECT_FALSE(w->simulation().constantWavelength);
    EXPECT_EQ(w->simulation().x.first(), 4000);
    EXPECT_TRUE(w->ui->beta1->isVisibleTo(w));
    const powderpresets::Preset* bank = powderpresets::find(QStringLiteral("WISH"), QStringLiteral("bank 1_10"));
    const double d = 2.8665 / std::sqrt(2.0);
    const double t = bank->zero + bank->D1 * w->ui->lambda->value() / bank->D1 * d + w->ui->lambda2->value() * d * d;
    EXPECT_NEAR(peakIn(w->curves().xGlobal, w->curves().yGlobal, 0.99 * t, 1.01 * t), t, 0.003 * t);
    w->ui->instrument->setCurrentText(QStringLiteral("V4H"));
    EXPECT_TRUE(w->simulation().constantWavelength);
    EXPECT_DOUBLE_EQ(w->ui->u->value(), 0.070836); // six decimals: the preset as calibrated
}

TEST_F(PowderWindow, PresetsReachThePatternWithAllTheirDecimals)
{
    Powder_window* w = open();
    w->ui->instrument->setCurrentText(QStringLiteral("POLARIS"));
    w->ui->configuration->setCurrentText(QStringLiteral("bank 3"));
    EXPECT_DOUBLE_EQ(w->ui->beta1->value(), 0.001819);
    EXPECT_DOUBLE_EQ(w->simulation().A4[0], 0.001819);
    EXPECT_NEAR(w->simulation().deltaX, 6168.58008, 1e-4); // D1 as its box shows it
    EXPECT_EQ(w->ui->label_beta1->text(), QString(QChar(0x03b2)) + QStringLiteral("<sub>1</sub> ="));
    w->ui->instrument->setCurrentText(QStringLiteral("GEM"));
    EXPECT_EQ(w->ui->label_beta1->text(), QString(QChar(0x03ba)) + QStringLiteral(" ="));
    EXPECT_EQ(w->simulation().peakFunction[0], 10);
}

TEST_F(PowderWindow, XrayLinesComeFromTheCoreTable)
{
    Powder_window* w = open();
    w->ui->source->setCurrentText(QStringLiteral("xray"));
    w->ui->lambda->setValue(1.5406);
    w->ui->lambda2->setValue(1.5444);
    EXPECT_EQ(w->xrayLine, 0);
    double l1 = 0, l2 = 0;
    PowderPattern::xrayWavelengths(0, l1, l2);
    EXPECT_DOUBLE_EQ(w->simulation().lambda, l1);
    EXPECT_DOUBLE_EQ(w->simulation().ratio, 0.5);
    EXPECT_FALSE(w->ui->instrument->isEnabled());
}

TEST_F(PowderWindow, ExportsWriteTheShownCurvesAndReportFailures)
{
    Powder_window* w = open();
    QTemporaryDir dir;
    const QString dat = dir.filePath(QStringLiteral("curves.dat"));
    ASSERT_TRUE(w->exportAscii(dat));
    QFile f(dat);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), w->curves().xGlobal.size() + 1);
    EXPECT_EQ(lines[0].split(QLatin1Char(' '), Qt::SkipEmptyParts), (QStringList{"2theta", "phase1"}));
    for (int i = 1; i < lines.size(); i += 97) {
        const QStringList v = lines[i].split(QLatin1Char(' '), Qt::SkipEmptyParts);
        EXPECT_NEAR(v[0].toDouble(), w->curves().xGlobal[i - 1], 0.005);
        EXPECT_NEAR(v[1].toDouble(), w->curves().yPhase[0][i - 1], 0.005);
    }
    const QString pdf = dir.filePath(QStringLiteral("plot.pdf"));
    ASSERT_TRUE(w->exportPdf(pdf));
    QFile p(pdf);
    ASSERT_TRUE(p.open(QIODevice::ReadOnly));
    EXPECT_TRUE(p.read(5).startsWith("%PDF"));
    EXPECT_GT(p.size(), 1000);
    QString why;
    EXPECT_FALSE(w->exportAscii(dir.filePath(QStringLiteral("missing/curves.dat")), &why));
    EXPECT_TRUE(why.contains(QStringLiteral("cannot be written")));
    EXPECT_FALSE(w->exportPdf(dir.filePath(QStringLiteral("missing/plot.pdf")), &why));
    EXPECT_TRUE(QFile::exists(dat));
}

// Shown and laid out, as a person sees it: events are handled until the least size the window keeps
// stops changing. Under an application style sheet (a theme applied) the window's layout settles only
// on a second pass, and a size taken from the first pass's least size was one it could not keep.
void layOut(QWidget& w)
{
    for (int pass = 0; pass < 10; ++pass) {
        const QSize least = w.minimumSize();
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        if (pass > 0 && w.minimumSize() == least) return;
    }
}

TEST_F(PowderWindow, GeometrySurvivesARestart)
{
    Powder_window* w = open();
    w->show();
    layOut(*w);
    // A first open: 1280 x 800 (the sliders at their length, the table's columns), within the screen, its
    // frame included.
    const QSize frame = w->frameGeometry().size() - w->size();
    const QSize room = QGuiApplication::primaryScreen()->availableGeometry().size() - frame;
    EXPECT_EQ(w->size(), QSize(1280, 800).boundedTo(room).expandedTo(w->minimumSize()));
    const QSize chosen = sizeWithinScreen(*w);
    ASSERT_NE(chosen, w->size()) << "the case is meaningful: not the first-open size";
    w->resize(chosen);
    layOut(*w);
    ASSERT_EQ(w->size(), chosen) << "a size the window keeps";
    w->close();
    Powder_window* again = open();
    again->show();
    layOut(*again);
    EXPECT_EQ(again->size(), chosen);
}

} // namespace

namespace {

// Chooses (r, g, b) in the colour dialog the button opens, as a person does: the three boxes, then OK.
// Returns the colour the dialog started from.
QColor chooseColour(Powder_window* w, QToolButton* button, int r, int g, int b)
{
    QTest::mouseClick(button, Qt::LeftButton);
    const QList<Color_window*> dialogs = w->findChildren<Color_window*>();
    if (dialogs.isEmpty()) return QColor();
    Color_window* d = dialogs.last();
    const QColor start = d->colour();
    const struct
    {
        const char* name;
        int value;
    } channels[] = {{"R_val", r}, {"G_val", g}, {"B_val", b}};
    for (const auto& c : channels)
        d->findChild<QSpinBox*>(QString::fromLatin1(c.name))->setValue(c.value);
    QTest::mouseClick(d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return start;
}

QColor penOf(Powder_window* w, const QString& name)
{
    for (int i = 0; i < w->ui->plot->graphCount(); ++i)
        if (w->ui->plot->graph(i)->name() == name) return w->ui->plot->graph(i)->pen().color();
    return QColor();
}

TEST_F(PowderWindow, AChosenColourRecoloursItsCurveAndTheNextDialogStartsFromIt)
{
    Powder_window* w = open();
    ASSERT_NE(w, nullptr);
    // The dialog starts from the curve's colour, not from the button's default palette.
    EXPECT_EQ(chooseColour(w, w->ui->phaseColor, 200, 10, 20), QColor(0, 0, 255));
    EXPECT_EQ(w->phaseColors[0], QColor(200, 10, 20));
    EXPECT_EQ(w->globalPatternColor, QColor(200, 10, 20)); // one phase: the global curve too
    EXPECT_EQ(penOf(w, QStringLiteral("phase 1")), QColor(200, 10, 20));
    EXPECT_EQ(chooseColour(w, w->ui->phaseColor, 0, 128, 0), QColor(200, 10, 20));
    EXPECT_EQ(penOf(w, QStringLiteral("phase 1")), QColor(0, 128, 0));
    // The nuclear curve takes its own colour and leaves the phase curve as it was.
    w->ui->showNuclear->click();
    chooseColour(w, w->ui->nucColor, 10, 20, 30);
    EXPECT_EQ(w->nucColors[0], QColor(10, 20, 30));
    EXPECT_EQ(penOf(w, QStringLiteral("phase 1 nuc")), QColor(10, 20, 30));
    EXPECT_EQ(penOf(w, QStringLiteral("phase 1")), QColor(0, 128, 0));
}

// The default curves read on the plot of either mode (pure blue on black, pure green, cyan and yellow on
// white did not), are told apart, and follow a change of mode; a colour a person chose stays.
TEST_F(PowderWindow, DefaultCurveColoursReadOnThePlotOfEitherMode)
{
    for (bool dark : {false, true}) {
        std::set<QRgb> seen;
        for (std::size_t j = 0; j < 6; ++j) {
            const QColor c = powdersim::defaultCurveColour(j, dark);
            EXPECT_GE(theme::contrastRatio(c, dark ? Qt::black : Qt::white), powdersim::curveContrast) << j << dark;
            seen.insert(c.rgb());
            EXPECT_EQ(powdersim::curveColourInMode(powdersim::defaultCurveColour(j, !dark), dark), c) << j;
        }
        EXPECT_EQ(seen.size(), 6u) << dark;
    }
    const auto background = [](Powder_window* w) { return w->ui->plot->axisRect()->backgroundBrush().color(); };
    const auto mode = [this](bool dark) { s.mode(QStringLiteral("Blue"), dark); };
    mode(true);
    Powder_window* w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(background(w), QColor(Qt::black));
    EXPECT_GE(theme::contrastRatio(penOf(w, QStringLiteral("phase 1")), background(w)), powdersim::curveContrast);
    mode(false);
    EXPECT_EQ(background(w), QColor(Qt::white));
    EXPECT_EQ(penOf(w, QStringLiteral("phase 1")), powdersim::defaultCurveColour(0, false));
    chooseColour(w, w->ui->phaseColor, 200, 10, 20);
    mode(true);
    EXPECT_EQ(penOf(w, QStringLiteral("phase 1")), QColor(200, 10, 20));
    w->close();
}

} // namespace

namespace {

QWidget* cell(QTableWidget* t, int row, int column)
{
    return t->cellWidget(row, column);
}

// A body-centred tetragonal phase: Fe on the centring image (½ ½ ½) of (x x 0), O on the origin and O on
// the general position.
class PowderTablesFlow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        using S = ProjectHost;
        const QString refused = s.apply(s.typed(QStringLiteral("I4/mmm"), 4, 4, 8,
                                                            {S::siteRow(QStringLiteral("Fe"), {0.7, 0.7, 0.5}, 0.3),
                                                             S::siteRow(QStringLiteral("O"), {0, 0, 0}, 0.3),
                                                             S::siteRow(QStringLiteral("O"), {0.1, 0.2, 0.3}, 0.3)}));
        ASSERT_TRUE(refused.isEmpty()) << refused.toStdString();
        w = s.open();
    }
    SimulatorHost s;
    Powder_window* w = nullptr;
};

TEST_F(PowderTablesFlow, ACoordinateMovesItsSiteAlongItsWyckoffPosition)
{
    ASSERT_NE(w, nullptr);
    QTableWidget* t = w->ui->crystalParameters;
    // Fe offers x only, the O on the origin nothing, the general O all three.
    ASSERT_EQ(t->rowCount(), 4);
    EXPECT_EQ(t->verticalHeaderItem(0)->text(), QStringLiteral("1"));
    EXPECT_EQ(qobject_cast<QLabel*>(cell(t, 0, 2))->text(), QStringLiteral(" x "));
    EXPECT_EQ(t->verticalHeaderItem(3)->text(), QStringLiteral("3"));
    EXPECT_EQ(qobject_cast<QLabel*>(cell(t, 3, 2))->text(), QStringLiteral(" z "));
    auto* slider = qobject_cast<QSlider*>(cell(t, 0, 4));
    EXPECT_EQ(slider->value(), 70000);
    std::vector<ShownBox> boxes = boxesShownBy([&] { slider->setValue(75000); });
    EXPECT_TRUE(boxes.empty()) << texts(boxes).join(QLatin1Char('|')).toStdString();
    // y follows x on the image; z keeps the centring's ½ (not ½ counted twice).
    const Eigen::Vector3d fe = s.phase().sites[0]->position;
    EXPECT_NEAR(fe.x(), 0.75, 1e-9);
    EXPECT_NEAR(fe.y(), 0.75, 1e-9);
    EXPECT_NEAR(fe.z(), 0.5, 1e-9);
    EXPECT_NEAR(s.phase().sites[1]->position.norm(), 0, 1e-9);
    // A typed coordinate of the general position is kept as typed; the others stay.
    auto* z = qobject_cast<QDoubleSpinBox*>(cell(t, 3, 3));
    boxes = boxesShownBy([&] { z->setValue(0.35); });
    EXPECT_TRUE(boxes.empty());
    const Eigen::Vector3d o = s.phase().sites[2]->position;
    EXPECT_DOUBLE_EQ(o.z(), 0.35);
    EXPECT_NEAR(o.x(), 0.1, 1e-12);
    EXPECT_NEAR(o.y(), 0.2, 1e-12);
    EXPECT_EQ(qobject_cast<QSlider*>(cell(t, 3, 4))->value(), 35000);
    // Reset puts every site back in one write.
    QTest::mouseClick(w->ui->resetParameters, Qt::LeftButton);
    EXPECT_NEAR(s.phase().sites[0]->position.x(), 0.7, 1e-12);
    EXPECT_NEAR(s.phase().sites[2]->position.z(), 0.3, 1e-12);
    EXPECT_NEAR(qobject_cast<QDoubleSpinBox*>(cell(t, 0, 3))->value(), 0.7, 1e-12);
}

// Reset and close take back what this simulator moved, on the phase as it is now: the cell's c and Fe's x
// moved here, a and O's z applied elsewhere afterwards (a with more decimals than the boxes show).
TEST_F(PowderTablesFlow, ResetAndCloseTakeBackOnlyTheSimulatorsOwnMoves)
{
    using S = ProjectHost;
    for (const char* road : {"reset", "close"}) {
        SCOPED_TRACE(road);
        ASSERT_TRUE(s.apply(s.typed(QStringLiteral("I4/mmm"), 4, 4, 8,
                                    {S::siteRow(QStringLiteral("Fe"), {0.7, 0.7, 0.5}, 0.3),
                                     S::siteRow(QStringLiteral("O"), {0, 0, 0}, 0.3),
                                     S::siteRow(QStringLiteral("O"), {0.1, 0.2, 0.3}, 0.3)}))
                        .isEmpty());
        QPointer<Powder_window> sim = s.openWindows().empty() ? s.open() : s.openWindows().front();
        EXPECT_TRUE(boxesShownBy([&] { sim->ui->cellCSlider->setValue(850000); }).empty());
        EXPECT_TRUE(boxesShownBy([&] {
                        qobject_cast<QSlider*>(cell(sim->ui->crystalParameters, 0, 4))->setValue(75000);
                    }).empty());
        ASSERT_DOUBLE_EQ(s.phase().c, 8.5);
        ASSERT_NEAR(s.phase().sites[0]->position.x(), 0.75, 1e-9);
        // Elsewhere: a typed with nine decimals and O's z, on the phase as the simulator left it.
        ASSERT_TRUE(s.apply(s.typed(QStringLiteral("I4/mmm"), 4.123456789, 4.123456789, 8.5,
                                    {S::siteRow(QStringLiteral("Fe"), {0.75, 0.75, 0.5}, 0.3),
                                     S::siteRow(QStringLiteral("O"), {0, 0, 0}, 0.3),
                                     S::siteRow(QStringLiteral("O"), {0.1, 0.2, 0.32}, 0.3)}))
                        .isEmpty());
        // A move of c after that keeps a as typed, not as the box rounds it.
        EXPECT_TRUE(boxesShownBy([&] { sim->ui->cellCSlider->setValue(860000); }).empty());
        ASSERT_EQ(s.phase().a, 4.123456789);
        std::vector<ShownBox> boxes;
        if (std::string(road) == "reset") {
            boxes = boxesShownBy([&] { QTest::mouseClick(sim->ui->resetParameters, Qt::LeftButton); });
            EXPECT_TRUE(boxes.empty()) << texts(boxes).join(QLatin1Char('|')).toStdString();
        } else {
            boxes = boxesShownBy([&] { sim->close(); }, QMessageBox::Yes);
            ASSERT_EQ(boxes.size(), 1u);
            // y follows x on the Wyckoff position: the simulator moved both.
            EXPECT_EQ(boxes[0].text, QStringLiteral("This window changed c, FE x and FE y of phase 1."));
        }
        EXPECT_EQ(s.phase().a, 4.123456789);
        EXPECT_EQ(s.phase().b, 4.123456789);
        EXPECT_DOUBLE_EQ(s.phase().c, 8);
        EXPECT_NEAR(s.phase().sites[0]->position.x(), 0.7, 1e-12);
        EXPECT_NEAR(s.phase().sites[2]->position.z(), 0.32, 1e-12);
        // A closed simulator no longer follows the model; the reset one shows the value put back.
        if (sim && std::string(road) == "reset") {
            EXPECT_DOUBLE_EQ(sim->ui->cellC->value(), 8);
        }
    }
}

// A value the simulator moved and that was changed elsewhere afterwards is no longer the simulator's: its
// reset leaves it and says so; closing then asks nothing.
TEST_F(PowderTablesFlow, AMoveOverwrittenElsewhereStaysAndIsNamed)
{
    using S = ProjectHost;
    EXPECT_TRUE(boxesShownBy([&] { w->ui->cellCSlider->setValue(850000); }).empty());
    ASSERT_TRUE(s.apply(s.typed(QStringLiteral("I4/mmm"), 4, 4, 9,
                                {S::siteRow(QStringLiteral("Fe"), {0.7, 0.7, 0.5}, 0.3),
                                 S::siteRow(QStringLiteral("O"), {0, 0, 0}, 0.3),
                                 S::siteRow(QStringLiteral("O"), {0.1, 0.2, 0.3}, 0.3)}))
                    .isEmpty());
    const std::vector<ShownBox> boxes =
        boxesShownBy([&] { QTest::mouseClick(w->ui->resetParameters, Qt::LeftButton); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, QStringLiteral("Warning"));
    EXPECT_EQ(boxes[0].text,
              QStringLiteral("Changed elsewhere after this window moved it, and kept as it is now: c."));
    EXPECT_DOUBLE_EQ(s.phase().c, 9);
    EXPECT_TRUE(boxesShownBy([&] { w->close(); }, QMessageBox::Yes).empty());
    EXPECT_DOUBLE_EQ(s.phase().c, 9);
}

// A site added elsewhere after the simulator moved a coordinate: the coordinate belongs to a site list the
// phase no longer has and stays (and is said to), the cell's c still goes back.
TEST_F(PowderTablesFlow, AfterASiteAddedElsewhereResetTakesBackTheCellOnly)
{
    using S = ProjectHost;
    EXPECT_TRUE(boxesShownBy([&] { w->ui->cellCSlider->setValue(850000); }).empty());
    EXPECT_TRUE(boxesShownBy([&] {
                    qobject_cast<QSlider*>(cell(w->ui->crystalParameters, 0, 4))->setValue(75000);
                }).empty());
    ASSERT_TRUE(s.apply(s.typed(QStringLiteral("I4/mmm"), 4, 4, 8.5,
                                {S::siteRow(QStringLiteral("Fe"), {0.75, 0.75, 0.5}, 0.3),
                                 S::siteRow(QStringLiteral("O"), {0, 0, 0}, 0.3),
                                 S::siteRow(QStringLiteral("O"), {0.1, 0.2, 0.3}, 0.3),
                                 S::siteRow(QStringLiteral("O"), {0, 0, 0.25}, 0.3)}))
                    .isEmpty());
    ASSERT_EQ(s.phase().sites.size(), 4u);
    const std::vector<ShownBox> boxes =
        boxesShownBy([&] { QTest::mouseClick(w->ui->resetParameters, Qt::LeftButton); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text,
              QStringLiteral("Changed elsewhere after this window moved it, and kept as it is now: the sites' values."));
    EXPECT_DOUBLE_EQ(s.phase().c, 8);
    EXPECT_NEAR(s.phase().sites[0]->position.x(), 0.75, 1e-12);
    EXPECT_NEAR(s.phase().sites[3]->position.z(), 0.25, 1e-12);
}

TEST_F(PowderWindow, MagneticSlidersWriteTheMomentAndResetRestoresIt)
{
    ASSERT_TRUE(s.apply(s.bccIron(QStringLiteral("MFE3"))).isEmpty());
    Powder_window* w = open();
    ASSERT_NE(w, nullptr);
    ASSERT_FALSE(s.phase().magneticSites.empty());
    QTableWidget* t = w->ui->magneticParameters;
    ASSERT_EQ(t->rowCount(), 6);
    EXPECT_EQ(qobject_cast<QLabel*>(cell(t, 0, 2))->text(), QStringLiteral("Rx"));
    EXPECT_EQ(qobject_cast<QLabel*>(cell(t, 5, 2))->text(), QStringLiteral("Iz"));
    auto* slider = qobject_cast<QSlider*>(cell(t, 2, 4));
    EXPECT_EQ(slider->maximum(), 500); // moments of at most 3: W = 5
    slider->setValue(150);
    const int site = s.phase().magneticSites[0];
    EXPECT_DOUBLE_EQ(s.phase().sites[std::size_t(site)]->momentReal.z(), 1.5);
    EXPECT_EQ(qobject_cast<QDoubleSpinBox*>(cell(t, 2, 3))->text(), QStringLiteral("1.50"));
    QTest::mouseClick(w->ui->resetParameters, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(s.phase().sites[std::size_t(site)]->momentReal.z(), 0.0);
    EXPECT_EQ(slider->value(), 0);
}

// A phase of more coordinates than the simulator lists says so in one row and makes no row widgets (a
// slider per coordinate of 60,000 sites took minutes to close); one of few lists them again.
TEST_F(PowderWindow, AParameterTableTooLongToListSaysWhyAndMakesNoRows)
{
    const std::size_t sites = powdertables::kMostTableRows / 3 + 1;
    std::vector<phaseedit::SiteRow> rows;
    for (std::size_t i = 0; i < sites; ++i)
        rows.push_back(ProjectHost::siteRow(QStringLiteral("O"),
                                            {0.1 + 0.8 * double(i) / double(sites), 0.2, 0.3}, 0.3));
    ASSERT_TRUE(s.apply(s.typed(QStringLiteral("P1"), 6, 6, 6, rows)).isEmpty());
    Powder_window* w = open();
    ASSERT_NE(w, nullptr);
    QTableWidget* t = w->ui->crystalParameters;
    ASSERT_EQ(t->rowCount(), 1);
    ASSERT_NE(t->item(0, 0), nullptr);
    EXPECT_TRUE(t->item(0, 0)->text().startsWith(QStringLiteral("The phase has %1 coordinates").arg(3 * sites)))
        << t->item(0, 0)->text().toStdString();
    EXPECT_EQ(t->findChildren<QSlider*>().size(), 0);
    EXPECT_EQ(t->columnSpan(0, 0), t->columnCount());

    ASSERT_TRUE(s.apply(s.typed(QStringLiteral("P1"), 6, 6, 6, {rows.front()})).isEmpty());
    ASSERT_EQ(t->rowCount(), 3);
    EXPECT_EQ(t->item(0, 0), nullptr);
    EXPECT_EQ(t->columnSpan(0, 0), 1);
    EXPECT_EQ(qobject_cast<QLabel*>(cell(t, 2, 2))->text(), QStringLiteral(" z "));
    EXPECT_NE(qobject_cast<QSlider*>(cell(t, 2, 4)), nullptr);
    QTest::keyClick(w, Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());
}

} // namespace

// A user-defined element without X-ray coefficients scatters nothing: switching the simulator to X-rays
// names it in one warning, further steps with the same element say nothing more, neutrons need none.
TEST_F(PowderWindow, AnElementWithoutXrayCoefficientsIsNamed)
{
    Powder_window* w = open();
    ASSERT_NE(w, nullptr);
    // Written as an element the tables do not hold, the cells kept as they are.
    ASSERT_TRUE(s.host->changeModel([](std::vector<MagMode*>& phases, std::vector<int>&, QString*) {
        for (std::vector<AtomInfo*>* atoms : {&phases[0]->sites, &phases[0]->cellAtoms})
            for (AtomInfo* a : *atoms) {
                a->name = "Qq";
                a->xrayCoefficients.edit().setZero();
            }
        return true;
    }));
    std::vector<ShownBox> boxes = boxesShownBy([&] { w->ui->source->setCurrentText(QStringLiteral("xray")); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, QMessageBox::Warning);
    EXPECT_TRUE(boxes[0].shown().startsWith(QStringLiteral("Qq has no X-ray form-factor coefficients")))
        << boxes[0].shown().toStdString();
    boxes = boxesShownBy([&] { w->ui->lambda->setValue(1.6); });
    EXPECT_TRUE(boxes.empty());
    boxes = boxesShownBy([&] { w->ui->source->setCurrentText(QStringLiteral("neutron")); });
    EXPECT_TRUE(boxes.empty());
    EXPECT_GT(w->curves().maxIntensity, 0.0);
}
