// The reflection-list generator driven as a person would, on a document's host: a cubic iron phase
// applied, the generator opened as its launcher makes it, the form preset from the cell, the wavelength
// and the instrument, a list created and checked against the cell's metric, sorted from the header menu,
// exported in both formats and read back, and Cancel pressed in the progress dialog. The menu entry (its
// refusal without a wavelength and its warnings without a matrix), the main window's list of generators,
// Gather and Reset are the main window's (tests/app/main_window/reflist_road_test.cpp).
#include "tools/maps/reflist.h"
#include "tools/maps/reflist_host.h"
#include "tools/maps/reflistresult.h"
#include "ui_reflist.h"
#include "ui_reflistresult.h"

#include "app/document/phase_edit.h"
#include "failing_allocator.h"
#include "fit/fit_run.h"
#include "message_boxes.h"
#include "model/magmode.h"
#include "project_host.h"
#include "widget_test_support.h"
#include "widgets/customwidgets.h"
#include "widgets/theme_notifier.h"
#include "widgets/window_place.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QMenu>
#include <QPointer>
#include <QProgressDialog>
#include <QStyle>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <gtest/gtest.h>

namespace {

constexpr double pi = 3.141592653589793;

QStringList texts(const std::vector<ShownBox>& boxes)
{
    QStringList t;
    for (const ShownBox& b : boxes)
        t << b.text;
    return t;
}

// What the generator reads of the document beyond its host, as the main window hands it: the direct
// vertical axis from UB or, without one, from the stored axis in the shown phase's cell.
class DocumentReflistHost : public ReflistHost
{
public:
    explicit DocumentReflistHost(ProjectHost& d) : doc(d) {}
    Eigen::Matrix3d orientationMatrix() const override { return doc.project.orientationMatrix(); }
    Eigen::Vector3d verticalSampleAxis() const override { return doc.project.verticalSampleAxis(); }
    Eigen::Vector3d directVerticalAxis(const Eigen::Matrix3d& UB) const override
    {
        Instrument in = doc.settings.instrument;
        in.setTrans();
        return fitrun::directVerticalAxis(UB, in.trans, doc.project.verticalSampleAxis(),
                                          doc.project.phases()[std::size_t(doc.currentPhase())]);
    }

private:
    ProjectHost& doc;
};

class ReflistFlow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clearTestSettings();
        // Pm-3m, a = 5, Fe at the origin, at 1.5 A, with the vertical axis the panels start with (c*).
        setWavelength(1.5);
        doc.project.edit([](Project::Contents& m, ModelChange& change, QString*) {
            m.verticalSampleAxis = Eigen::Vector3d(0, 0, 1);
            change.merge(ModelChange::of(ModelChange::Orientation));
            return true;
        });
        phaseedit::PhaseEdit record = doc.recordOfGroup(QStringLiteral("Pm-3m"), (structurecalc::Cell() << 5, 5, 5, 90, 90, 90).finished());
        record.sites = {ProjectHost::siteRow(QStringLiteral("Fe"), Eigen::Vector3d::Zero(), 0)};
        ASSERT_TRUE(doc.commitPhase(record).isEmpty());
    }
    void setWavelength(double lambda)
    {
        doc.project.edit([lambda](Project::Contents& m, ModelChange& change, QString*) {
            m.wavelength = lambda;
            change.merge(ModelChange::of(ModelChange::Preferences));
            return true;
        });
    }
    // A new generator as the launcher makes one, shown; the boxes it showed in *boxes.
    Reflist* open(QStringList* boxes = nullptr)
    {
        Reflist* w = nullptr;
        const QStringList shown = texts(boxesShownBy([&] {
            w = new Reflist(&doc, std::make_unique<DocumentReflistHost>(doc));
            w->setAttribute(Qt::WA_DeleteOnClose);
            windowplace::keepOnTop(*w);
            w->show();
        }));
        if (boxes) *boxes = shown;
        return w;
    }
    Reflistresult* create(Reflist* w, QStringList* boxes)
    {
        *boxes = texts(boxesShownBy([w] { QTest::mouseClick(w->ui->create, Qt::LeftButton); }));
        return w->resultWindow;
    }
    static void setRange(QSpinBox* a, QSpinBox* b, int lo, int hi)
    {
        a->setValue(lo);
        b->setValue(hi);
    }
    ProjectHost doc;
};

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST_F(ReflistFlow, OpensPresetFromTheModel)
{
    QStringList boxes;
    Reflist* w = open(&boxes);
    ASSERT_NE(w, nullptr);
    // No orientation matrix in the normal-beam default: the angles are unavailable.
    ASSERT_EQ(doc.settings.instrument.scattGeom, QStringLiteral("normal beam"));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString(); // the launcher says so
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Generate hkl list"));
    const Ui::Reflist& f = *w->ui;
    // 2 x 5 / 1.5 = 6.67: the indices reach 6 and no further.
    for (QSpinBox* b : {f.hmin, f.kmin, f.lmin}) {
        EXPECT_EQ(b->value(), -6);
        EXPECT_EQ(b->minimum(), -6);
    }
    for (QSpinBox* b : {f.hmax, f.kmax, f.lmax}) {
        EXPECT_EQ(b->value(), 6);
        EXPECT_EQ(b->maximum(), 6);
    }
    EXPECT_NEAR(f.sintlmax->value(), 0.67, 1e-9);
    EXPECT_NEAR(f.Qmax->value(), 4 * pi * 0.67, 0.006);
    EXPECT_DOUBLE_EQ(f.fnmax->value(), 100);
    EXPECT_FALSE(f.accessible->isEnabled());
    EXPECT_EQ(f.label_theta->text(), QStringLiteral("\u03b3:"));
    EXPECT_FALSE(f.label_nu->isHidden());
    EXPECT_TRUE(f.label_chi->isHidden());
    EXPECT_TRUE(f.phmax->isHidden());
    // Q and sin(theta)/lambda show each other on two decimals; the one set keeps its value.
    f.Qmin->setValue(1.00);
    EXPECT_NEAR(f.sintlmin->value(), 0.08, 1e-9);
    EXPECT_NEAR(f.Qmin->value(), 1.00, 1e-9);
    // A further generator beside it. In a four-circle geometry the first angle is 2 theta, nu is hidden.
    doc.settings.instrument.scattGeom = QStringLiteral("minimum tilt");
    Reflist* other = open();
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(other->ui->label_theta->text(), QStringLiteral("2\u03b8:"));
    EXPECT_EQ(other->ui->label_chi->text(), QStringLiteral("gl:"));
    EXPECT_EQ(other->ui->label_phi->text(), QStringLiteral("gu:"));
    EXPECT_TRUE(other->ui->numax->isHidden());
    EXPECT_FALSE(other->ui->chmax->isHidden());
    const QPointer<Reflist> closed(other);
    other->close(); // gone, and the host told
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closed.isNull());
    EXPECT_EQ(doc.forgotten, std::vector<QWidget*>{other});
    doc.settings.instrument.scattGeom = QStringLiteral("normal beam");
    // A look at it for the eye of the reviewer.
    if (qEnvironmentVariableIsSet("QUORVEX_SHOT_DIR")) {
        const QString dir = qEnvironmentVariable("QUORVEX_SHOT_DIR");
        for (bool dark : {false, true}) {
            doc.settings.darkMode = dark;
            ThemeNotifier::instance().announce(QStringLiteral("Blue"), dark);
            for (int tab = 0; tab < 3; ++tab) {
                f.tabWidget->setCurrentIndex(tab);
                w->adjustSize();
                w->grab().save(QStringLiteral("%1/reflist_%2_%3.png").arg(dir).arg(tab).arg(dark ? "dark" : "light"));
            }
        }
    }
}

