// The spin-correlation window on a document's host with a simple cubic phase applied: opened through its
// entry of the tool-window table, the correlations of the phase's supercell, bars that add bonds to the
// phase and take them away again, a spin file read in place of the phase, the ranges kept between
// openings, the exports and the plot theme. Its view needs GL: run under xvfb-run.
#include "tools/spincorr/spincorr_window.h"
#include "tools/spincorr/spincorr_windows.h"
#include "ui_detached_frame.h"

#include "../../core/model/regularfile_paths.h"
#include "spincorr_fixtures.h"
#include "tools/spincorr/spinvert_reader.h"
#include "tools/detached/detached_geometry.h"

#include "app/document/phase_edit.h"
#include "app/tool_windows.h"
#include "message_boxes.h"
#include "model/magmode.h"
#include "project_host.h"
#include "view3d/glbond.h"
#include "view3d/glwidget.h"
#include "widget_test_support.h"
#include "widgets/customplotzoom.h"
#include "widgets/customwidgets.h"
#include "widgets/settings_store.h"
#include "widgets/status_message.h"
#include "widgets/theme.h"
#include "widgets/theme_notifier.h"

#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QSettings>
#include <QStatusBar>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

#include <cmath>

namespace {

using spincorr::CurveKind;

int cones(const GLWidget& v)
{
    int n = 0;
    for (const auto& e : v.scene.actors)
        if (dynamic_cast<const GLCone*>(e.second)) ++n;
    return n;
}

class SpinWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clearTestSettings();
        QSettings s;
        s.beginGroup(QLatin1String(settingsstore::group()));
        s.setValue(QStringLiteral("spinCorrWindow/scfRmax"), 9.0);
        s.endGroup();
    }
    // Simple cubic, a = 4, one Fe moment of 2 along c at the origin with propagation vector k.
    void cubicMagnet(const Eigen::Vector3d& k)
    {
        phaseedit::PhaseEdit record = doc.recordOfGroup(QStringLiteral("P1"), (structurecalc::Cell() << 4, 4, 4, 90, 90, 90).finished());
        record.k = k;
        record.sites = {ProjectHost::siteRow(QStringLiteral("MFE3"), Eigen::Vector3d::Zero(), 0)};
        ASSERT_TRUE(doc.commitPhase(record).isEmpty());
        record.spins = {{0, 0, 2, 0, 0, 0, 0}};
        ASSERT_TRUE(doc.commitPhase(record).isEmpty());
        ASSERT_EQ(phase().magneticSites.size(), 1u);
    }
    // The phase applied again as the panels show it, unchanged.
    void applyAgain()
    {
        phaseedit::Surroundings around;
        around.elements = &doc.project.userDefinedElements();
        ASSERT_TRUE(doc.commitPhase(phaseedit::recordOf(phase(), around)).isEmpty());
    }
    // The window as its entry of the tool-window table makes it, shown, then told it is on screen.
    Spincorr_window* open()
    {
        toolwindows::Factories table;
        addSpincorrWindows(table);
        const toolwindows::Kind* kind = table.find(QStringLiteral("actionSpin_correlations"));
        if (!kind) return nullptr;
        EXPECT_EQ(kind->instances, toolwindows::Instances::RaiseOpen);
        auto* s = qobject_cast<Spincorr_window*>(kind->make(&doc, 0));
        if (!s) return nullptr;
        EXPECT_TRUE(s->testAttribute(Qt::WA_DeleteOnClose));
        s->show();
        if (kind->shown) kind->shown(s);
        return s;
    }
    const MagMode& phase() const { return *doc.project.phases().front(); }
    QDoubleSpinBox* box(Spincorr_window* s, const char* name) { return s->findChild<QDoubleSpinBox*>(QString::fromLatin1(name)); }
    // A left click on the <S(R)> plot at (R, y) in plot coordinates.
    void clickCorrelation(Spincorr_window* s, double R, double y)
    {
        CustomPlotZoom* p = s->plotOf(CurveKind::Correlation);
        const QPoint at(int(p->xAxis->coordToPixel(R)), int(p->yAxis->coordToPixel(y)));
        QTest::mouseClick(p, Qt::LeftButton, Qt::NoModifier, at);
    }
    ProjectHost doc;
};

