// The phase-transition plotter driven as a person would: opened on a document's host with two bcc iron
// phases, reflections added, quantities switched, a phase deleted while it is open, the columns exported,
// and the geometry kept.
#include "tools/crystal/phasetransition_window.h"
#include "ui_phasetransition_window.h"

#include "app/color_window.h"
#include "crystal_project_host.h"
#include "message_boxes.h"
#include "model/hkl.h"
#include "model/magmode.h"
#include "widget_test_support.h"
#include "widgets/customplotzoom.h"
#include "widgets/customwidgets.h"
#include "widgets/window_place.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QScreen>
#include <QGuiApplication>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

bool itemEnabled(QComboBox* box, int i)
{
    return qobject_cast<QStandardItemModel*>(box->model())->item(i)->isEnabled();
}

double aloneNuclear(const MagMode* phase, double h, double k, double l, double wavelength)
{
    MagMode whole(*phase); // the phase filling the sample
    whole.volumeFraction = 1.0;
    hkl r(h, k, l, {&whole}, 1, Eigen::Vector3d(0, 0, 1), 0);
    r.setdata(whole.extinctionTensor.transpose(), wavelength, whole.scale.empty() ? 1.0 : whole.scale.front(),
              false, false, true);
    r.calcFn();
    return r.nuclearIntensity;
}

class PhaseTransitionFlow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clearTestSettings();
        ASSERT_EQ(host.applyTyped(QStringLiteral("Im-3m"), bccIron(2.8665), 0), QString());
        // A second phase, shown, with a larger cell.
        ASSERT_EQ(host.applyTyped(QStringLiteral("Im-3m"), bccIron(2.95), 1), QString());
        host.shown = 1;
        ASSERT_EQ(host.phaseList().size(), 2u);
    }
    // Im-3m, one iron site at the origin (B 0.35), as typed into the panels.
    phaseedit::PhaseEdit bccIron(double a) const
    {
        phaseedit::PhaseEdit r = host.recordOfGroup(
            QStringLiteral("Im-3m"), (structurecalc::Cell() << a, a, a, 90, 90, 90).finished());
        r.sites = {ProjectHost::siteRow(QStringLiteral("Fe"), {0, 0, 0}, 0.35)};
        r.wavelength = 1;
        r.verticalAxis = Eigen::Vector3d::UnitZ();
        return r;
    }
    // As the main window opens it: deleted on close, kept on top.
    PhaseTransition_window* open()
    {
        auto* w = new PhaseTransition_window(&host, std::make_unique<ProjectCrystalHost>(host));
        w->setAttribute(Qt::WA_DeleteOnClose);
        windowplace::keepOnTop(*w);
        w->show();
        return w;
    }
    bool forgotten(QWidget* w) const
    {
        return std::find(host.forgotten.begin(), host.forgotten.end(), w) != host.forgotten.end();
    }
    void add(PhaseTransition_window* w, int h, int k, int l)
    {
        w->ui->h->setValue(h);
        w->ui->k->setValue(k);
        w->ui->l->setValue(l);
        QTest::mouseClick(w->ui->addButton, Qt::LeftButton);
    }
    ProjectHost host;
};

