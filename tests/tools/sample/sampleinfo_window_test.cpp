// The sample summary driven as a person would, on a document's host: opened on a bcc iron phase, its tabs
// read and following the applied cell; a 5 x 5 x 5 mm box started under a set orientation matrix; the
// refusals (no matrix, three numbers not given, a cleared model declined); the faces editor's opener; the
// geometry kept over a close and a new program. The launcher and the saved file are the main window's
// (tests/app/main_window/sample_windows_test.cpp).
#include "tools/sample/faces_window.h"
#include "tools/sample/sampleinfo_window.h"
#include "ui_sampleinfo_window.h"

#include "fit/parameters/parameter_vector.h"
#include "model/errorpos.h"
#include "model/magmode.h"
#include "message_boxes.h"
#include "sample_test_host.h"
#include "widget_test_support.h"
#include "widgets/app_settings.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

namespace {

const QString A = QString(QChar(0x212B));

class SampleInfoFlow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clearTestSettings();
        doc = std::make_unique<ProjectHost>();
        const QString refused = commitBccIron(*doc);
        ASSERT_TRUE(refused.isEmpty()) << refused.toStdString();
        // A wavelength, as the main window starts with one: the absorption line needs it.
        doc->project.edit([](Project::Contents& m, ModelChange& change, QString*) {
            m.wavelength = 1.5;
            change.merge(ModelChange::of(ModelChange::Orientation));
            return true;
        });
    }
    // The summary of the shown phase, as the launcher makes it.
    static SampleInfo_window* open(ProjectHost& d, SampleHost::FacesOpener opener = {})
    {
        auto* w = new SampleInfo_window(&d, d.currentPhase(), std::make_unique<DocumentSampleHost>(d, std::move(opener)));
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->show();
        return w;
    }
    SampleInfo_window* open(SampleHost::FacesOpener opener = {}) { return open(*doc, std::move(opener)); }
    // UB of the cubic cell with a* along x: B = diag(1/a).
    void setOrientation()
    {
        const Eigen::Matrix3d UB = Eigen::Matrix3d::Identity() / 2.8665;
        ASSERT_TRUE(doc->changeOrientation(nullptr, &UB));
    }
    const AbsorptionCorrection& crystal() const { return doc->project.phases().front()->absorption; }
    const MagMode& phase() const { return *doc->project.phases().front(); }
    // Runs `change` on the first phase through the host's model operation.
    void changePhase(const std::function<void(MagMode&)>& change)
    {
        ASSERT_TRUE(doc->changeModel([&](std::vector<MagMode*>& phases, std::vector<int>& changed, QString*) {
            change(*phases.front());
            changed.push_back(0);
            return true;
        }));
    }
    std::unique_ptr<ProjectHost> doc;
};

TEST_F(SampleInfoFlow, ShowsTheShownPhaseAndFollowsIt)
{
    SampleInfo_window* w = open();
    ASSERT_NE(w, nullptr);
    Ui::SampleInfo_window& f = *w->ui;
    EXPECT_EQ(w->windowTitle(), "Sample info");
    EXPECT_EQ(f.label_spg->text(), "Space group: Im-3m");
    EXPECT_EQ(f.label_abc->text(), "a = 2.8665 " + A + "   b = 2.8665 " + A + "   c = 2.8665 " + A);
    EXPECT_EQ(f.label_V->text(), "V = " + QString::number(std::pow(2.8665, 3), 'g', 6) + " " + A + "<sup>3</sup>");
    // bcc: two iron atoms in the cell, one site.
    const QAbstractItemModel* atoms = f.atomlist->model();
    ASSERT_EQ(atoms->rowCount(), 2);
    EXPECT_EQ(atoms->headerData(1, Qt::Vertical).toString(), "1.2");
    EXPECT_EQ(atoms->index(0, 0).data().toString(), QString::fromStdString(phase().cellAtoms[0]->label));
    EXPECT_EQ(atoms->index(1, 2).data().toString(), "1/2");
    EXPECT_EQ(f.label_q->text(), "Propagation vector: q = (0 0 0)");
    EXPECT_TRUE(f.label_mu->text().startsWith("Linear absorption coefficient for "));
    EXPECT_EQ(f.label_planes->text(), "Crystal defined by 0 planes,  V = 0 mm<sup>3</sup>");
    EXPECT_EQ(f.initOrClear->text(), "Initialize");
    EXPECT_FALSE(f.tabWidget->isTabEnabled(3));
    EXPECT_TRUE(f.pushButton->isEnabled());

    // The open window follows the applied cell; closing it leaves the host's list of open windows.
    ASSERT_TRUE(commitBccIron(*doc, Eigen::Vector3d::Zero(), 0, 3.0).isEmpty());
    EXPECT_TRUE(f.label_abc->text().startsWith("a = 3 ")) << f.label_abc->text().toStdString();
    EXPECT_EQ(f.label_V->text(), "V = 27 " + A + "<sup>3</sup>");
    w->close();
    EXPECT_EQ(doc->forgotten, std::vector<QWidget*>{w});
    SampleInfo_window* again = open();
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->ui->label_abc->text().startsWith("a = 3 "));
    doc->project.setFileName("/data/x.xml");
    again->close();
    EXPECT_EQ(open()->windowTitle(), "Sample info (/data/x.xml)");
}

