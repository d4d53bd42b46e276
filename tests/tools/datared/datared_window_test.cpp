// The data-reduction window driven as a person would, on a document's host with an aluminium phase: an
// integration file read as the fit window's loader reads it and opened with a data-reduction host over the
// document, the space group retyped, the transformation edited, a second data set subtracted, the merged
// set exported and accepted back to the host. (The fit window's side of the hand-over and a phase from a
// magnetic CIF: tests/app/main_window.)
#include "tools/datared/datared_window.h"
#include "ui_datared_window.h"

#include "app/maps_projections.h"
#include "datared_test_host.h"
#include "fit/datasets/integration_io.h"
#include "fit/datasets/savefile.h"
#include "tools/datared/reflection_geometry.h"
#include "view3d/globject.h"
#include "view3d/glwidget.h"
#include "widgets/gl_room.h"
#include "views_off.h"
#include "widgets/theme.h"
#include "tools/datared/absorption_shapes.h"
#include "fit/datasets/int_io.h"
#include "message_boxes.h"
#include "widget_test_support.h"
#include "widgets/theme_notifier.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QOpenGLWidget>
#include <QMenu>
#include <qcustomplot.h>
#include <QApplication>
#include <QGuiApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "widgets/window_place.h"
#include <gtest/gtest.h>

#include <cmath>

namespace {

// (1 0 0) is absent in Fm-3m; <1 1 1> and <2 0 0> are two pairs of measurements.
const char* kCol = "1  1  1  1  100  5\n"
                   "2 -1  1  1  110 10\n"
                   "3  2  0  0   50  2\n"
                   "4  0  0  2   52  2\n"
                   "5  1  0  0    3  1\n"
                   "6  2  2  0   30  3\n"
                   "7 -1 -1 -1   98  5\n";

// Switches the mode as the program does: the preferences, the application's style and font, then the
// announcement the windows restyle on. The style and font the run had are put back at the end.
class ProgramTheme
{
public:
    explicit ProgramTheme(ProjectHost& host) : host(host), sheet(qApp->styleSheet()), font(QApplication::font()) {}
    ~ProgramTheme()
    {
        qApp->setStyleSheet(sheet);
        QApplication::setFont(font);
    }
    void mode(bool dark)
    {
        host.changePreferences([dark](App_settings& p) { p.darkMode = dark; });
        const App_settings& p = host.preferences();
        theme::apply(p, p.themeColor, dark, int(p.fontsize));
        ThemeNotifier::instance().announce(p.themeColor, dark);
    }

private:
    ProjectHost& host;
    QString sheet;
    QFont font;
};

class DataredWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        clearTestSettings();
        host = std::make_unique<ProjectHost>();
        // Fm-3m, a = 4.05, Al at the origin, the wavelength 1.2 typed, as the apply step commits them.
        phaseedit::PhaseEdit record =
            host->recordOfGroup(QStringLiteral("Fm-3m"), (structurecalc::Cell() << 4.05, 4.05, 4.05, 90, 90, 90).finished());
        record.sites = {ProjectHost::siteRow(QStringLiteral("Al"), {0, 0, 0}, 0.4)};
        record.wavelength = 1.2;
        record.verticalAxis = Eigen::Vector3d::UnitZ();
        const QString refused = host->applyTyped(QStringLiteral("Fm-3m"), record);
        ASSERT_TRUE(refused.isEmpty()) << refused.toStdString();
    }
    void TearDown() override
    {
        Datared_window::fileAnswer = nullptr;
        Datared_window::itemAnswer = nullptr;
        Datared_window::askHook = nullptr;
        Datared_window::searchAnswer = nullptr;
    }
    QString file(const QString& name, const QByteArray& text)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return path;
    }
    // As the program opens it for the fit window: the records of kind "INT" or "FR", a host over the
    // document, shown, raised and activated.
    Datared_window* open(const QString& kind, const Dataset& records, const QString& path)
    {
        auto* w = new Datared_window(host.get(), kind, records, path, std::make_unique<DocumentDataredHost>(*host, handed));
        w->show();
        w->raise();
        w->activateWindow();
        return w;
    }
    // The file read as the fit window's loader reads an integration file, then opened.
    Datared_window* loadCol()
    {
        const QString path = file(QStringLiteral("al.col"), kCol);
        QByteArray bytes;
        QString why;
        EXPECT_TRUE(datasets::readBytes(path, bytes, &why)) << why.toStdString();
        const IntegrationRead read = datasets::readIntegration(bytes, path);
        EXPECT_TRUE(read.outcome.ok);
        EXPECT_TRUE(read.report.isEmpty()) << read.report.toStdString();
        if (!read.outcome.ok) return nullptr;
        Datared_window* w = nullptr;
        const std::vector<ShownBox> shown = boxesShownBy([&] { w = open(QStringLiteral("INT"), read.records, path); });
        EXPECT_TRUE(shown.empty());
        return w;
    }
    static void typeGroup(Datared_window* w, const QString& symbol)
    {
        w->ui->spg->selectAll();
        QTest::keyClicks(w->ui->spg, symbol);
    }
    static void wholeValues(Datared_window* w)
    {
        QApplication::processEvents();
        for (QAbstractSpinBox* box : {static_cast<QAbstractSpinBox*>(w->ui->lambda),
                                      static_cast<QAbstractSpinBox*>(w->ui->R), static_cast<QAbstractSpinBox*>(w->ui->Rint)})
            EXPECT_GE(box->width(), box->sizeHint().width()) << box->objectName().toStdString();
    }
    static QStringList column(const Datared_window* w, int c)
    {
        QStringList out;
        for (int r = 0; r < w->ui->tableWidget->rowCount(); ++r) {
            const QTableWidgetItem* it = w->ui->tableWidget->item(r, c);
            out << (it ? it->text() : QString());
        }
        return out;
    }

    QTemporaryDir dir;
    DataredHanded handed; // outlives the windows, which tell their hosts when they close
    std::unique_ptr<ProjectHost> host;
};