TEST_F(SpinWindow, OpensFromItsEntryWithTheCorrelationsOfThePhase)
{
    cubicMagnet(Eigen::Vector3d(0.5, 0.5, 0.5));
    Spincorr_window* s = open();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->windowTitle(), QStringLiteral("Spin correlations"));
    // rmax 9 with a = 4: 5 cells along each axis, each atom once per cell.
    EXPECT_EQ(s->configuration().spins.size(), 125u);
    const spincorr::PairSums& sums = s->pairs();
    const double expected[][3] = {{4.0, 6, -1}, {5.65685, 12, 1}, {6.9282, 8, -1}};
    for (const auto& e : expected) {
        const spincorr::Shell* shell = sums.shellAt(e[0]);
        ASSERT_NE(shell, nullptr) << e[0];
        EXPECT_DOUBLE_EQ(2.0 * double(shell->count) / 125.0, e[1]) << e[0];
        EXPECT_NEAR(shell->sumSS / double(shell->count), e[2], 1e-12) << e[0];
    }
    // The bars show the shells; the I(Q) and mPDF grids are those of the stored ranges' defaults.
    ASSERT_NE(s->correlationBars(), nullptr);
    EXPECT_EQ(s->correlationBars()->data()->size(), int(sums.shells.size()));
    EXPECT_EQ(s->intensityPoints().x.size(), 68u);
    EXPECT_EQ(s->mpdfPoints().x.size(), 90u); // 0.1 .. 9: the mPDF range follows the <S(R)> range
    // Closing it leaves the host's list of open windows.
    s->close();
    EXPECT_EQ(doc.forgotten, std::vector<QWidget*>{s});
}

TEST_F(SpinWindow, BarClicksAddBondsThatClosingTakesAway)
{
    cubicMagnet(Eigen::Vector3d::Zero());
    const Eigen::MatrixXd before = phase().plotControls.bonds;
    Spincorr_window* s = open();
    ASSERT_NE(s, nullptr);
    // Shown and laid out at a size where the bars are apart (at the least plot width several share a
    // pixel): the clicks land where a person sees them.
    s->resize(1300, 800);
    s->show();
    QApplication::processEvents();
    s->plotOf(CurveKind::Correlation)->replot();
    clickCorrelation(s, 4.0, 0.5);
    // One element carries spins: one green rule of 4 A after the phase's own rules.
    const Eigen::MatrixXd& rules = phase().plotControls.bonds;
    ASSERT_EQ(rules.rows(), before.rows() + 1);
    EXPECT_DOUBLE_EQ(rules(rules.rows() - 1, plotControls::MinDistance), 3.99999);
    EXPECT_EQ(rules(rules.rows() - 1, plotControls::Colour1Green), 255);
    // Applying the phase again keeps the rule while the window is open, but does not make it the phase's own.
    applyAgain();
    EXPECT_EQ(phase().plotControls.bonds.rows(), before.rows() + 1);
    EXPECT_EQ(s->keptBonds().rows(), before.rows());
    // A click beside the bars takes it away; another bar adds its own.
    clickCorrelation(s, 4.8, 0.5);
    EXPECT_EQ(phase().plotControls.bonds.rows(), before.rows());
    clickCorrelation(s, 5.65685, 0.5);
    ASSERT_EQ(phase().plotControls.bonds.rows(), before.rows() + 1);
    s->close();
    EXPECT_EQ(phase().plotControls.bonds.rows(), before.rows());
}