TEST_F(ReflistFlow, ListSortExportAndReadBack)
{
    Reflist* w = open();
    ASSERT_NE(w, nullptr);
    Ui::Reflist& f = *w->ui;
    setRange(f.hmin, f.hmax, -3, 3);
    setRange(f.kmin, f.kmax, -3, 3);
    setRange(f.lmin, f.lmax, 0, 2);
    QStringList boxes;
    Reflistresult* r = create(w, &boxes);
    ASSERT_NE(r, nullptr);
    // Independently: every triple of the box but the origin (all inside the sphere: |H|max / 5 < 2 / 1.5).
    const int expected = 7 * 7 * 3 - 1;
    EXPECT_EQ(boxes, QStringList({QStringLiteral("%1 reflections generated!").arg(expected)}));
    QTableWidget* t = r->ui->tableWidget;
    ASSERT_EQ(t->rowCount(), expected);
    ASSERT_EQ(t->columnCount(), 19); // no UB, normal beam: the polarisation but no angles
    EXPECT_EQ(t->horizontalHeaderItem(4)->text(), QStringLiteral("Q"));
    for (int row = 0; row < t->rowCount(); ++row) {
        const double h = t->item(row, 0)->text().toDouble(), k = t->item(row, 1)->text().toDouble(),
                     l = t->item(row, 2)->text().toDouble();
        const double Q = 2 * pi * std::sqrt(h * h + k * k + l * l) / 5;
        ASSERT_NEAR(t->item(row, 4)->data(Qt::DisplayRole).toDouble(), Q, 0.005 + 1e-12);
        ASSERT_EQ(t->item(row, 3)->text(), QStringLiteral(" "));
    }
    // Sort by Q, descending, from the header's menu as a person would.
    QHeaderView* header = t->horizontalHeader();
    const QPoint at(header->sectionViewportPosition(4) + 3, header->height() / 2);
    emit header->customContextMenuRequested(at);
    QMenu* menu = header->findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[1]->text(), QStringLiteral("descending"));
    menu->actions()[1]->trigger();
    menu->close();
    for (int row = 1; row < t->rowCount(); ++row)
        ASSERT_GE(t->item(row - 1, 4)->data(Qt::DisplayRole).toDouble(),
                  t->item(row, 4)->data(Qt::DisplayRole).toDouble());

    // Export "full output", then read it back: the header, the titles and the rows in the sorted order.
    QTemporaryDir dir;
    const QString full = dir.filePath(QStringLiteral("list.hkl")), xbu = dir.filePath(QStringLiteral("list.xbu"));
    QString asked;
    r->askFormat = [] { return QStringLiteral("full output"); };
    r->askFileName = [&](const QString& caption, const QString& filter) {
        asked = caption + " " + filter;
        return full;
    };
    EXPECT_TRUE(texts(boxesShownBy([r] { QTest::mouseClick(r->ui->pushButton, Qt::LeftButton); })).isEmpty());
    EXPECT_EQ(asked, QStringLiteral("Save hkl-file... *.hkl"));
    const QList<QByteArray> lines = readAll(full).split('\n');
    ASSERT_EQ(lines.size(), 3 + 6 + 1 + expected + 1); // header with the P block, titles; a last line feed
    EXPECT_EQ(lines[0], QByteArray("! h: -3 - 3  k: -3 - 3  l: 0 - 2"));
    EXPECT_TRUE(lines[9].startsWith("!  h   k   l     q      Q "));
    EXPECT_TRUE(lines[9].endsWith("    Pzz       R "));
    double previous = 1e9;
    for (int i = 0; i < expected; ++i) {
        const QList<QByteArray> fields = lines[10 + i].simplified().split(' ');
        ASSERT_EQ(fields.size(), 19) << lines[10 + i].toStdString(); // h k l ! Q sintl alpha Fn Qm 9 P, R
        const double h = fields[0].toDouble(), k = fields[1].toDouble(), l = fields[2].toDouble();
        EXPECT_EQ(fields[0].toInt(), t->item(i, 0)->text().toInt());
        const double Q = fields[4].toDouble();
        EXPECT_NEAR(Q, 2 * pi * std::sqrt(h * h + k * k + l * l) / 5, 0.0051);
        EXPECT_LE(Q, previous);
        previous = Q;
    }
    // "Q8 qlanex": the indices only, in the same order.
    r->askFormat = [] { return QStringLiteral("Q8 qlanex"); };
    r->askFileName = [&](const QString& caption, const QString& filter) {
        asked = caption + " " + filter;
        return xbu;
    };
    QTest::mouseClick(r->ui->pushButton, Qt::LeftButton);
    EXPECT_EQ(asked, QStringLiteral("Save qlanex-file... *.xbu"));
    const QList<QByteArray> q = readAll(xbu).split('\n');
    ASSERT_EQ(q.size(), 3 + expected + 1);
    EXPECT_EQ(q[3], QString::asprintf("qlanex %4i%4i%4i", t->item(0, 0)->text().toInt(), t->item(0, 1)->text().toInt(),
                                      t->item(0, 2)->text().toInt())
                        .toLatin1());

    // A file that cannot be written is said so, and the good one stays.
    const QByteArray before = readAll(full);
    r->askFormat = [] { return QStringLiteral("full output"); };
    r->askFileName = [&](const QString&, const QString&) { return dir.path(); }; // a folder
    const QStringList failed = texts(boxesShownBy([r] { QTest::mouseClick(r->ui->pushButton, Qt::LeftButton); }));
    ASSERT_EQ(failed.size(), 1);
    EXPECT_TRUE(failed[0].contains(QStringLiteral("cannot be written")));
    EXPECT_EQ(readAll(full), before);
    // Cancelled questions write nothing.
    r->askFormat = [] { return QString(); };
    QTest::mouseClick(r->ui->pushButton, Qt::LeftButton);

    // Closing the result window shows the generator again.
    w->hide();
    QTest::mouseClick(r->ui->pushButton_2, Qt::LeftButton);
    EXPECT_TRUE(w->isVisible());
    if (qEnvironmentVariableIsSet("QUORVEX_SHOT_DIR")) {
        Reflistresult* again = create(w, &boxes);
        again->grab().save(qEnvironmentVariable("QUORVEX_SHOT_DIR") + "/reflistresult.png");
    }
}