TEST_F(DataredWindowTest, AColFileOpensGroupedUnderThePhasesGroupAndAcceptAddsTheMergedSet)
{
    Datared_window* w = loadCol();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Data reduction"));
    EXPECT_EQ(w->ui->spg->text(), QStringLiteral("Fm-3m"));
    EXPECT_EQ(w->ui->aim, nullptr); // intensities have no counting aim
    EXPECT_DOUBLE_EQ(w->ui->lambda->value(), 1.2);
    // Groups in 2θ order, the absent (1 0 0) listed and left out.
    ASSERT_EQ(w->merged.groups.size(), 3u);
    EXPECT_EQ(w->ui->tableWidget->rowCount(), 6);
    EXPECT_EQ(column(w, 0), (QStringList{"1", "", "", "2", "", "2"}));
    EXPECT_EQ(w->ui->tableWidget->horizontalHeaderItem(5)->text(), QString::fromUtf8("2\u03b8"));
    const QString stats = w->ui->textEdit->toPlainText();
    EXPECT_TRUE(stats.contains(QStringLiteral("6 unique reflections\n3 symmetry inequivalent reflections\n"
                                              "1 forbidden reflections\n(1 0 0)\n")))
        << stats.toStdString();
    // <1 1 1>: w = 1/25, 1/100, 1/25: x̄ = (4 + 1.1 + 3.92)/0.09.
    const double x111 = (100 / 25.0 + 110 / 100.0 + 98 / 25.0) / 0.09;
    EXPECT_NEAR(w->merged.groups[0].value, x111, 1e-9);
    // <2 0 0>: x̄ 51, σ = max(2, 1).
    EXPECT_NEAR(w->merged.groups[1].value, 51, 1e-12);
    EXPECT_NEAR(w->merged.groups[1].sigma, 2, 1e-12);
    const double N = std::fabs(100 - x111) + std::fabs(110 - x111) + std::fabs(98 - x111) + 1 + 1;
    EXPECT_NEAR(w->ui->Rint->value(), std::round(100 * N / (308 + 102) * 100) / 100, 1e-9);
    // 2θ of (1 1 1) at 1.2 Å: d = a/√3.
    EXPECT_NEAR(w->merged.groups[0].twoTheta, 2 * std::asin(1.2 * std::sqrt(3.0) / 8.1) * 180 / M_PI, 0.005);

    QPointer<Datared_window> gone = w;
    QTest::mouseClick(w->ui->accept, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());
    EXPECT_EQ(handed.closed, std::vector<QString>{QStringLiteral("INT")});
    ASSERT_EQ(handed.takes, 1);
    EXPECT_EQ(handed.kind, QStringLiteral("INT"));
    EXPECT_EQ(handed.file, dir.filePath(QStringLiteral("al.col")));
    const Dataset& set = handed.merged;
    ASSERT_EQ(set.size(), 3u);
    EXPECT_EQ(set[0].hklVector(), Eigen::Vector3d(1, 1, 1));
    EXPECT_NEAR(set[0].I, x111, 1e-9);
    EXPECT_EQ(set[2].hklVector(), Eigen::Vector3d(2, 2, 0));
    EXPECT_DOUBLE_EQ(set[2].I, 30);
    EXPECT_DOUBLE_EQ(set[2].dI, 3);
    EXPECT_DOUBLE_EQ(set[1].wavelength, 1.2);
}