TEST_F(SpinWindow, RangesSurviveClosingAndTheirInputsBoundEachOther)
{
    cubicMagnet(Eigen::Vector3d::Zero());
    Spincorr_window* s = open();
    ASSERT_NE(s, nullptr);
    box(s, "qmax")->setValue(5.0);
    EXPECT_EQ(s->intensityPoints().x.size(), 68u) << "narrowing only redraws";
    EXPECT_DOUBLE_EQ(box(s, "qmin")->maximum(), 5.0);
    box(s, "fwhm")->setValue(0.5);
    box(s, "rmax_2")->setValue(8.0);
    EXPECT_DOUBLE_EQ(box(s, "rmax")->maximum(), 8.0);
    EXPECT_DOUBLE_EQ(box(s, "rmin_2")->maximum(), 8.0);
    // Its least width leaves room on a 1600-px screen and fits a 1024-px one (it was 1212 px): the plots
    // shrink before the inputs beside them.
    s->show();
    QApplication::processEvents();
    EXPECT_LE(s->minimumSizeHint().expandedTo(s->minimumSize()).width(), 1000);
    // A first open gives the plots room beside the view, within a 1600 x 900 screen less a frame.
    const QSize first = detachedgeometry::defaultSize(detachedgeometry::Window::SpinCorrelation),
                room = QGuiApplication::primaryScreen()->availableGeometry().size();
    EXPECT_LE(first.width(), 1600 - 12);
    EXPECT_LE(first.height(), 900 - 40);
    // Its whole frame within the screen.
    const QSize frame = s->frameGeometry().size() - s->size();
    EXPECT_EQ(s->size(), first.boundedTo(room - frame).expandedTo(s->minimumSize()));
    const QSize chosen = sizeWithinScreen(*s);
    ASSERT_NE(chosen, s->size()) << "the case is meaningful: not the first-open size";
    s->resize(chosen);
    s->close();
    {
        QSettings st;
        st.beginGroup(QLatin1String(settingsstore::group()));
        EXPECT_DOUBLE_EQ(st.value(QStringLiteral("spinCorrWindow/iofqQmax")).toDouble(), 5.0);
        EXPECT_DOUBLE_EQ(st.value(QStringLiteral("spinCorrWindow/mpdfFWHM")).toDouble(), 0.5);
        EXPECT_EQ(st.value(QStringLiteral("spinCorrWindowSize")).toSize(), chosen);
    }
    s = open();
    ASSERT_NE(s, nullptr);
    EXPECT_DOUBLE_EQ(box(s, "qmax")->value(), 5.0);
    EXPECT_DOUBLE_EQ(box(s, "fwhm")->value(), 0.5);
    EXPECT_DOUBLE_EQ(box(s, "rmax_2")->value(), 8.0);
    EXPECT_DOUBLE_EQ(box(s, "rmax")->value(), 8.0);
    EXPECT_EQ(s->size(), chosen);
    // The supercell follows the stored range: 2 x 8 / 4 = 4 cells.
    EXPECT_EQ(s->configuration().nx, 4);
    s->close();
}

TEST_F(SpinWindow, ASpinFileReplacesThePhasesSpins)
{
    cubicMagnet(Eigen::Vector3d::Zero());
    Spincorr_window* s = open();
    ASSERT_NE(s, nullptr);
    QTemporaryDir dir;
    // An antiferromagnet written as a spin file (4 x 4 x 4 cells), its site on the phase's atom.
    const spincorr::Configuration af =
        spincorr::buildSupercell(spincorr_test::simpleCubic(4.0, Eigen::Vector3d(0.5, 0.5, 0.5)), 8.0);
    const QString good = dir.filePath(QStringLiteral("spins.txt"));
    {
        QFile f(good);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(spincorr_test::spinFileOf(af));
    }
    const QString bad = dir.filePath(QStringLiteral("bad.txt"));
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("CELL 4 4 4 90 90 90\nBOX 2 2 2\nSITE 0 0 0\nSPIN 3 0 0 0 0 0 1\n");
    }
    QString why;
    EXPECT_FALSE(s->loadSpinFile(bad, &why));
    EXPECT_TRUE(why.contains(QLatin1String("line 4"))) << why.toStdString();
    EXPECT_FALSE(s->fileMode());
    EXPECT_EQ(s->configuration().spins.size(), 125u) << "a refused file changes nothing";
    // Paths that are no file, or one over the size limit, are refused before reading.
    for (const oddpaths::OddPath& odd : oddpaths::make(dir, spincorr::kSpinFileLimit)) {
        EXPECT_FALSE(s->loadSpinFile(odd.path, &why)) << odd.what;
        EXPECT_TRUE(why.contains(odd.says)) << odd.what << ": " << why.toStdString();
        EXPECT_EQ(s->configuration().spins.size(), 125u) << odd.what;
    }

    ASSERT_TRUE(s->loadSpinFile(good, &why)) << why.toStdString();
    EXPECT_TRUE(s->fileMode());
    EXPECT_EQ(s->configuration().spins.size(), 64u);
    EXPECT_EQ(s->configuration().phaseSiteOf.value(1, -1), 0);
    EXPECT_DOUBLE_EQ(box(s, "rmax_2")->value(), 8.0);
    const spincorr::Shell* nn = s->pairs().shellAt(4.0);
    ASSERT_NE(nn, nullptr);
    EXPECT_NEAR(nn->sumSS / double(nn->count), -1.0, 1e-12);
    // The view draws the file's 64 spins (box 0..4 along each axis, ends included).
    EXPECT_EQ(s->glWidget->cellBoundaryA.upper, 4.0);
    const int withSpins = cones(*s->glWidget);
    s->toggle(DetachedFrame::Toggle::Spins)->trigger();
    EXPECT_EQ(withSpins - cones(*s->glWidget), 64);
    s->close();
}