// A body-centred phase: its absences are rows without P or R, empty in the table and "-" in the file.
TEST_F(ReflistFlow, AbsencesShowNoPolarisationOrFlippingRatio)
{
    phaseedit::PhaseEdit record =
        doc.recordOfGroup(QStringLiteral("Im-3m"), (structurecalc::Cell() << 2.87, 2.87, 2.87, 90, 90, 90).finished());
    record.sites = {ProjectHost::siteRow(QStringLiteral("Fe"), Eigen::Vector3d::Zero(), 0)};
    ASSERT_TRUE(doc.commitPhase(record).isEmpty());
    Reflist* w = open();
    ASSERT_NE(w, nullptr);
    Ui::Reflist& f = *w->ui;
    setRange(f.hmin, f.hmax, 0, 1);
    setRange(f.kmin, f.kmax, 0, 1);
    setRange(f.lmin, f.lmax, 0, 1);
    QStringList boxes;
    Reflistresult* r = create(w, &boxes);
    ASSERT_NE(r, nullptr);
    QTableWidget* t = r->ui->tableWidget;
    ASSERT_EQ(t->rowCount(), 7);
    ASSERT_EQ(t->columnCount(), 19);
    QTemporaryDir dir;
    const QString full = dir.filePath(QStringLiteral("list.hkl"));
    r->askFormat = [] { return QStringLiteral("full output"); };
    r->askFileName = [&](const QString&, const QString&) { return full; };
    QTest::mouseClick(r->ui->pushButton, Qt::LeftButton);
    const QList<QByteArray> lines = readAll(full).split('\n');
    ASSERT_EQ(lines.size(), 10 + 7 + 1);
    for (int row = 0; row < t->rowCount(); ++row) {
        const bool odd = (t->item(row, 0)->text().toInt() + t->item(row, 1)->text().toInt() +
                          t->item(row, 2)->text().toInt()) % 2 != 0;
        const QList<QByteArray> fields = lines[10 + row].simplified().split(' ');
        ASSERT_EQ(fields.size(), 19) << lines[10 + row].toStdString();
        for (int c = 9; c < 19; ++c) { // the nine P and R
            EXPECT_EQ(t->item(row, c)->text().isEmpty(), odd) << row << " " << c;
            EXPECT_EQ(fields[c] == "-", odd) << lines[10 + row].toStdString();
        }
        if (!odd) {
            EXPECT_EQ(t->item(row, 18)->text(), QStringLiteral("1")); // nuclear only: I+ = I-
        }
    }
}