TEST_F(DataredWindowTest, TypedGroupsRegroupAndAnUnknownSymbolKeepsTheTable)
{
    Datared_window* w = loadCol();
    ASSERT_NE(w, nullptr);
    struct Case
    {
        QString symbol;
        std::size_t groups;
        bool friedelBox, repeatBox;
    } cases[] = {
        {QStringLiteral("P1"), 6, true, true},    // Friedel pairs on: (1 1 1) with (-1 -1 -1)
        {QStringLiteral("P-1"), 6, false, false}, // the inversion does the same
        {QStringLiteral("Fm-3m"), 3, false, false},
    };
    for (const Case& c : cases) {
        typeGroup(w, c.symbol);
        EXPECT_EQ(w->ui->spg->styleSheet(), theme::markStyle(theme::Mark::Good, false)) << c.symbol.toStdString();
        EXPECT_EQ(w->merged.groups.size(), c.groups) << c.symbol.toStdString();
        EXPECT_EQ(!w->ui->mergeFriedels->isHidden(), c.friedelBox) << c.symbol.toStdString();
        EXPECT_EQ(!w->ui->mergeRepeated->isHidden(), c.repeatBox) << c.symbol.toStdString();
    }
    // P1 without Friedel pairs: every record a group of its own.
    typeGroup(w, QStringLiteral("P1"));
    QTest::mouseClick(w->ui->mergeFriedels, Qt::LeftButton);
    EXPECT_FALSE(w->ui->mergeFriedels->isChecked());
    EXPECT_EQ(w->merged.groups.size(), 7u);
    EXPECT_EQ(w->merged.Rint, 0);
    typeGroup(w, QStringLiteral("Xq9"));
    EXPECT_EQ(w->ui->spg->styleSheet(), theme::markStyle(theme::Mark::Bad, false));
    EXPECT_EQ(w->merged.groups.size(), 7u);
    // Absences with the forbidden reflections included.
    typeGroup(w, QStringLiteral("Fm-3m"));
    QTest::mouseClick(w->ui->includeForbidden, Qt::LeftButton);
    EXPECT_EQ(w->merged.groups.size(), 4u);
    EXPECT_EQ(w->ui->tableWidget->rowCount(), 7);
}

TEST_F(DataredWindowTest, TheTransformationStartsFromTheFileIndicesAndRevertsThem)
{
    Datared_window* w = loadCol();
    ASSERT_NE(w, nullptr);
    typeGroup(w, QStringLiteral("P1"));
    QTest::mouseClick(w->ui->mergeFriedels, Qt::LeftButton);
    QTableWidget* T = w->ui->transformationTable;
    T->item(0, 0)->setText(QStringLiteral("a"));
    std::vector<ShownBox> shown = boxesShownBy([w] { QTest::mouseClick(w->ui->applyTransformation, Qt::LeftButton); });
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, QStringLiteral("Transformation matrix is erroneous!"));
    EXPECT_EQ(w->rawdata[2].hklVector(), Eigen::Vector3d(2, 0, 0));
    // h and k swapped, twice: still swapped once.
    T->item(0, 0)->setText(QStringLiteral("0"));
    T->item(0, 1)->setText(QStringLiteral("1"));
    T->item(1, 0)->setText(QStringLiteral("1"));
    T->item(1, 1)->setText(QStringLiteral("0"));
    QTest::mouseClick(w->ui->applyTransformation, Qt::LeftButton);
    QTest::mouseClick(w->ui->applyTransformation, Qt::LeftButton);
    EXPECT_EQ(w->rawdata[2].hklVector(), Eigen::Vector3d(0, 2, 0));
    EXPECT_TRUE(w->ui->revertTransformation->isEnabled());
    QTest::mouseClick(w->ui->revertTransformation, Qt::LeftButton);
    EXPECT_EQ(w->rawdata[2].hklVector(), Eigen::Vector3d(2, 0, 0));
    EXPECT_FALSE(w->ui->revertTransformation->isEnabled());
}

TEST_F(DataredWindowTest, SubtractingASecondSetAndIgnoringTheUnmatched)
{
    Datared_window* w = loadCol();
    ASSERT_NE(w, nullptr);
    const QString second = file(QStringLiteral("bg.col"), "1 1 1 1 10 3\n2 2 0 0 5 1\n3 2 2 0 4 4\n");
    Datared_window::fileAnswer = [second](const QString& caption) {
        return caption == QLatin1String("Open col file") ? second : QString();
    };
    QString asked;
    Datared_window::askHook = [&asked](QMessageBox& box) {
        asked = box.text();
        for (QAbstractButton* b : box.buttons())
            if (b->text() == QLatin1String("Ignore")) b->click();
        return 0;
    };
    QTest::mouseClick(w->ui->subtract, Qt::LeftButton);
    EXPECT_EQ(asked, QStringLiteral("3/7 matching peaks."));
    EXPECT_EQ(handed.dataFile, second);
    ASSERT_EQ(w->rawdata.size(), 3u);
    EXPECT_DOUBLE_EQ(w->rawdata[0].I, 90);
    EXPECT_DOUBLE_EQ(w->rawdata[0].dI, std::sqrt(34.0));
    EXPECT_DOUBLE_EQ(w->rawdata[1].I, 45);
    EXPECT_DOUBLE_EQ(w->rawdata[2].I, 26);
    EXPECT_DOUBLE_EQ(w->rawdata[2].dI, 5);
    EXPECT_EQ(w->initialHkl.size(), 3u);
    EXPECT_EQ(w->merged.groups.size(), 3u);
    // The transformation after the removal reaches only the records left.
    QTest::mouseClick(w->ui->applyTransformation, Qt::LeftButton);
    EXPECT_EQ(w->rawdata[2].hklVector(), Eigen::Vector3d(2, 2, 0));
}