TEST_F(SpinWindow, ExportsWriteThePointsInTheRange)
{
    cubicMagnet(Eigen::Vector3d::Zero());
    Spincorr_window* s = open();
    ASSERT_NE(s, nullptr);
    box(s, "qmin")->setValue(1.0);
    box(s, "qmax")->setValue(2.0);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("iofq.dat"));
    QString why;
    ASSERT_TRUE(s->exportText(CurveKind::Intensity, path, &why)) << why.toStdString();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    ASSERT_EQ(lines.size(), 1 + 11 + 1); // header, Q = 1.0 .. 2.0, the empty rest after the last break
    EXPECT_TRUE(lines[1].startsWith("  1.00000    "));
    EXPECT_FALSE(s->exportText(CurveKind::Mpdf, dir.filePath(QStringLiteral("no/such/dir.dat")), &why));
    EXPECT_TRUE(s->exportPdf(CurveKind::Correlation, dir.filePath(QStringLiteral("scf.pdf"))));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("scf.pdf"))));
    s->close();
}

TEST_F(SpinWindow, DarkThemeRecoloursAllThreePlots)
{
    cubicMagnet(Eigen::Vector3d(0.5, 0.5, 0.5));
    const bool shots = qEnvironmentVariableIsSet("QUORVEX_SHOT_DIR");
    Spincorr_window* s = open();
    ASSERT_NE(s, nullptr);
    // The program's theme switch announces the new theme to every window.
    ThemeNotifier::instance().announce(QStringLiteral("blue"), true);
    for (CurveKind k : {CurveKind::Correlation, CurveKind::Intensity, CurveKind::Mpdf}) {
        EXPECT_EQ(s->plotOf(k)->axisRect()->backgroundBrush().color(), QColor(Qt::black));
        EXPECT_EQ(s->plotOf(k)->xAxis->tickLabelColor(), QColor(Qt::white));
        EXPECT_EQ(s->plotOf(k)->legend->textColor(), QColor(Qt::white));
    }
    if (shots) {
        s->resize(1500, 820);
        QTest::qWait(200);
        s->grab().save(qEnvironmentVariable("QUORVEX_SHOT_DIR") + QStringLiteral("/spincorr_dark.png"));
        ThemeNotifier::instance().announce(QStringLiteral("blue"), false);
        QTest::qWait(200);
        s->grab().save(qEnvironmentVariable("QUORVEX_SHOT_DIR") + QStringLiteral("/spincorr_light.png"));
    }
    ThemeNotifier::instance().announce(QStringLiteral("blue"), false);
    s->close();
}

} // namespace

namespace {

// The texts of the items drawn in the next renderings of `p` (the markers live for one rendering only).
struct DrawnTexts
{
    explicit DrawnTexts(QCustomPlot* p)
    {
        QObject::connect(p, &QCustomPlot::afterReplot, p, [this, p] {
            for (int i = 0; i < p->itemCount(); ++i)
                if (auto* t = qobject_cast<QCPItemText*>(p->item(i))) texts << t->text();
            curves += p->itemCount();
        });
    }
    QStringList texts;
    int curves = 0;
};

TEST_F(SpinWindow, APickedDistanceIsMarkedOnBothPlots)
{
    cubicMagnet(Eigen::Vector3d(0.5, 0.5, 0.5));
    Spincorr_window* s = open();
    ASSERT_NE(s, nullptr);
    DrawnTexts scorr(s->plotOf(CurveKind::Correlation)), mpdf(s->plotOf(CurveKind::Mpdf));
    auto* bar = s->findChild<QStatusBar*>(QStringLiteral("statusbar"));
    ASSERT_NE(bar, nullptr);
    bar->showMessage(QStringLiteral("MFE3-MFE3 angle: 90.000"));
    EXPECT_TRUE(scorr.texts.isEmpty());
    bar->showMessage(QStringLiteral("MFE3-MFE3 distance: 5.657 ") + QChar(0x212B));
    EXPECT_EQ(scorr.texts, QStringList{QStringLiteral("R = 5.657 ") + QChar(0x212B)});
    EXPECT_GT(mpdf.curves, 0);
    s->close();
}

} // namespace