// X-rays have no beam polarisation: every row lists its structure factor and no P or R, empty in the table
// and "-" in the file.
TEST_F(ReflistFlow, XraysShowNoPolarisationOrFlippingRatio)
{
    doc.settings.cstype = QStringLiteral("xray");
    Reflist* w = open();
    ASSERT_NE(w, nullptr);
    Ui::Reflist& f = *w->ui;
    setRange(f.hmin, f.hmax, 0, 1);
    setRange(f.kmin, f.kmax, 0, 1);
    setRange(f.lmin, f.lmax, 0, 1);
    QStringList boxes;
    Reflistresult* r = create(w, &boxes);
    ASSERT_NE(r, nullptr);
    QTableWidget* t = r->ui->tableWidget;
    ASSERT_EQ(t->rowCount(), 7); // Pm-3m: every index but (0 0 0)
    ASSERT_EQ(t->columnCount(), 19);
    QTemporaryDir dir;
    const QString full = dir.filePath(QStringLiteral("list.hkl"));
    r->askFormat = [] { return QStringLiteral("full output"); };
    r->askFileName = [&](const QString&, const QString&) { return full; };
    QTest::mouseClick(r->ui->pushButton, Qt::LeftButton);
    const QList<QByteArray> lines = readAll(full).split('\n');
    ASSERT_EQ(lines.size(), 10 + 7 + 1);
    for (int row = 0; row < t->rowCount(); ++row) {
        const QList<QByteArray> fields = lines[10 + row].simplified().split(' ');
        ASSERT_EQ(fields.size(), 19) << lines[10 + row].toStdString();
        EXPECT_GT(t->item(row, 7)->text().toDouble(), 0) << row; // one Fe in the cell scatters at every index
        EXPECT_EQ(t->item(row, 8)->text(), QStringLiteral("0")) << row; // no magnetic part
        for (int c = 9; c < 19; ++c) { // the nine P and R
            EXPECT_TRUE(t->item(row, c)->text().isEmpty()) << row << " " << c << ": " << t->item(row, c)->text().toStdString();
            EXPECT_EQ(fields[c], "-") << lines[10 + row].toStdString();
        }
    }
}