TEST_F(DataredWindowTest, TheExportIsReadBackByTheIntReader)
{
    Datared_window* w = loadCol();
    ASSERT_NE(w, nullptr);
    const QString out = dir.filePath(QStringLiteral("merged.int"));
    Datared_window::fileAnswer = [out](const QString& caption) {
        return caption == QLatin1String("Save int-file...") ? out : QString();
    };
    QTest::mouseClick(w->ui->export_2, Qt::LeftButton);
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("TITLE   Quorvex merged data file\n(3i5,2F12.2,i5)\n  1.2000   0   0\n"))
        << bytes.toStdString();
    MainValues main;
    const IntRead back = datasets::readInt(bytes, out, false, QString(), 1, false, main);
    ASSERT_TRUE(back.outcome.ok) << back.outcome.message.toStdString();
    ASSERT_EQ(back.records.size(), 3u);
    EXPECT_NEAR(back.records[0].I, w->merged.groups[0].value, 0.005);
    EXPECT_NEAR(back.records[1].dI, 2, 1e-12);
    // A folder cannot be written: said so, nothing else happens.
    Datared_window::fileAnswer = [this](const QString&) { return dir.path(); };
    const std::vector<ShownBox> shown = boxesShownBy([w] { QTest::mouseClick(w->ui->export_2, Qt::LeftButton); });
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, QStringLiteral("Error"));
}

TEST_F(DataredWindowTest, FlippingRatiosMergeWithTheirAimAndGoBackAsAFlippingRatioSet)
{
    Dataset records(3);
    const double R[] = {1.2, 1.4, 0.8}, h[][3] = {{1, 1, 1}, {-1, 1, 1}, {2, 0, 0}};
    for (int i = 0; i < 3; ++i) {
        records[std::size_t(i)].h = h[i][0];
        records[std::size_t(i)].k = h[i][1];
        records[std::size_t(i)].l = h[i][2];
        records[std::size_t(i)].R = R[i];
        records[std::size_t(i)].dR = 0.1;
        records[std::size_t(i)].countingTime = 600;
        records[std::size_t(i)].polarization = 0.95;
    }
    Datared_window* w = open(QStringLiteral("FR"), records, dir.filePath("a.fli"));
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->ui->aim, nullptr);
    EXPECT_TRUE(w->ui->lambda->isHidden());
    EXPECT_TRUE(w->ui->subtract->isHidden());
    EXPECT_EQ(w->ui->tableWidget->horizontalHeaderItem(7)->text(), QStringLiteral("dR/|1-R| (%)"));
    ASSERT_EQ(w->merged.groups.size(), 2u);
    // x̄ 1.3, σ = 0.1, p = 33.33 %, 20 minutes, ((33.33/10)² − 1)·20 more for 10 %.
    const QStringList first = {column(w, 3)[0], column(w, 4)[0], column(w, 7)[0], column(w, 8)[0], column(w, 9)[0]};
    EXPECT_EQ(first, (QStringList{"1.3", "0.1", "33.33", "20", "202"}));
    w->ui->aim->setValue(20);
    EXPECT_EQ(column(w, 9)[0], QStringLiteral("36"));
    QTest::mouseClick(w->ui->accept, Qt::LeftButton);
    ASSERT_EQ(handed.takes, 1);
    EXPECT_EQ(handed.kind, QStringLiteral("FR"));
    EXPECT_EQ(handed.closed, std::vector<QString>{QStringLiteral("FR")});
    ASSERT_EQ(handed.merged.size(), 2u);
    EXPECT_NEAR(handed.merged[0].R, 1.3, 1e-12);
    EXPECT_DOUBLE_EQ(handed.merged[0].polarization, 0.95);
}

TEST_F(DataredWindowTest, TheWindowKeepsItsGeometry)
{
    Datared_window* w = loadCol();
    ASSERT_NE(w, nullptr);
    // A first open: 1150 x 780 (the table's columns and every control), within the screen less the frame
    // assumed before the first show.
    const QMargins frame = windowplace::assumedFrame();
    const QSize room = QGuiApplication::primaryScreen()->availableGeometry().size() -
                       QSize(frame.left() + frame.right(), frame.top() + frame.bottom());
    EXPECT_EQ(w->size(), QSize(1150, 780).boundedTo(room).expandedTo(w->minimumSize()));
    w->show();
    QApplication::processEvents();
    // Its least width leaves room on a 1600-px screen and fits a smaller one (it was 1124 px): the table
    // pane shrinks behind its scroll bar before the controls beside it.
    EXPECT_LE(w->minimumSizeHint().expandedTo(w->minimumSize()).width(), 950);
    const QSize size = sizeWithinScreen(*w);
    ASSERT_NE(size, w->size()) << "the case is meaningful: not the first-open size";
    w->resize(size);
    w->move(120, 90);
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    w = loadCol();
    ASSERT_NE(w, nullptr);
    w->show(); // as it is seen: shown, its layout's least size in force, fitted once its frame is known
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(w->size(), size);
    QSettings store;
    EXPECT_TRUE(store.contains(QStringLiteral("Quorvex/DRsplitterState")));
}