// The atom table's headers and cells read whole at fonts 13 to 40, light and dark: each column as wide as its
// header's text and its cells' with the style's margins, the room left shared so the columns fill the view,
// and the table scrolling across where the window is narrower than they ask. Shared out equally, "Wyckoff
// site" (its header font larger than the cells') was cut at 40.
TEST_F(SampleInfoFlow, AtomTableReadsWholeAtEveryFont)
{
    const QString sheet = qApp->styleSheet();
    const QFont font = QApplication::font();
    const App_settings p;
    for (bool dark : {false, true})
        for (int size : {13, 18, 40}) {
            const std::string what = "font " + std::to_string(size) + (dark ? " dark" : " light");
            theme::apply(p, QStringLiteral("Blue"), dark, size);
            SampleInfo_window* w = open();
            w->resize(520, 560);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
            for (int i = 0; i < 3; ++i)
                QCoreApplication::processEvents();
            const QTableView& table = *w->ui->atomlist;
            const QHeaderView& across = *table.horizontalHeader();
            const QAbstractItemModel& atoms = *table.model();
            const QFontMetrics headerText(across.font()), cellText(table.font());
            const int headerMargin = 2 * across.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, &across);
            const int cellMargin = 2 * (table.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &table) + 1);
            int total = 0;
            for (int c = 0; c < atoms.columnCount(); ++c) {
                const QString header = atoms.headerData(c, Qt::Horizontal).toString();
                const int width = across.sectionSize(c);
                total += width;
                EXPECT_GE(width, headerText.horizontalAdvance(header) + headerMargin) << what << ": " << header.toStdString();
                for (int r = 0; r < atoms.rowCount(); ++r) {
                    const QString cell = atoms.index(r, c).data().toString();
                    EXPECT_GE(width, cellText.horizontalAdvance(cell) + cellMargin) << what << ": " << cell.toStdString();
                }
            }
            const int view = table.viewport()->width();
            if (total > view)
                EXPECT_GE(table.horizontalScrollBar()->maximum(), total - view) << what;
            else
                EXPECT_GE(total, view - atoms.columnCount()) << what << ": the columns fill the view";
            w->close();
        }
    qApp->setStyleSheet(sheet);
    QApplication::setFont(font);
}

TEST_F(SampleInfoFlow, StoredFitIsReported)
{
    storeFit(*doc, [](Project::Contents& m) {
        ErrorPos& fit = m.fitResults;
        fit.values = Eigen::VectorXd::Ones(4);
        fit.iterations = 3;
        fit.chiSquare = 2.5;
        fit.Rf = {7.126};
    });
    SampleInfo_window* w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->ui->tabWidget->isTabEnabled(3));
    const QString text = w->ui->textEdit->toPlainText();
    EXPECT_TRUE(text.contains("Fit converged after 3 iterations")) << text.toStdString();
    EXPECT_TRUE(text.contains("RF(Int) = 7.13") || text.contains("RF(Int) =   7.13")) << text.toStdString();
}