namespace {

// The labels of the window that show text, the status bar's and the hidden ones left out.
QList<QLabel*> shownLabels(QWidget* w)
{
    QList<QLabel*> out;
    for (QLabel* l : w->findChildren<QLabel*>())
        if (l->isVisibleTo(w) && !l->text().isEmpty() && !l->wordWrap()) out << l;
    return out;
}

// At the program's largest font that must not scroll (40 px) the window's least width, frame included,
// is within a 1,600 px screen, and at that least size every caption reads whole.
TEST_F(SpinWindow, ItsLeastSizeAtFont40FitsA1600PixelScreenWithEveryCaptionWhole)
{
    cubicMagnet(Eigen::Vector3d(0.5, 0.5, 0.5));
    const QFont before = QApplication::font();
    const QString sheet = qApp->styleSheet();
    theme::apply(doc.settings, doc.settings.themeColor, false, 40);
    Spincorr_window* s = open();
    ASSERT_NE(s, nullptr);
    customwidgets::keepWholeWindow(*s);
    const auto settle = [] {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
        }
    };
    settle();
    const int frame = s->frameGeometry().width() - s->geometry().width();
    const QSize least = s->minimumSizeHint().expandedTo(s->minimumSize());
    EXPECT_LE(least.width() + frame, 1600) << least.width();
    s->resize(least);
    settle();
    const QList<QLabel*> labels = shownLabels(s);
    int inPlotColumn = 0;
    for (QLabel* l : labels) {
        if (s->findChild<QWidget*>(QStringLiteral("plotColumn"))->isAncestorOf(l)) ++inPlotColumn;
        EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text()), l->contentsRect().width())
            << l->objectName().toStdString() << " " << l->text().toStdString();
    }
    EXPECT_EQ(inPlotColumn, 9); // Rmin, Rmax; Qmin, Qmax, step; Rmin, Rmax, step, FWHM
    s->close();
    QApplication::setFont(before);
    qApp->setStyleSheet(sheet);
}

} // namespace