TEST_F(PhaseTransitionFlow, ReflectionsQuantitiesDeletionAndExport)
{
    PhaseTransition_window* w = open();
    ASSERT_NE(w, nullptr);
    Ui::PhaseTransition_window& f = *w->ui;
    EXPECT_EQ(w->windowTitle(), "Phase transitions");
    EXPECT_EQ(f.phasesTable->rowCount(), 2);
    EXPECT_FALSE(f.hklPlot->xAxis->visible());
    EXPECT_EQ(f.pmk->currentText(), "");
    EXPECT_FALSE(itemEnabled(f.plot2, 1));

    ASSERT_TRUE(host.project.edit([](Project::Contents& m, ModelChange& change, QString*) {
        for (const std::unique_ptr<MagMode>& p : m.phases)
            p->volumeFraction = 0.5;
        change = ModelChange::ofPhases({0, 1});
        return true;
    }));
    add(w, 1, 1, 0);
    add(w, 2, 0, 0);
    ASSERT_EQ(w->y1Values.size(), 2u);
    EXPECT_TRUE(f.hklPlot->xAxis->visible());
    EXPECT_EQ(f.hklPlot->graphCount(), 4);
    // Each value is that phase's own, and the fractions are back.
    f.plot1->setCurrentIndex(1); // Inuc
    for (std::size_t j = 0; j < 2; ++j) {
        const MagMode* phase = host.phaseList()[j];
        const double alone = aloneNuclear(phase, 1, 1, 0, host.project.wavelength());
        EXPECT_NEAR(w->y1Values[0][j], alone, 1e-9 * std::max(1.0, alone));
        EXPECT_EQ(phase->volumeFraction, 0.5);
    }
    EXPECT_NE(w->y1Values[0][0], w->y1Values[0][1]); // different cells, different intensities

    // FR forces the absolute scale; Inuc in the second selector disables it in the first.
    f.plot1->setCurrentIndex(3);
    EXPECT_EQ(f.type1->currentIndex(), 0);
    EXPECT_FALSE(itemEnabled(f.type1, 1));
    EXPECT_NEAR(w->y1Values[1][0], 1.0, 1e-9); // a nuclear reflection flips nothing
    f.plot2->setCurrentIndex(2);
    EXPECT_FALSE(itemEnabled(f.plot1, 1));
    EXPECT_TRUE(itemEnabled(f.plot1, 0));
    ASSERT_EQ(w->y2Values[0].size(), 2u);

    // A phase deleted while the window is open: the phases table follows, the export reads nothing past
    // the values.
    host.shown = 1;
    ASSERT_TRUE(host.deletePhase(1));
    ASSERT_EQ(host.phaseList().size(), 1u);
    EXPECT_EQ(f.phasesTable->rowCount(), 1);
    EXPECT_EQ(w->y1Values[0].size(), 1u);

    QTemporaryDir dir;
    const QString path = dir.filePath("transition.dat");
    w->askFormat = [] { return QStringLiteral("ASCII"); };
    w->askFileName = [&](const QString&) { return path; };
    EXPECT_TRUE(boxesShownBy([&] { QTest::mouseClick(f.exportButton, Qt::LeftButton); }).empty());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3); // comment, header, one phase
    EXPECT_EQ(lines[0], "// Quorvex phase transitions tool");
    // x, then one column per row and quantity: 1 + 2 + 2.
    EXPECT_EQ(lines[2].split(' ', Qt::SkipEmptyParts).size(), 5);
    EXPECT_TRUE(lines[1].contains("(1 1 0)Inuc"));

    // An unwritable place: said, and nothing half written.
    w->askFileName = [&](const QString&) { return dir.filePath("no/such/folder/x.dat"); };
    const std::vector<ShownBox> boxes = boxesShownBy([&] { QTest::mouseClick(f.exportButton, Qt::LeftButton); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Error");

    // Removing both rows hides the axes again.
    w->removeReflection(0);
    w->removeReflection(0);
    EXPECT_FALSE(f.hklPlot->xAxis->visible());
}

// A model without a wavelength (0, which the model allows) on a four-circle instrument: the window says
// what its values wait for, keeps its rows without values, refuses a new row and the export, and changes
// nothing; the wavelength given again brings the values back.
TEST_F(PhaseTransitionFlow, WithoutAWavelengthTheValuesWaitAndNothingChanges)
{
    host.settings.instrument.scattGeom = QStringLiteral("4 circle");
    const Eigen::Matrix3d UB = Eigen::Matrix3d::Identity() / 2.8665;
    ASSERT_TRUE(host.changeOrientation(nullptr, &UB));
    PhaseTransition_window* w = open();
    ASSERT_NE(w, nullptr);
    Ui::PhaseTransition_window& f = *w->ui;
    f.plot1->setCurrentIndex(1); // Inuc
    EXPECT_TRUE(f.waitNote->isHidden());
    add(w, 1, 1, 0);
    ASSERT_EQ(w->y1Values.size(), 1u);
    ASSERT_EQ(w->y1Values[0].size(), 2u);
    EXPECT_NEAR(w->y1Values[0][0], aloneNuclear(host.phaseList()[0], 1, 1, 0, 1.0), 1e-9 * w->y1Values[0][0]);

    const auto setWavelength = [&](double lambda) {
        ASSERT_TRUE(host.project.edit([lambda](Project::Contents& m, ModelChange& change, QString*) {
            m.wavelength = lambda;
            change = ModelChange::of(ModelChange::Orientation);
            return true;
        }));
    };
    setWavelength(0);
    const std::vector<double> fractions = {host.phaseList()[0]->volumeFraction, host.phaseList()[1]->volumeFraction};
    const QString waits = "No wavelength given! The values wait for a positive wavelength in the main window.";
    EXPECT_FALSE(f.waitNote->isHidden());
    EXPECT_EQ(f.waitNote->text(), waits);
    EXPECT_EQ(f.hklTable->rowCount(), 1); // the row stays, without values
    EXPECT_TRUE(w->y1Values.empty());
    // No point of any curve, and finite axes.
    for (int g = 0; g < f.hklPlot->graphCount(); ++g)
        EXPECT_EQ(f.hklPlot->graph(g)->dataCount(), 0) << g;
    for (QCPAxis* a : {f.hklPlot->xAxis, f.hklPlot->yAxis, f.hklPlot->yAxis2})
        EXPECT_TRUE(std::isfinite(a->range().lower) && std::isfinite(a->range().upper));

    // A new row and the export are refused with what the window waits for; no file is asked for.
    std::vector<ShownBox> boxes = boxesShownBy([&] { add(w, 2, 0, 0); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Warning");
    EXPECT_EQ(boxes[0].text, waits);
    EXPECT_EQ(f.hklTable->rowCount(), 1);
    w->askFormat = [] {
        ADD_FAILURE() << "no format question while the values wait";
        return QStringLiteral("ASCII");
    };
    boxes = boxesShownBy([&] { QTest::mouseClick(f.exportButton, Qt::LeftButton); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, waits);
    QTemporaryDir dir;
    QString why;
    EXPECT_FALSE(w->exportAscii(dir.filePath("transition.dat"), &why));
    EXPECT_EQ(why, waits);
    EXPECT_FALSE(QFile::exists(dir.filePath("transition.dat")));
    EXPECT_EQ(host.project.wavelength(), 0.0);
    EXPECT_EQ(host.phaseList()[0]->volumeFraction, fractions[0]);
    EXPECT_EQ(host.phaseList()[1]->volumeFraction, fractions[1]);

    setWavelength(1.0);
    EXPECT_TRUE(f.waitNote->isHidden());
    ASSERT_EQ(w->y1Values.size(), 1u);
    EXPECT_NEAR(w->y1Values[0][1], aloneNuclear(host.phaseList()[1], 1, 1, 0, 1.0), 1e-9 * w->y1Values[0][1]);
    EXPECT_EQ(f.hklPlot->graph(0)->dataCount(), 2);
}

// The size survives closing, and comes back fitted into the screen less the window's frame (the test
// screen is smaller than the size kept), never below the window's least size.
TEST_F(PhaseTransitionFlow, GeometrySurvivesClosing)
{
    PhaseTransition_window* w = open();
    ASSERT_NE(w, nullptr);
    // A size the window can take: its least width follows the width its captions and boxes need.
    const QSize chosen = QSize(1200, 700).expandedTo(w->minimumSize()).expandedTo(w->minimumSizeHint());
    w->resize(chosen);
    w->close();
    QApplication::processEvents();
    EXPECT_TRUE(forgotten(w));
    QSettings store(QStringLiteral("KRN"), QStringLiteral("Quorvex"));
    EXPECT_EQ(store.value("Quorvex/PTWsize").toSize(), chosen);
    EXPECT_TRUE(store.contains("Quorvex/PTWsplitterState1"));
    w = open();
    ASSERT_NE(w, nullptr);
    const QMargins m = windowplace::frameOf(*w);
    const QSize room = QGuiApplication::primaryScreen()->availableGeometry().size() -
                       QSize(m.left() + m.right(), m.top() + m.bottom());
    EXPECT_EQ(w->size(), chosen.boundedTo(room).expandedTo(w->minimumSize()));
}

TEST_F(PhaseTransitionFlow, ColourDialogRecoloursBothCurvesAndPdfExport)
{
    PhaseTransition_window* w = open();
    ASSERT_NE(w, nullptr);
    Ui::PhaseTransition_window& f = *w->ui;
    add(w, 1, 1, 0);
    add(w, 2, 0, 0);
    ASSERT_EQ(f.hklPlot->graphCount(), 4);
    const QList<QToolButton*> buttons = f.hklTable->findChildren<QToolButton*>();
    ASSERT_EQ(buttons.size(), 2);
    const QColor second = f.hklPlot->graph(1)->pen().color();

    // The first row's colour: its two curves (quantity 1 and 2) take it, the other row keeps its own.
    QTest::mouseClick(buttons[0], Qt::LeftButton);
    const QList<Color_window*> dialogs = w->findChildren<Color_window*>();
    ASSERT_EQ(dialogs.size(), 1);
    Color_window* d = dialogs.front();
    for (auto [name, value] : {std::make_pair("R_val", 10), std::make_pair("G_val", 200), std::make_pair("B_val", 30)})
        d->findChild<QSpinBox*>(name)->setValue(value);
    QTest::mouseClick(d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(f.hklPlot->graph(0)->pen().color(), QColor(10, 200, 30));
    EXPECT_EQ(f.hklPlot->graph(2)->pen().color(), QColor(10, 200, 30));
    EXPECT_EQ(f.hklPlot->graph(0)->scatterStyle().brush().color(), QColor(10, 200, 30));
    EXPECT_EQ(f.hklPlot->graph(1)->pen().color(), second);
    EXPECT_TRUE(w->colors[0] == QColor(10, 200, 30));
    // A choice meant for another window changes nothing here.
    w->colorChosen(buttons[1], Qt::blue, QStringLiteral("otherWindow"), QString());
    EXPECT_EQ(f.hklPlot->graph(1)->pen().color(), second);

    // PDF: a real PDF file, an existing file replaced only by a whole one.
    QTemporaryDir dir;
    const QString path = dir.filePath("transition.pdf");
    w->askFormat = [] { return QStringLiteral("PDF"); };
    w->askFileName = [&](const QString& filter) {
        EXPECT_EQ(filter, "*.pdf");
        return path;
    };
    // Written with the permissions the user's umask gives a new file, as the text export's.
    const mode_t umaskBefore = ::umask(027);
    EXPECT_TRUE(boxesShownBy([&] { QTest::mouseClick(f.exportButton, Qt::LeftButton); }).empty());
    ::umask(umaskBefore);
    struct stat written{};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &written), 0);
    EXPECT_EQ(written.st_mode & 0777, mode_t(0640));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(5) == "%PDF-");
    file.close();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1); // no partial file left
    w->askFileName = [&](const QString&) { return dir.filePath("no/such/folder/x.pdf"); };
    const std::vector<ShownBox> boxes = boxesShownBy([&] { QTest::mouseClick(f.exportButton, Qt::LeftButton); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Error");
    // Cancelled format question: nothing asked further.
    w->askFormat = [] { return QString(); };
    w->askFileName = [&](const QString&) {
        ADD_FAILURE() << "no file question after a cancelled format";
        return QString();
    };
    QTest::mouseClick(f.exportButton, Qt::LeftButton);
}

} // namespace