// A fit laid out by the refinement's own layout for the typed phase: the report walks the same slots, so
// each refined value lands on its own label; a site label with markup stays text. A phase edited after
// the fit (a second site) stops the report with a note.
TEST_F(SampleInfoFlow, StoredFitReportsEveryRefinedValueInTheRefinementsLayout)
{
    changePhase([](MagMode& p) { p.sites.front()->label = "Fe<a>"; });
    storeFit(*doc, [](Project::Contents& m) {
        fitparams::LayoutOptions layout;
        layout.nuclear = true;
        layout.dataSets = 1;
        fitparams::ParameterVector vector =
            fitparams::buildParameterVector(Project::writablePhases(m), layout);
        ErrorPos& fit = m.fitResults;
        fit.values = vector.values;
        fit.values[3] = -0.25; // B of the site
        fit.errors = Eigen::VectorXd::Zero(fit.values.size());
        fit.refined = Eigen::VectorXi::Zero(fit.values.size());
        fit.errors[3] = 0.02;
        fit.refined[3] = 1;
        fit.caldec();
        fit.iterations = 2;
        fit.Rf = {5.0};
        m.refineNuclear = true;
        m.fitLayout = fitparams::layoutBlocks(m.phases);
    });
    SampleInfo_window* w = open();
    ASSERT_NE(w, nullptr);
    const QString text = w->ui->textEdit->toPlainText();
    EXPECT_TRUE(text.contains("Atoms:")) << text.toStdString();
    EXPECT_TRUE(text.contains("Fe<a> = [0.000 0.000 0.000]")) << text.toStdString();
    EXPECT_TRUE(text.contains("B = -0.25(2), occ =")) << text.toStdString();
    EXPECT_TRUE(text.contains("scale = 1.000")) << text.toStdString();
    EXPECT_TRUE(text.contains("WARNINGS:")) << text.toStdString();
    EXPECT_TRUE(text.contains("- negative temperature factor for atom 1")) << text.toStdString();
    EXPECT_FALSE(text.contains("stops here")) << text.toStdString();
    w->close();

    changePhase([](MagMode& p) { p.sites.push_back(new AtomInfo(*p.sites.front())); });
    SampleInfo_window* again = open();
    ASSERT_NE(again, nullptr);
    const QString changed = again->ui->textEdit->toPlainText();
    EXPECT_TRUE(changed.contains("the report stops here")) << changed.toStdString();
    EXPECT_FALSE(changed.contains("Atoms:")) << changed.toStdString();
}

TEST_F(SampleInfoFlow, BoxModelIsStoredAndShown)
{
    setOrientation();
    SampleInfo_window* w = open();
    ASSERT_NE(w, nullptr);
    w->askDimensions = [](QWidget*) { return std::optional<QString>("5 x 5 x 5"); };
    std::vector<ShownBox> boxes = boxesShownBy([&] { QTest::mouseClick(w->ui->initOrClear, Qt::LeftButton); });
    EXPECT_TRUE(boxes.empty());
    ASSERT_EQ(crystal().faces.rows(), 6);
    EXPECT_EQ(crystal().faces.row(3), (Eigen::Matrix<double, 1, 5>() << 0, -1, 0, 2.5, 0).finished());
    EXPECT_NEAR(crystal().calculateVolume(), 125.0, 1e-9);
    EXPECT_EQ(w->ui->label_planes->text(), "Crystal defined by 6 planes,  V = 125 mm<sup>3</sup>");
    EXPECT_EQ(w->ui->initOrClear->text(), "Clear");
    ASSERT_EQ(w->ui->planeslist->rowCount(), 6);
    EXPECT_EQ(w->ui->planeslist->item(1, 0)->text(), "-1");
    EXPECT_EQ(w->ui->planeslist->item(1, 3)->text(), "2.5");

    // A second summary opened on the stored box shows it as stored.
    w->close();
    SampleInfo_window* shown = open();
    EXPECT_EQ(shown->ui->label_planes->text(), "Crystal defined by 6 planes,  V = 125 mm<sup>3</sup>");
    EXPECT_EQ(shown->ui->initOrClear->text(), "Clear");
}