TEST_F(DataredWindowTest, ASphericalCorrectionScalesTheIntensitiesAndUndoRestoresThem)
{
    Datared_window* w = loadCol();
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->ui->undo->isEnabled());
    w->ui->shape->setCurrentIndex(0);
    w->ui->R->setValue(0.5);
    // μR = 40 lies beyond the tables: refused, nothing changes.
    w->ui->mu->setValue(80);
    std::vector<ShownBox> shown = boxesShownBy([w] { QTest::mouseClick(w->ui->apply, Qt::LeftButton); });
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].text.startsWith(QStringLiteral("Reflection (1 1 1): mu R = 40"))) << shown[0].text.toStdString();
    EXPECT_DOUBLE_EQ(w->rawdata[0].I, 100);
    EXPECT_TRUE(w->ui->apply->isEnabled());

    w->ui->mu->setValue(2);
    QTest::mouseClick(w->ui->apply, Qt::LeftButton);
    // (1 1 1) at 1.2 Å: sin θ = λ√3/(2a).
    const double theta = std::asin(1.2 * std::sqrt(3.0) / 8.1) * 180 / M_PI;
    const double factor = datared::getAstarSp(theta, 1.0);
    EXPECT_GT(factor, 3);
    EXPECT_NEAR(w->rawdata[0].I, 100 * factor, 1e-9);
    EXPECT_NEAR(w->rawdata[0].dI, 5 * factor, 1e-9);
    EXPECT_NEAR(w->rawdata[0].twoTheta, 2 * theta, 1e-9);
    EXPECT_FALSE(w->ui->apply->isEnabled());
    EXPECT_TRUE(w->ui->undo->isEnabled());
    EXPECT_NEAR(w->merged.groups[2].value, 30 * datared::getAstarSp(std::asin(1.2 * std::sqrt(8.0) / 8.1) * 180 / M_PI, 1.0),
                1e-9);

    // The comparison: three graphs, the scaled one topped at the corrected maximum.
    ASSERT_TRUE(w->ui->compare->isEnabled());
    QTest::mouseClick(w->ui->compare, Qt::LeftButton);
    ASSERT_NE(w->abscompareWindow.data(), nullptr);
    EXPECT_EQ(w->abscompareWindow->windowTitle(), QStringLiteral("Absorption correction - Spherical sample shape"));
    auto* plot = w->abscompareWindow->findChild<QCustomPlot*>(QStringLiteral("widget"));
    ASSERT_NE(plot, nullptr);
    ASSERT_EQ(plot->graphCount(), 3);
    double top = 0, corrected = 0;
    for (auto it = plot->graph(2)->data()->begin(); it != plot->graph(2)->data()->end(); ++it) top = std::max(top, it->value);
    for (const Rawdata& r : w->rawdataCorrected) corrected = std::max(corrected, r.I);
    EXPECT_NEAR(top, corrected, 1e-9);

    QTest::mouseClick(w->ui->undo, Qt::LeftButton);
    EXPECT_FALSE(w->ui->compare->isEnabled());
    EXPECT_DOUBLE_EQ(w->rawdata[0].I, 100);
    EXPECT_DOUBLE_EQ(w->rawdata[0].dI, 5);
    EXPECT_TRUE(w->ui->apply->isEnabled());
    EXPECT_FALSE(w->ui->undo->isEnabled());
    EXPECT_NEAR(w->merged.groups[2].value, 30, 1e-12);
}

// The quick plot of a detail column against d: every row of a group at the group's 2θ, d = a/√(h²+k²+l²).
TEST_F(DataredWindowTest, AQuickPlotOfTheIntensitiesAgainstDOpensAPlotWindow)
{
    Datared_window* w = loadCol();
    ASSERT_NE(w, nullptr);
    w->show();
    QHeaderView* header = w->ui->tableWidget->horizontalHeader();
    const int I = 9;
    ASSERT_EQ(w->ui->tableWidget->horizontalHeaderItem(I)->text(), QStringLiteral("I"));
    emit header->customContextMenuRequested(QPoint(header->sectionViewportPosition(I) + 5, 5));
    QMenu* menu = header->findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    QStringList texts;
    for (QAction* a : menu->actions())
        texts << a->text();
    ASSERT_EQ(texts.size(), 3);
    EXPECT_EQ(texts[2], QStringLiteral("Plot vs. d"));
    menu->actions()[2]->trigger();
    menu->close();
    auto* plot = w->findChild<Maps_projections*>();
    ASSERT_NE(plot, nullptr);
    EXPECT_TRUE(plot->isVisible());
    EXPECT_EQ(plot->windowTitle(), QStringLiteral("Data collection"));
    ASSERT_EQ(plot->xData.size(), 1);
    const int rows = w->ui->tableWidget->rowCount();
    ASSERT_EQ(plot->xData[0].size(), rows);
    for (int r = 0; r < rows; ++r) {
        const double h = column(w, 6)[r].toDouble(), k = column(w, 7)[r].toDouble(), l = column(w, 8)[r].toDouble();
        // 2θ is shown to 0.01°: d to d·cot θ·0.005° (under 1e-3 Å here).
        EXPECT_NEAR(plot->xData[0][r], 4.05 / std::sqrt(h * h + k * k + l * l), 1e-3) << r;
        EXPECT_DOUBLE_EQ(plot->yData[0][r], column(w, I)[r].toDouble()) << r;
    }
}