// A click on a header sorts by its column, a second click the other way; after each sort every cell of the
// long list shows its whole text (the columns were sized to the first rows only: "1..." for 10 and more).
TEST_F(ReflistFlow, HeaderClickSortsAndEveryCellStaysWhole)
{
    setWavelength(0.5); // a limiting sphere around every index up to 12
    Reflist* w = open();
    ASSERT_NE(w, nullptr);
    Ui::Reflist& f = *w->ui;
    setRange(f.hmin, f.hmax, -3, 12);
    setRange(f.kmin, f.kmax, -3, 12);
    setRange(f.lmin, f.lmax, 0, 5);
    QStringList boxes;
    Reflistresult* r = create(w, &boxes);
    ASSERT_NE(r, nullptr);
    QTableWidget* t = r->ui->tableWidget;
    ASSERT_GT(t->rowCount(), 1200); // more than the rows Qt measures by default
    r->show();
    QHeaderView* header = t->horizontalHeader();
    // It opens showing every column and a screenful of rows (it opened 400 px high), within a 1600 x 900
    // screen less a frame, and as much of that as this screen allows.
    const QSize whole = r->wholeListSize(), room = roomOnScreen(*r);
    int columns = 0;
    for (int c = 0; c + 1 < t->columnCount(); ++c) // at their contents; the last stretches
        columns += t->columnWidth(c);
    EXPECT_GE(whole.width(), columns + t->verticalHeader()->width());
    EXPECT_GE(whole.height(), Reflistresult::shownRows * t->rowHeight(0));
    EXPECT_LE(whole.width(), 1600 - 12);
    EXPECT_LE(whole.height(), 900 - 40);
    EXPECT_EQ(r->size(), whole.boundedTo(room).expandedTo(r->minimumSizeHint()));
    const int margin = 2 * (t->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, t) + 1);
    const QFontMetrics fm(t->font());
    const auto everyCellWhole = [&] {
        for (int c = 0; c + 1 < t->columnCount(); ++c) // the last column stretches to the window
            for (int row = 0; row < t->rowCount(); ++row) {
                const QString text = t->item(row, c)->text();
                if (fm.horizontalAdvance(text) > t->columnWidth(c) - margin)
                    return QStringLiteral("column %1 row %2: %3").arg(c).arg(row).arg(text);
            }
        return QString();
    };
    EXPECT_EQ(everyCellWhole(), QString());
    const auto clickHeader = [&](int column) {
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    };
    for (int column : {4, 0}) {
        for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            clickHeader(column);
            EXPECT_EQ(header->sortIndicatorSection(), column);
            EXPECT_EQ(header->sortIndicatorOrder(), order);
            for (int row = 1; row < t->rowCount(); ++row) {
                const double before = t->item(row - 1, column)->data(Qt::DisplayRole).toDouble(),
                             here = t->item(row, column)->data(Qt::DisplayRole).toDouble();
                ASSERT_TRUE(order == Qt::AscendingOrder ? before <= here : before >= here) << column << " " << row;
            }
            EXPECT_EQ(everyCellWhole(), QString()) << column;
        }
    }
}