TEST_F(SampleInfoFlow, RefusalsChangeNothing)
{
    SampleInfo_window* w = open();
    ASSERT_NE(w, nullptr);
    bool asked = false;
    w->askDimensions = [&](QWidget*) {
        asked = true;
        return std::optional<QString>("5x5x5");
    };
    std::vector<ShownBox> boxes = boxesShownBy([&] { QTest::mouseClick(w->ui->initOrClear, Qt::LeftButton); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Geometry");
    EXPECT_EQ(boxes[0].text, "UB matrix not set!");
    EXPECT_FALSE(asked);

    setOrientation();
    boxes = boxesShownBy([&] { QTest::mouseClick(w->ui->initOrClear, Qt::LeftButton); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Please enter 3 dimensions!");
    EXPECT_EQ(crystal().faces.rows(), 0);
    w->askDimensions = [](QWidget*) { return std::optional<QString>(); };
    EXPECT_TRUE(boxesShownBy([&] { QTest::mouseClick(w->ui->initOrClear, Qt::LeftButton); }).empty());
    EXPECT_EQ(crystal().faces.rows(), 0);

    w->askDimensions = [](QWidget*) { return std::optional<QString>("2 2 2"); };
    QTest::mouseClick(w->ui->initOrClear, Qt::LeftButton);
    EXPECT_EQ(w->ui->label_planes->text(), "Crystal defined by 6 planes,  V = 8 mm<sup>3</sup>");
    bool answer = false;
    w->confirmClear = [&](QWidget*) { return answer; };
    QTest::mouseClick(w->ui->initOrClear, Qt::LeftButton);
    EXPECT_EQ(crystal().faces.rows(), 6);
    EXPECT_EQ(w->ui->initOrClear->text(), "Clear");
    answer = true;
    QTest::mouseClick(w->ui->initOrClear, Qt::LeftButton);
    EXPECT_EQ(crystal().faces.rows(), 0);
    EXPECT_TRUE(crystal().planes.empty());
    EXPECT_EQ(w->ui->label_planes->text(), "Crystal defined by 0 planes,  V = 0 mm<sup>3</sup>");
    EXPECT_EQ(w->ui->planeslist->rowCount(), 0);
    EXPECT_EQ(w->ui->initOrClear->text(), "Initialize");
}

TEST_F(SampleInfoFlow, EditOpensTheFacesEditorThroughTheOpener)
{
    setOrientation();
    std::vector<QPointer<QWidget>> opened;
    std::function<void()> accepted;
    SampleInfo_window* w = open([&](QWidget* parent, std::function<void()> onAccepted) {
        auto* editor = new QWidget(parent, Qt::Window);
        opened.emplace_back(editor);
        accepted = std::move(onAccepted);
        return editor;
    });
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->ui->pushButton->isEnabled());
    w->askDimensions = [](QWidget*) { return std::optional<QString>("1 2 3"); };
    QTest::mouseClick(w->ui->initOrClear, Qt::LeftButton); // "Initialize" hands the box to the editor
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0]->parentWidget(), w);
    QTest::mouseClick(w->ui->pushButton, Qt::LeftButton); // a new editor replaces the first
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_TRUE(opened[0].isNull());
    EXPECT_EQ(w->facesWindow, opened[1]);
    // The editor stores its faces and tells the window, which reads them again.
    changePhase([](MagMode& p) { p.absorption.faces = p.absorption.faces.topRows(4).eval(); });
    accepted();
    EXPECT_TRUE(w->ui->label_planes->text().startsWith("Crystal defined by 4 planes")) << w->ui->label_planes->text().toStdString();
    // An editor still telling after the window is gone does nothing.
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    accepted();
}

TEST_F(SampleInfoFlow, InitializeOpensTheFacesEditorWhoseOkReachesTheModelAndTheSummary)
{
    setOrientation();
    SampleInfo_window* w = open();
    ASSERT_NE(w, nullptr);
    w->askDimensions = [](QWidget*) { return std::optional<QString>("2 2 2"); };
    QTest::mouseClick(w->ui->initOrClear, Qt::LeftButton);
    auto* editor = qobject_cast<Faces_window*>(w->facesWindow.data());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->parentWidget(), w);
    // The first face 1.5 mm out instead of 1: a block of 2.5 x 2 x 2 mm.
    auto* t = editor->findChild<QTableWidget*>("tableWidget");
    ASSERT_NE(t, nullptr);
    t->setCurrentCell(0, 3);
    t->item(0, 3)->setText("1.5");
    QTest::mouseClick(editor->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok), Qt::LeftButton);
    EXPECT_NEAR(crystal().calculateVolume(), 10.0, 1e-9);
    EXPECT_NEAR(crystal().faces(0, 3), 1.5, 1e-12);
    EXPECT_EQ(w->ui->label_planes->text(), "Crystal defined by 6 planes,  V = 10 mm<sup>3</sup>");
    EXPECT_EQ(w->ui->planeslist->item(0, 3)->text(), "1.5");
}

TEST_F(SampleInfoFlow, GeometryKeptAcrossRestarts)
{
    SampleInfo_window* w = open();
    ASSERT_NE(w, nullptr);
    // 520 x 560 at (200, 200) while nothing is stored, or the least the contents need.
    EXPECT_EQ(w->size(), QSize(520, 560).expandedTo(w->minimumSizeHint()));
    EXPECT_EQ(w->pos(), QPoint(200, 200));
    w->resize(760, 640);
    w->move(150, 120);
    w->close();
    QSettings store;
    EXPECT_EQ(store.value("Quorvex/sampleInfoWindowSize").toSize(), QSize(760, 640));
    EXPECT_EQ(store.value("Quorvex/sampleInfoWindowPosition").toPoint(), QPoint(150, 120));
    ProjectHost restarted; // a new program on the same store
    ASSERT_TRUE(commitBccIron(restarted).isEmpty());
    SampleInfo_window* back = open(restarted);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->size(), QSize(760, 640));
    EXPECT_EQ(back->pos(), QPoint(150, 120));
}

} // namespace