// The cells follow the mode: a plain cell takes the palette's base, dark in dark mode, and a highlighted
// one the accent of the mode in use. The number boxes show their whole values.
TEST_F(DataredWindowTest, TheTableFollowsTheModeAndTheBoxesShowTheirValues)
{
    Dataset records(3);
    const double R[] = {1.2, 1.4, 0.8}, h[][3] = {{1, 1, 1}, {-1, 1, 1}, {2, 0, 0}};
    for (int i = 0; i < 3; ++i) {
        Rawdata& r = records[std::size_t(i)];
        r.h = h[i][0], r.k = h[i][1], r.l = h[i][2], r.R = R[i], r.dR = 0.1, r.countingTime = 600;
    }
    Datared_window* w = open(QStringLiteral("FR"), records, dir.filePath("a.fli"));
    ASSERT_NE(w, nullptr);
    QTableWidget* t = w->ui->tableWidget;
    // The scatter of (1 1 1) and (-1 1 1) exceeds their uncertainty: the time aim is highlighted.
    ASSERT_EQ(t->item(0, 9)->background().style(), Qt::SolidPattern);
    EXPECT_EQ(t->item(0, 0)->background().style(), Qt::NoBrush);
    const auto baseLightness = [t] {
        const QImage image = t->viewport()->grab().toImage();
        const QRect cell = t->visualItemRect(t->item(0, 0));
        return image.pixelColor(cell.topLeft() + QPoint(3, 3)).lightness();
    };
    EXPECT_GT(baseLightness(), 160);
    wholeValues(w);

    ProgramTheme program(*host);
    program.mode(true);
    const App_settings& prefs = host->preferences();
    ASSERT_TRUE(prefs.darkMode);
    QApplication::processEvents();
    EXPECT_LT(baseLightness(), 100);
    QColor dark = theme::accent(prefs, prefs.themeColor, true).colour;
    dark.setAlpha(100);
    EXPECT_EQ(t->item(0, 9)->background().color(), dark);
    EXPECT_EQ(w->ui->spg->styleSheet(), theme::markStyle(theme::Mark::Good, true));
    w->grab().save(QDir(testPictureFolder()).filePath(QStringLiteral("datared_dark.png")));

    wholeValues(w);
    program.mode(false);
    EXPECT_FALSE(prefs.darkMode);
}

// A 2 mm cube of a cubic crystal (μ = 1/mm) whose records were measured with the beams along two cube
// edges (γ = 90°, ω = χ = φ = 0): every point's paths in and out run along perpendicular edges, so the
// transmission is the product of two one-dimensional means, ((1 - e^-2)/2)².
class DataredFacedTest : public DataredWindowTest
{
protected:
    void storeCube()
    {
        const Eigen::Matrix3d UB = Eigen::Matrix3d::Identity() / 4.05;
        QString why;
        ASSERT_TRUE(host->changeOrientation(nullptr, &UB, &why)) << why.toStdString();
        ASSERT_TRUE(host->changeModel([](std::vector<MagMode*>& phases, std::vector<int>& changed, QString*) {
            AbsorptionCorrection& a = phases.front()->absorption;
            Eigen::MatrixXd f(6, 5);
            f << 1, 0, 0, 1, 0, -1, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, -1, 0, 1, 0, 0, 0, 1, 1, 0, 0, 0, -1, 1, 0;
            a.faces = f;
            a.frameRight = QStringLiteral("+x");
            a.frameUp = QStringLiteral("+z");
            changed.push_back(0);
            return true;
        }));
        ASSERT_EQ(host->phaseList().front()->absorption.planes.size(), 6u);
    }
    Datared_window* open(const Dataset& records)
    {
        return DataredWindowTest::open(QStringLiteral("INT"), records, dir.filePath("c.col"));
    }
    static Rawdata measured(double h, double k, double l, double I, double dI)
    {
        Rawdata r;
        r.h = h, r.k = k, r.l = l, r.I = I, r.dI = dI;
        r.gamma = 90;
        return r;
    }
    static void special(Datared_window* w)
    {
        w->ui->shape->setCurrentIndex(2);
        w->ui->mu->setValue(1);
    }
    std::vector<ShownBox> apply(Datared_window* w)
    {
        return boxesShownBy([w] { QTest::mouseClick(w->ui->apply, Qt::LeftButton); });
    }
};

TEST_F(DataredFacedTest, WithoutAnOrientationMatrixNeitherFacesNorTheRunStart)
{
    Datared_window* w = open({measured(1, 1, 1, 100, 5)});
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->ui->setFaces->isVisible());
    special(w);
    EXPECT_TRUE(w->ui->setFaces->isVisible());
    EXPECT_TRUE(w->ui->setGeom->isVisible());
    std::vector<ShownBox> shown = boxesShownBy([w] { QTest::mouseClick(w->ui->setFaces, Qt::LeftButton); });
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, QStringLiteral("UB matrix not set!"));
    EXPECT_EQ(w->facesWindow.data(), nullptr);
    shown = apply(w);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].text.startsWith(QStringLiteral("UB matrix not set!"))) << shown[0].text.toStdString();
    EXPECT_DOUBLE_EQ(w->rawdata[0].I, 100);
    EXPECT_TRUE(w->ui->apply->isEnabled());
    EXPECT_FALSE(w->ui->undo->isEnabled());
}