TEST_F(ReflistFlow, CancelInTheProgressDialogEndsTheList)
{
    Reflist* w = open();
    ASSERT_NE(w, nullptr);
    // Not when shown: the list's progress dialog shows itself only once the work has taken 400 ms, which a
    // short list never does. It exists from the start, so Cancel is pressed at the first event the
    // calculation lets through (nothing lets one through before it).
    QTimer::singleShot(0, w, [w] {
        if (auto* p = w->findChild<QProgressDialog*>()) p->cancel();
    });
    QStringList boxes;
    Reflistresult* r = create(w, &boxes);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("Cancelled.")));
    EXPECT_EQ(r->ui->tableWidget->rowCount(), 0);
    EXPECT_EQ(w->findChild<QProgressDialog*>(), nullptr); // gone with the list
}

// "Create hkl list" with each of its large requests failed in turn (the list, the result window and its
// table): every failure says that memory ran short and leaves no list window, the model as it was; past
// the last one the list is made.
TEST_F(ReflistFlow, ACreateThatRunsOutOfMemoryAnywhereSaysSoAndLeavesNoList)
{
    Reflist* w = open();
    ASSERT_NE(w, nullptr);
    Ui::Reflist& f = *w->ui;
    setRange(f.hmin, f.hmax, -3, 3);
    setRange(f.kmin, f.kmax, -3, 3);
    setRange(f.lmin, f.lmax, 0, 2);
    const int expected = 7 * 7 * 3 - 1;
    const std::size_t cellAtoms = doc.project.phases()[0]->cellAtoms.size();
    const bool modified = doc.project.isModified();
    int refusals = 0;
    for (int served = 0;; ++served) {
        SCOPED_TRACE(served);
        ASSERT_LT(served, 300) << "the list makes no end of large requests";
        std::vector<ShownBox> boxes;
        bool failed = false;
        {
            // As large as the list's rows once it holds half of them.
            FailingAllocation failing(sizeof(reflist::Row) * std::size_t(expected / 2),
                                      FailingAllocation::Match::AtLeast, served);
            boxes = boxesShownBy([w] { QTest::mouseClick(w->ui->create, Qt::LeftButton); });
            failed = failing.failed();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(doc.project.phases()[0]->cellAtoms.size(), cellAtoms);
        EXPECT_EQ(doc.project.isModified(), modified);
        if (!failed) {
            ASSERT_NE(w->resultWindow, nullptr);
            EXPECT_EQ(w->resultWindow->ui->tableWidget->rowCount(), expected);
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, QStringLiteral("%1 reflections generated!").arg(expected));
            break;
        }
        ++refusals;
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].title, QStringLiteral("Warning"));
        EXPECT_TRUE(boxes[0].text.contains(QLatin1String("not enough memory to list the reflections")))
            << boxes[0].text.toStdString();
        EXPECT_EQ(w->resultWindow, nullptr);
        for (QWidget* top : QApplication::topLevelWidgets())
            EXPECT_FALSE(qobject_cast<Reflistresult*>(top) && top->isVisible());
    }
    EXPECT_GT(refusals, 1); // the list, and the window's table
}