namespace {

// In a hexagonal cell (a = 4, gamma = 120) with rmax 9 the box is 5 cells along each axis, and its width
// across the (b, c) faces is 20 sin 60: pairs are summed up to 5 sqrt 3 = 8.660 A only, and the window says
// so in its bar. At fonts 13 and 40 that message reads, at the window's least size, whole in the bar's
// label or cut at a word with the whole in its tooltip, and whole once the window has two lines to spare;
// every line within the label, the label within the bar and beside its other widgets. At 40 the window's
// least width (its box rows beside the plots) leaves the bar room for the message in one line; one wider
// than the bar is broken at words (status_message_test).
TEST_F(SpinWindow, ItsPairRangeMessageReadsWholeAtFonts13And40)
{
    phaseedit::PhaseEdit record =
        doc.recordOfGroup(QStringLiteral("P1"), (structurecalc::Cell() << 4, 4, 4, 90, 90, 120).finished());
    record.k = Eigen::Vector3d(0.5, 0, 0);
    record.sites = {ProjectHost::siteRow(QStringLiteral("MFE3"), Eigen::Vector3d::Zero(), 0)};
    ASSERT_TRUE(doc.commitPhase(record).isEmpty());
    record.spins = {{0, 0, 2, 0, 0, 0, 0}};
    ASSERT_TRUE(doc.commitPhase(record).isEmpty());
    const QString expected = QStringLiteral("Pairs are summed up to %1 ").arg(5 * std::sqrt(3.0), 0, 'f', 3) +
                             QChar(0x212B) + QStringLiteral(", half the width of the spin box.");
    const QFont before = QApplication::font();
    const QString sheet = qApp->styleSheet();
    const auto settle = [] {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
        }
    };
    for (int size : {13, 40}) {
        SCOPED_TRACE("font " + std::to_string(size));
        theme::apply(doc.settings, doc.settings.themeColor, false, size);
        Spincorr_window* s = open();
        ASSERT_NE(s, nullptr);
        customwidgets::keepWholeWindow(*s);
        settle();
        const QSize least = s->minimumSizeHint().expandedTo(s->minimumSize());
        QStatusBar* bar = s->findChild<QStatusBar*>(QStringLiteral("statusbar"));
        ASSERT_NE(bar, nullptr);
        auto* label = bar->findChild<QLabel*>(QStringLiteral("statusMessage"));
        ASSERT_NE(label, nullptr) << "the bar paints the message in one line";
        const QFontMetrics fm(label->font());
        // At its least height a one-line cut, with two lines to spare the message whole where it is wider.
        for (int spare : {0, 2}) {
            SCOPED_TRACE(std::to_string(spare) + " lines to spare");
            s->resize(least.width(), least.height() + spare * fm.lineSpacing());
            settle();
            ASSERT_EQ(bar->currentMessage(), expected);
            ASSERT_TRUE(label->isVisible());
            const bool wider = fm.horizontalAdvance(expected) > label->contentsRect().width();
            const QStringList lines = label->text().split(QLatin1Char('\n'));
            EXPECT_LE(lines.size(), statusmessage::kMaxLines);
            for (const QString& line : lines)
                EXPECT_LE(fm.horizontalAdvance(line), label->contentsRect().width()) << line.toStdString();
            EXPECT_GE(label->height(), fm.lineSpacing() * (lines.size() - 1) + fm.height()) << "every line in the bar";
            const bool whole = lines.join(QLatin1Char(' ')) == expected;
            if (whole) {
                EXPECT_TRUE(label->toolTip().isEmpty());
            } else {
                EXPECT_EQ(label->toolTip(), expected) << "neither shown whole nor in the tooltip";
                EXPECT_TRUE(lines.last().endsWith(QChar(0x2026))) << lines.last().toStdString();
            }
            if (spare > 0) {
                EXPECT_TRUE(whole) << label->text().toStdString();
                EXPECT_EQ(lines.size() > 1, wider);
            }
            EXPECT_TRUE(bar->rect().contains(label->geometry()));
            for (QWidget* w : bar->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
                if (w != label && w->isVisible()) {
                    EXPECT_FALSE(label->geometry().intersects(w->geometry())) << w->objectName().toStdString();
                }
        }
        s->close();
        settle();
    }
    QApplication::setFont(before);
    qApp->setStyleSheet(sheet);
}

// Cancel in the progress of the pair sums: the window shows the curves of the rows summed and says that
// they come from part of the spins (the curves looked complete), until they are summed whole again. An incommensurate k sums row by row, so
// the sum of 27,000 spins out to 30 A is still running when its first progress report comes.
TEST_F(SpinWindow, AStoppedPairSumSaysItsCurvesComeFromPartOfTheSpins)
{
    {
        QSettings settings;
        settings.beginGroup(QLatin1String(settingsstore::group()));
        settings.setValue(QStringLiteral("spinCorrWindow/scfRmax"), 60.0);
    }
    cubicMagnet(Eigen::Vector3d(0.13, 0, 0));
    int cancels = 0;
    QTimer cancel;
    QObject::connect(&cancel, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::allWidgets())
            if (auto* d = qobject_cast<QProgressDialog*>(w); d && d->labelText().startsWith(QStringLiteral("Calculating <S(R)>")) &&
                                                                !d->wasCanceled()) {
                d->cancel();
                ++cancels;
            }
    });
    cancel.start(1);
    Spincorr_window* s = open();
    cancel.stop();
    ASSERT_NE(s, nullptr);
    const spincorr::Configuration& c = s->configuration();
    ASSERT_EQ(c.spins.size(), 27000u) << "a supercell of 30 cells along each axis";
    ASSERT_EQ(cancels, 1);
    const QString shown = s->findChild<QStatusBar*>(QStringLiteral("statusbar"))->currentMessage();
    const QRegularExpression note(QStringLiteral("^Stopped: the curves come from the pairs of ([0-9]+) of the 27000 spins\\."));
    const QRegularExpressionMatch m = note.match(shown);
    ASSERT_TRUE(m.hasMatch()) << shown.toStdString();
    EXPECT_LT(m.captured(1).toLongLong(), 27000);
    EXPECT_GT(s->plotOf(CurveKind::Correlation)->bars->data()->size(), 0) << "the curve of the rows summed is drawn";
    // Summed again to the end (out to 5 A, quickly): the curves are whole and the note goes.
    box(s, "rmax_2")->setValue(5.0);
    s->calcMatrices();
    ASSERT_EQ(s->pairs().spinsSummed, 27000);
    EXPECT_FALSE(s->findChild<QStatusBar*>(QStringLiteral("statusbar"))->currentMessage().startsWith(QStringLiteral("Stopped")));
    s->close();
}

} // namespace