// Where a memory limit leaves the GL driver no room, the window opens with a note in the view's place and
// no GL widget in it; Set faces (a 3-D editor) says why, and the correction runs as ever.
TEST_F(DataredFacedTest, WithoutRoomForTheViewsSetFacesSaysWhyAndTheCorrectionRuns)
{
    const ViewsOff off;
    storeCube();
    Datared_window* w = open({measured(1, 1, 1, 100, 5)});
    ASSERT_NE(w, nullptr);
    special(w);
    EXPECT_NE(w->findChild<QLabel*>(QStringLiteral("viewOffNote")), nullptr);
    EXPECT_TRUE(w->findChildren<QOpenGLWidget*>().isEmpty());
    const std::vector<ShownBox> shown = boxesShownBy([w] { QTest::mouseClick(w->ui->setFaces, Qt::LeftButton); });
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.front().text, glroom::offReason());
    EXPECT_EQ(w->facesWindow.data(), nullptr);
    ASSERT_TRUE(apply(w).empty());
    EXPECT_NEAR(w->rawdata[0].I, 100 / std::pow((1 - std::exp(-2.0)) / 2, 2), 1e-6);
}

TEST_F(DataredFacedTest, ACubeCorrectsByTheClosedFormAndUndoRestores)
{
    storeCube();
    Datared_window* w = open({measured(1, 1, 1, 100, 5), measured(2, 0, 0, 50, 2)});
    ASSERT_NE(w, nullptr);
    special(w);
    // Set faces opens the editor of the model's crystal, one at a time; Set grid the grid dialog.
    QTest::mouseClick(w->ui->setFaces, Qt::LeftButton);
    ASSERT_NE(w->facesWindow.data(), nullptr);
    EXPECT_EQ(w->facesWindow->windowTitle(), QStringLiteral("Set crystal faces"));
    QPointer<QWidget> first = w->facesWindow;
    QTest::mouseClick(w->ui->setFaces, Qt::LeftButton);
    EXPECT_EQ(first.data(), nullptr);
    ASSERT_NE(w->facesWindow.data(), nullptr);
    w->facesWindow->close();
    QTest::mouseClick(w->ui->setGeom, Qt::LeftButton);
    ASSERT_NE(w->absgeomWindow.data(), nullptr);
    w->absgeomWindow->close();

    ASSERT_TRUE(apply(w).empty());
    const double T = std::pow((1 - std::exp(-2.0)) / 2, 2);
    ASSERT_EQ(w->rawdata.size(), 2u);
    EXPECT_NEAR(w->rawdata[0].I, 100 / T, 1e-6);
    EXPECT_NEAR(w->rawdata[0].dI, 5 / T, 1e-7);
    EXPECT_NEAR(w->rawdata[1].I, 50 / T, 1e-6);
    EXPECT_DOUBLE_EQ(w->rawdataCorrected[0].twoTheta, 90);
    EXPECT_FALSE(w->ui->apply->isEnabled());
    EXPECT_TRUE(w->ui->compare->isEnabled());

    QTest::mouseClick(w->ui->undo, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(w->rawdata[0].I, 100);
    EXPECT_DOUBLE_EQ(w->rawdata[0].dI, 5);
    EXPECT_DOUBLE_EQ(w->rawdata[1].I, 50);
    EXPECT_TRUE(w->ui->apply->isEnabled());
}

TEST_F(DataredFacedTest, CancelAndAnUnreachableReflectionChangeNothing)
{
    storeCube();
    // (20 0 0) was not measured and lies beyond 2/λ: it has no setting, hence no beams.
    Rawdata far;
    far.h = 20, far.I = 7, far.dI = 1;
    Datared_window* w = open({measured(1, 1, 1, 100, 5), far});
    ASSERT_NE(w, nullptr);
    special(w);
    std::vector<ShownBox> shown = apply(w);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].text.startsWith(QStringLiteral("Reflection (20 0 0): "))) << shown[0].text.toStdString();
    EXPECT_TRUE(shown[0].text.endsWith(QStringLiteral("Nothing was corrected."))) << shown[0].text.toStdString();
    EXPECT_DOUBLE_EQ(w->rawdata[0].I, 100);
    EXPECT_TRUE(w->ui->apply->isEnabled());

    // Cancel, pressed on the progress dialog as soon as it shows.
    bool cancelled = false;
    {
        const WhenShown<QProgressDialog> cancel([w, &cancelled](QProgressDialog& p) {
            EXPECT_EQ(p.parentWidget(), w);
            EXPECT_EQ(p.labelText(), QStringLiteral("Applying absorption correction..."));
            if (auto* b = p.findChild<QPushButton*>()) QTest::mouseClick(b, Qt::LeftButton);
            cancelled = p.wasCanceled();
        });
        shown = apply(w);
    }
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(shown.empty());
    EXPECT_DOUBLE_EQ(w->rawdata[0].I, 100);
    EXPECT_TRUE(w->ui->apply->isEnabled());
    EXPECT_FALSE(w->ui->undo->isEnabled());
}

// A click on a detail index cell of the faced crystal's table shows that record: its five measured angles,
// the paths and transmission of the cube (γ = 180°: both paths along y, total 2s with s = 1 + y in [0, 2]
// mm, weighted mean s = (1/2 - 5e^-4/2)/(1 - e^-4), T = (1 - e^-4)/4), and the crystal with its beams.
TEST_F(DataredFacedTest, AClickedRowShowsItsReflectionInTheView)
{
    storeCube();
    Rawdata back = measured(2, 0, 0, 50, 2);
    back.gamma = 180;
    Datared_window* w = open({measured(1, 1, 1, 100, 5), back});
    ASSERT_NE(w, nullptr);
    special(w);
    EXPECT_TRUE(w->ui->bgrFrame->isVisible());
    EXPECT_TRUE(w->ui->animate->isChecked());
    QTableWidget* t = w->ui->tableWidget;
    const auto click = [t](int row, int column) {
        QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, t->visualItemRect(t->item(row, column)).center());
    };
    // Before a run there is no grid to show.
    click(0, 6);
    EXPECT_EQ(w->ui->angles->text(), QStringLiteral("angles"));
    ASSERT_TRUE(apply(w).empty());

    int row = -1;
    for (int r = 0; r < t->rowCount(); ++r)
        if (column(w, 6)[r] == QStringLiteral("2")) row = r;
    ASSERT_GE(row, 0);
    click(row, 3); // not an index cell
    EXPECT_EQ(w->ui->angles->text(), QStringLiteral("angles"));
    w->ui->animate->setChecked(false);
    click(row, 7);
    EXPECT_EQ(w->ui->angles->text(), QString::fromUtf8("γ = 180, ω = 0, χ = 0, φ = 0, ν = 0"));
    const double e4 = std::exp(-4.0), mean = (0.5 - 2.5 * e4) / (1 - e4);
    const auto fixed = [](double v, double f) { return QString::number(std::round(v * f) / f); };
    EXPECT_EQ(w->ui->r1label->text(), QStringLiteral("r1 = %1 mm").arg(fixed(mean, 1000)));
    EXPECT_EQ(w->ui->r2label->text(), QStringLiteral("r2 = %1 mm").arg(fixed(mean, 1000)));
    EXPECT_EQ(w->ui->Alabel->text(), QStringLiteral("T = %1").arg(fixed((1 - e4) / 4, 1e4)));

    // The scene: the axes, the two beams and two paths named, the grid as spheres, the crystal's edges.
    const GLScene& scene = w->glWidget->scene;
    QStringList names;
    for (const auto& e : scene.labelActors)
        names << e.second->name;
    names.sort();
    EXPECT_EQ(names, (QStringList{"kf", "ki", "r1", "r2", "x", "y", "z"}));
    EXPECT_EQ(scene.instanceCount[GLScene::Spheres], int(w->facedCrystal.gridPoints.size()));
    EXPECT_GE(scene.instanceCount[GLScene::Cylinders], 6 * 4 + 4);
    const QDir pictures(testPictureFolder());
    w->grab().save(pictures.filePath(QStringLiteral("datared_geometry.png")));
    w->glWidget->grabFramebuffer().save(pictures.filePath(QStringLiteral("datared_geometry_view.png")));

    // Without the grid; then the motion into the (1 1 1) setting ends in the same final frame.
    w->ui->showgrid->setChecked(false);
    click(row, 8);
    EXPECT_EQ(scene.instanceCount[GLScene::Spheres], 0);
    w->ui->animate->setChecked(true);
    for (int r = 0; r < t->rowCount(); ++r)
        if (column(w, 6)[r] == QStringLiteral("1")) row = r;
    click(row, 6);
    EXPECT_EQ(w->ui->angles->text(), QString::fromUtf8("γ = 90, ω = 0, χ = 0, φ = 0, ν = 0"));
    EXPECT_EQ(scene.labelActors.size(), 7u);

    // In dark mode the view takes the dark frame and its names the light text.
    ProgramTheme program(*host);
    program.mode(true);
    ASSERT_TRUE(host->preferences().darkMode);
    EXPECT_EQ(w->glWidget->clearColor, host->preferences().darkFrame);
    w->ui->animate->setChecked(false);
    w->ui->showgrid->setChecked(true);
    click(row, 6);
    for (const auto& e : scene.labelActors) {
        if (e.second->name.startsWith(QLatin1Char('k')) || e.second->name.startsWith(QLatin1Char('r'))) {
            EXPECT_GT(e.second->textColor[0], 0.5f) << e.second->name.toStdString();
        }
    }
    w->grab().save(pictures.filePath(QStringLiteral("datared_geometry_dark.png")));
    w->glWidget->grabFramebuffer().save(pictures.filePath(QStringLiteral("datared_geometry_view_dark.png")));
}

} // namespace
