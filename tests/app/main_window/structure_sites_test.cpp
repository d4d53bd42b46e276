// The site table driven as a person would: the number of sites, typed labels, inserting and deleting rows
// through the row-header menu, and the spin table that follows the magnetic labels.
#include "widgets/customwidgets.h"
#include "tests/app/main_window/main_window_under_test.h"
#include "message_boxes.h"
#include "model/magmode.h"
#include "structure_fixture.h"
#include "widget_test_support.h"

#include "widgets/theme.h"

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QSettings>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

class Sites : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clearTestSettings();
        window = std::make_unique<MainWindowUnderTest>();
    }
    QSpinBox* sitenum() { return window->findChild<QSpinBox*>("sitenum"); }
    QTableWidget* table() { return window->findChild<QTableWidget*>("atomTable"); }
    QTableWidget* spins() { return window->findChild<QTableWidget*>("spinTable"); }
    MagMode& phase() { return *window->phases[0]; }
    // Types a label into row r, key by key, and leaves its editor open (nothing committed yet).
    QLineEdit* type(int r, const QString& text)
    {
        QTableWidgetItem* item = table()->item(r, sitetable::Label);
        if (!item) return nullptr;
        table()->setCurrentItem(item);
        QTest::keyClick(table(), Qt::Key_F2);
        auto* edit = qobject_cast<QLineEdit*>(table()->indexWidget(table()->model()->index(r, sitetable::Label)));
        if (!edit) return nullptr;
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
        return edit;
    }
    // Types a label into row r and commits it with Return.
    void enter(int r, const QString& text)
    {
        if (QLineEdit* edit = type(r, text)) QTest::keyClick(edit, Qt::Key_Return);
        QApplication::processEvents();
    }
    bool red(int r) { return window->siteRows.marked(r, false, false); }
    bool green(int r) { return window->siteRows.marked(r, true, false); }
    // Sets rows from the top: label, x, and the refinement flag of x as a marker of the record.
    void fill(const std::vector<QString>& labels)
    {
        sitenum()->setValue(int(labels.size()));
        for (std::size_t r = 0; r < labels.size(); ++r) {
            window->siteRows.setValue(int(r), sitetable::X, 0.1 * double(r + 1));
            enter(int(r), labels[r]);
            // The record a commit of the row gives it (typing alone gives none).
            window->checkAtomLabel(labels[r], int(r));
            if (phase().sites[r]) phase().sites[r]->positionRefine.x() = int(r) + 1;
        }
    }
    std::vector<QString> labels()
    {
        std::vector<QString> out;
        for (int r = 0; r < window->siteRowCount; ++r)
            out.push_back(window->siteRows.label(r));
        return out;
    }
    // Opens the row-header menu on row r and returns its entries (the menu stays open).
    QMenu* headerMenu(int r)
    {
        QHeaderView* header = table()->verticalHeader();
        const QPoint at(header->width() / 2, header->sectionViewportPosition(r) + header->sectionSize(r) / 2);
        emit header->customContextMenuRequested(at);
        const QList<QMenu*> menus = header->findChildren<QMenu*>();
        return menus.isEmpty() ? nullptr : menus.back(); // the newest
    }
    QAction* entry(QMenu* menu, const QString& text)
    {
        for (QAction* a : menu->actions())
            if (a->text() == text) return a;
        return nullptr;
    }
    void chooseFromHeader(int r, const QString& text)
    {
        QPointer<QMenu> menu = headerMenu(r);
        ASSERT_TRUE(menu);
        QAction* a = entry(menu, text);
        ASSERT_TRUE(a);
        a->trigger();
        if (menu) menu->close(); // a box shown meanwhile closes (and so deletes) it
        QApplication::processEvents();
    }
    // Texts of the boxes `run` shows that come from the site table (not from the apply step it may end in).
    static std::vector<QString> siteTableBoxes(const std::function<void()>& run)
    {
        std::vector<QString> texts;
        for (const ShownBox& b : boxesShownBy(run))
            if (b.text.startsWith("Number of")) texts.push_back(b.text);
        return texts;
    }
    // Runs an edit of the table that may end in the apply step, whose boxes are answered.
    static bool answered(const std::function<bool()>& edit)
    {
        bool ok = false;
        boxesShownBy([&] { ok = edit(); });
        return ok;
    }
    std::unique_ptr<MainWindowUnderTest> window;
};

TEST_F(Sites, FirstRowExistsFromTheStart)
{
    EXPECT_EQ(table()->rowCount(), 1);
    EXPECT_EQ(window->siteRowCount, 1);
    ASSERT_EQ(phase().sites.size(), 1u);
    EXPECT_EQ(phase().sites[0], nullptr);
    EXPECT_TRUE(red(0));
    EXPECT_EQ(spins()->rowCount(), 0);
}

TEST_F(Sites, MoreSitesGiveEmptyRedRows)
{
    sitenum()->setValue(2);
    sitenum()->setValue(4);
    ASSERT_EQ(table()->rowCount(), 4);
    ASSERT_EQ(phase().sites.size(), 4u);
    for (int r : {2, 3}) {
        const auto i = std::size_t(r);
        EXPECT_TRUE(red(r));
        EXPECT_EQ(window->siteRows.value(r, sitetable::Occupancy), 1.0);
        EXPECT_EQ(window->siteRows.value(r, sitetable::AtomSize), 10);
        EXPECT_EQ(window->siteRows.value(r, sitetable::SpinSize), 1.0);
        EXPECT_TRUE(window->siteRows.plotted(r));
        EXPECT_EQ(window->siteRows.colour(r), window->colorList[i]);
        // What the cells show: the numbers in the columns' decimals, no editor open.
        EXPECT_EQ(table()->model()->index(r, sitetable::Occupancy).data(Qt::DisplayRole).toDouble(), 1.0);
        EXPECT_EQ(table()->indexWidget(table()->model()->index(r, sitetable::X)), nullptr);
        EXPECT_EQ(phase().sites[i], nullptr);
        EXPECT_EQ(table()->verticalHeaderItem(r)->text(), QString::number(r + 1));
    }
    EXPECT_EQ(window->siteButtonBorder(), QColor(205, 205, 205));
    sitenum()->setValue(1);
    EXPECT_EQ(table()->rowCount(), 1);
    EXPECT_EQ(window->siteRows.count(), 1);
    EXPECT_EQ(phase().sites.size(), 1u);
}

TEST_F(Sites, DarkModeButtonsHaveTheDarkBorder)
{
    QSettings().setValue("Quorvex/view/darkMode", true);
    sitenum()->setValue(2);
    EXPECT_EQ(window->siteRows.colour(1), window->colorList[1]);
    EXPECT_EQ(window->siteButtonBorder(), QColor(100, 100, 100));
    // The colour cell is painted with that frame around the site's colour.
    window->resize(1600, 900);
    table()->grab();
    table()->scrollTo(table()->model()->index(1, sitetable::Colour));
    const QImage picture = table()->grab().toImage();
    const QRect cell = table()->visualRect(table()->model()->index(1, sitetable::Colour));
    const QPoint centre = table()->viewport()->mapTo(table(), cell.center());
    EXPECT_EQ(picture.pixelColor(centre * picture.devicePixelRatio()), window->colorList[1])
        << picture.width() << "x" << picture.height() << " at " << centre.x() << "," << centre.y();
}

TEST_F(Sites, TypedLabelsBuildRecords)
{
    window->findChild<QLineEdit*>("space_group")->setText("P1");
    for (const char* length : {"cell_a", "cell_b", "cell_c"})
        window->findChild<QDoubleSpinBox*>(length)->setValue(5);
    ASSERT_TRUE(typeIntoCell(table(), 0, sitetable::X, "0.33333"));
    QLineEdit* edit = type(0, "fe");
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->text(), "fe");
    EXPECT_EQ(edit->styleSheet(), theme::markStyle(theme::Mark::Good, false));
    // Typing changes the panels only; the finished edit commits the row.
    EXPECT_EQ(phase().sites[0], nullptr);
    QTest::keyClick(edit, Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_TRUE(phase().sites[0]);
    EXPECT_EQ(phase().sites[0]->label, "FE");
    EXPECT_EQ(phase().sites[0]->position.x(), 1.0 / 3.0);
    EXPECT_DOUBLE_EQ(window->siteRows.value(0, sitetable::X), 0.33333);
    // An unknown label turns red and leaves the record as it was: the table cannot be committed.
    const AtomInfo* before = phase().sites[0];
    enter(0, "qx");
    EXPECT_TRUE(red(0));
    EXPECT_EQ(phase().sites[0], before);
    EXPECT_EQ(phase().sites[0]->label, "FE");
}

// What the table writes into the phase as rows are typed is an edit of the document: it is marked and
// the windows are told of the phase, as they are of an apply.
TEST_F(Sites, RowEditsThatWriteThePhaseAreToldAndMarked)
{
    window->findChild<QLineEdit*>("space_group")->setText("P1");
    for (const char* length : {"cell_a", "cell_b", "cell_c"})
        window->findChild<QDoubleSpinBox*>(length)->setValue(5);
    enter(0, "Fe");
    ASSERT_TRUE(phase().sites[0]);
    struct Case
    {
        const char* what;
        std::function<void()> edit;
        std::function<bool()> written;
    };
    const Case cases[] = {
        {"a second row", [this] { sitenum()->setValue(2); }, [this] { return phase().sites.size() == 2; }},
        {"its label", [this] { enter(1, "O"); },
         [this] { return phase().sites[1] && phase().sites[1]->label == "O"; }},
        {"the group typed", [this] { window->findChild<QLineEdit*>("space_group")->setText("Pm-3m"); },
         [this] { return phase().spaceGroup.startsWith("Pm-3m"); }},
        {"a row cleared", [this] { chooseFromHeader(1, QStringLiteral("Delete atom")); },
         [this] { return phase().sites.size() == 1; }},
    };
    for (const Case& c : cases) {
        window->modified = false;
        std::vector<ModelChange> told;
        const QMetaObject::Connection heard =
            QObject::connect(&window->project.notifier(), &ModelNotifier::changed,
                             [&told](const ModelChange& m) { told.push_back(m); });
        boxesShownBy(c.edit);
        QObject::disconnect(heard);
        EXPECT_TRUE(c.written()) << c.what;
        EXPECT_TRUE(window->modified) << c.what;
        ASSERT_FALSE(told.empty()) << c.what;
        EXPECT_TRUE(told.front().touchesPhase(0)) << c.what;
    }
}

TEST_F(Sites, InsertAtTheTopShiftsRowsAndRecords)
{
    fill({"FE", "O", "CU"});
    const QColor first = window->siteRows.colour(0);
    chooseFromHeader(0, "Insert atom");
    EXPECT_EQ(labels(), (std::vector<QString>{"", "FE", "O", "CU"}));
    ASSERT_EQ(phase().sites.size(), 4u);
    EXPECT_EQ(window->siteRows.colour(0), first);
    EXPECT_EQ(window->siteRows.colour(1), first);
    for (int r = 1; r < 4; ++r) {
        ASSERT_TRUE(phase().sites[std::size_t(r)]);
        EXPECT_EQ(phase().sites[std::size_t(r)]->positionRefine.x(), r);
        EXPECT_NEAR(window->siteRows.value(r, sitetable::X), 0.1 * r, 1e-9);
    }
    EXPECT_EQ(window->siteRows.value(0, sitetable::X), 0.0);
    EXPECT_EQ(window->siteRows.value(0, sitetable::Occupancy), 1.0);
    EXPECT_TRUE(red(0));
}

TEST_F(Sites, InsertKeepsTensorsAndFormFactorModels)
{
    fill({"FE", "O"});
    phase().sites[0]->aniso = true;
    phase().sites[0]->Baniso.edit()(0, 1) = 0.004;
    phase().sites[0]->BanisoRefine(2, 2) = 1;
    phase().sites[0]->localChi.edit()(1, 1) = 3;
    phase().sites[0]->multipoles.edit().expansionType = QStringLiteral("orbital expansion");
    window->contextSiteIndex = 0;
    ASSERT_TRUE(answered([&] { return window->insertAtom(true); }));
    const AtomInfo& moved = *phase().sites[1];
    EXPECT_TRUE(moved.aniso);
    EXPECT_EQ(moved.Baniso(0, 1), 0.004);
    EXPECT_EQ(moved.BanisoRefine(2, 2), 1);
    EXPECT_EQ(moved.localChi(1, 1), 3.0);
    EXPECT_EQ(moved.multipoles->expansionType, "orbital expansion");
    // The emptied row keeps its old record (a label typed later carries it on) without the tensor.
    ASSERT_TRUE(phase().sites[0]);
    EXPECT_FALSE(phase().sites[0]->aniso);
    EXPECT_TRUE(phase().sites[0]->Baniso->isZero());
}

TEST_F(Sites, StoredConstraintsFollowAndLossesAreReported)
{
    fill({"FE", "O", "CU"});
    phase().constraintLinks.insert("position2", {0, 1});
    window->fitConstraints[0] = {{"A3x", "=", "1", "A1x", "+", "0"}, {"A2y", "=", "1", "A1y", "+", "0"}};
    // Inserting moves references and loses none: nothing to report.
    EXPECT_EQ(siteTableBoxes([&] { chooseFromHeader(0, "Insert atom"); }), std::vector<QString>{});
    EXPECT_TRUE(phase().constraintLinks.contains("position3"));
    EXPECT_EQ(window->fitConstraints[0][0][0], "A4x");
    // Deleting the site a row refers to removes the row and says so; silently it only removes.
    const std::vector<QString> said = siteTableBoxes([&] { chooseFromHeader(2, "Delete atom"); });
    ASSERT_EQ(said.size(), 1u);
    // The row on site 3 and the link to it.
    EXPECT_TRUE(said[0].startsWith("Number of atoms changed, 2 fit constraints deleted, "))
        << said[0].toStdString();
    EXPECT_FALSE(phase().constraintLinks.contains("position3"));
    ASSERT_EQ(window->fitConstraints[0].size(), 1u);
    window->contextSiteIndex = 0;
    EXPECT_EQ(siteTableBoxes([&] { window->deleteAtom(true); }), std::vector<QString>{});
}

TEST_F(Sites, Site1234OfTheTwelfthPhase)
{
    // Twelve phases, the last one shown, with more than a thousand sites.
    for (int i = 1; i < 12; ++i) {
        window->phases.push_back(std::make_unique<MagMode>());
        window->fitConstraints.emplace_back();
    }
    QSpinBox* modnum = window->findChild<QSpinBox*>("modnum");
    {
        const QSignalBlocker quiet(modnum);
        modnum->setMaximum(12);
        modnum->setValue(12);
    }
    MagMode& shown = *window->phases[11];
    sitenum()->setValue(1300);
    ASSERT_EQ(shown.sites.size(), 1300u);
    window->siteRows.setLabel(1233, "FE");
    window->siteRows.setLabel(1234, "O");
    // The records a commit of the rows gives them (typing alone gives none).
    window->checkAtomLabel("FE", 1233);
    window->checkAtomLabel("O", 1234);
    window->fitConstraints[11] = {{"A1235x_ph12", "=", "1", "A1x_ph12", "+", "0"}};
    window->fitConstraints[0] = {{"A1235x_ph1", "=", "1", "A1x_ph1", "+", "0"}};
    window->contextSiteIndex = 1233; // site 1234
    ASSERT_TRUE(answered([&] { return window->deleteAtom(true); }));
    EXPECT_EQ(shown.sites.size(), 1299u);
    ASSERT_TRUE(shown.sites[1233]);
    EXPECT_EQ(shown.sites[1233]->label, "O");
    EXPECT_EQ(window->fitConstraints[11][0][0], "A1234x_ph12");
    EXPECT_EQ(window->fitConstraints[0][0][0], "A1235x_ph1"); // another phase's rows stay
    ASSERT_TRUE(answered([&] { return window->insertAtom(true); }));
    EXPECT_EQ(window->fitConstraints[11][0][0], "A1235x_ph12");
    EXPECT_EQ(window->siteRows.label(1234), "O");
    EXPECT_TRUE(window->phases[0]->sites.size() == 1u);
}

TEST_F(Sites, DeletingAMagneticSiteClearsTheIrreps)
{
    fill({"MFE3", "O", "MMN2"});
    phase().sites[0]->momentReal = {1, 2, 3};
    phase().sites[2]->momentReal = {4, 5, 6};
    phase().basisVectors = {Eigen::MatrixXd::Ones(1, 6), Eigen::MatrixXd::Constant(2, 6, 2.0)};
    phase().useIrrepsBasisVectors = phase().useBasisVectors = true;
    EXPECT_EQ(siteTableBoxes([&] { chooseFromHeader(0, "Delete atom"); }),
              std::vector<QString>{"Number of magnetic atoms changed, irreps cleared!"});
    EXPECT_EQ(labels(), (std::vector<QString>{"O", "MMN2"}));
    ASSERT_EQ(phase().basisVectors.size(), 1u);
    EXPECT_EQ(phase().basisVectors[0].rows(), 2);
    EXPECT_FALSE(phase().useIrrepsBasisVectors);
    EXPECT_FALSE(phase().useBasisVectors);
    ASSERT_EQ(window->spinRowCount, 1);
    EXPECT_EQ(window->spinRows.value(0, 0), 4.0); // the remaining site's stored moment
    EXPECT_EQ(window->spinRows.value(0, 2), 6.0);

    // Silent (the representation analysis deletes rows itself): no box, the irreps stay.
    window->contextSiteIndex = 0;
    EXPECT_EQ(siteTableBoxes([&] { window->deleteAtom(true); }), std::vector<QString>{});
}

TEST_F(Sites, DeleteInTheMiddle)
{
    fill({"FE", "O", "CU"});
    // Deleting ends in the apply step, which speaks for itself; the table has nothing to say here.
    EXPECT_EQ(siteTableBoxes([&] { chooseFromHeader(1, "Delete atom"); }), std::vector<QString>{});
    EXPECT_EQ(labels(), (std::vector<QString>{"FE", "CU"}));
    ASSERT_EQ(phase().sites.size(), 2u);
    EXPECT_EQ(phase().sites[1]->label, "CU");
    EXPECT_EQ(phase().sites[1]->positionRefine.x(), 3);
    EXPECT_EQ(sitenum()->value(), 2);
}

TEST_F(Sites, RowsWithoutRecordsMoveSafely)
{
    // Row 1 never had a recognised label; row 2 had one and was retyped to an unknown one.
    fill({"FE", "XX", "CU", "O"});
    enter(2, "QQ");
    ASSERT_EQ(phase().sites[1], nullptr);
    ASSERT_TRUE(phase().sites[2]);
    window->contextSiteIndex = 0;
    ASSERT_TRUE(answered([&] { return window->insertAtom(true); }));
    EXPECT_EQ(labels(), (std::vector<QString>{"", "FE", "XX", "QQ", "O"}));
    EXPECT_EQ(phase().sites[2], nullptr); // the row without a record has none in its new place
    ASSERT_TRUE(phase().sites[3]);        // the retyped row's record travelled with it
    EXPECT_EQ(phase().sites[3]->label, "CU");
    EXPECT_EQ(phase().sites[3]->siteIndex, 3);
    window->contextSiteIndex = 1;
    ASSERT_TRUE(answered([&] { return window->deleteAtom(true); }));
    EXPECT_EQ(labels(), (std::vector<QString>{"", "XX", "QQ", "O"}));
    EXPECT_EQ(phase().sites[1], nullptr);
    ASSERT_EQ(phase().sites.size(), 4u);
}

TEST_F(Sites, RowsNamedFromOutsideAreChecked)
{
    fill({"FE", "O"});
    const std::vector<QString> before = labels();
    QString why;
    for (int bad : {-1, 3, 99}) {
        SCOPED_TRACE(bad);
        window->contextSiteIndex = bad;
        EXPECT_FALSE(window->insertAtom(true, &why));
        EXPECT_FALSE(why.isEmpty());
        EXPECT_FALSE(window->deleteAtom(true, &why));
        EXPECT_EQ(labels(), before);
        EXPECT_EQ(phase().sites.size(), 2u);
    }
    window->contextSiteIndex = 7;
    std::vector<ShownBox> boxes = boxesShownBy([&] { window->deleteAtom(false); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Warning");
    // Appending after the last row is an insert at the end.
    window->contextSiteIndex = 2;
    EXPECT_TRUE(window->insertAtom(true));
    EXPECT_EQ(labels(), (std::vector<QString>{"FE", "O", ""}));
}

TEST_F(Sites, TheOnlyRowCannotBeDeleted)
{
    QMenu* menu = headerMenu(0);
    ASSERT_TRUE(menu);
    EXPECT_FALSE(entry(menu, "Delete atom")->isEnabled());
    EXPECT_TRUE(entry(menu, "Insert atom")->isEnabled());
    menu->close();
    window->contextSiteIndex = 0;
    EXPECT_FALSE(window->deleteAtom(true));
    EXPECT_EQ(sitenum()->value(), 1);
}

TEST_F(Sites, SpinRowsFollowTheMagneticLabels)
{
    fill({"MFE3", "O", "MFE3", "O", "MMN2"});
    ASSERT_EQ(spins()->rowCount(), 3);
    // The table's rows; the phase's magnetic sites follow at the commit.
    EXPECT_EQ(window->spinTableSites, (std::vector<int>{0, 2, 4}));
    EXPECT_TRUE(phase().magneticSites.empty());
    EXPECT_EQ(window->spinRows.label(2), " MMN2 ");
    for (int i = 0; i < 3; ++i)
        window->spinRows.setValue(i, 0, i + 1);
    window->componentIrreps(2, 3) = 1;
    phase().irrepOfComponent = window->componentIrreps;
    const Eigen::MatrixXi stored = phase().irrepOfComponent;

    type(2, "O"); // the middle magnetic site stops being magnetic
    ASSERT_EQ(spins()->rowCount(), 2);
    EXPECT_EQ(window->spinRows.value(0, 0), 1.0);
    EXPECT_EQ(window->spinRows.value(1, 0), 3.0);
    EXPECT_EQ(window->componentIrreps(1, 3), 1);
    EXPECT_EQ(window->spinRows.label(1), " MMN2 ");

    type(3, "mfe2"); // a new one between: zeros, and the row after keeps its values
    ASSERT_EQ(spins()->rowCount(), 3);
    EXPECT_EQ(window->spinRows.label(1), " mfe2 ");
    EXPECT_EQ(window->spinRows.value(1, 0), 0.0);
    EXPECT_EQ(window->spinRows.value(2, 0), 3.0);
    EXPECT_EQ(window->componentIrreps.rows(), 3);
    EXPECT_EQ(window->componentIrreps(1, 3), 0); // the new row between takes no assignment
    EXPECT_EQ(window->componentIrreps(2, 3), 1); // and the moved one keeps its own
    EXPECT_EQ(phase().irrepOfComponent, stored); // typing leaves the phase's own

    for (int r : {0, 3, 4})
        type(r, "O");
    EXPECT_EQ(spins()->rowCount(), 0);
    EXPECT_EQ(window->componentIrreps.rows(), 0);
    EXPECT_EQ(window->spinRowCount, 0);
}

// Rows moved by an insert or a delete take their spin rows with them: values and irrep assignments of
// every magnetic site stay its own, whatever lies between the magnetic rows.
TEST_F(Sites, InsertAndDeleteMoveTheSpinRowsAlong)
{
    fill({"MFE3", "O", "MMN2", "O", "MFE3"});
    ASSERT_EQ(window->spinTableSites, (std::vector<int>{0, 2, 4}));
    window->componentIrreps = Eigen::MatrixXi::Zero(3, 6);
    for (int i = 0; i < 3; ++i) {
        window->spinRows.setValue(i, 0, i + 1);
        phase().sites[std::size_t(2 * i)]->momentReal.x() = i + 1; // as stored, which a delete shows
        window->componentIrreps(i, i) = 1;                         // a mark of its own for each site
    }
    const auto expectRows = [&](const std::vector<int>& sites, const std::vector<int>& marks) {
        ASSERT_EQ(window->spinTableSites, sites);
        ASSERT_EQ(window->spinRowCount, int(marks.size()));
        ASSERT_EQ(window->componentIrreps.rows(), Eigen::Index(marks.size()));
        for (std::size_t i = 0; i < marks.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(window->spinRows.value(int(i), 0), marks[i] + 1.0);
            Eigen::RowVectorXi mark = Eigen::RowVectorXi::Zero(6);
            mark(marks[i]) = 1;
            EXPECT_EQ(window->componentIrreps.row(Eigen::Index(i)), mark);
        }
    };
    window->contextSiteIndex = 0;
    ASSERT_TRUE(answered([&] { return window->insertAtom(true); }));
    expectRows({1, 3, 5}, {0, 1, 2});
    // Deleting the middle magnetic site (silently, as the representation analysis does) moves the last up.
    window->contextSiteIndex = 3;
    ASSERT_TRUE(answered([&] { return window->deleteAtom(true); }));
    EXPECT_EQ(labels(), (std::vector<QString>{"", "MFE3", "O", "O", "MFE3"}));
    expectRows({1, 4}, {0, 2});
}

TEST_F(Sites, SpinRebuildAfterAnotherPhasesRows)
{
    // The phase's list names sites the rows shown do not hold (as after showing another phase).
    fill({"MFE3", "O"});
    phase().magneticSites = {0, 1, 2, 3};
    phase().irrepOfComponent = Eigen::MatrixXi::Ones(4, 6);
    type(1, "MMN2");
    ASSERT_EQ(spins()->rowCount(), 2);
    EXPECT_EQ(window->spinRows.label(0), " MFE3 ");
    EXPECT_EQ(window->spinRows.label(1), " MMN2 ");
    EXPECT_EQ(window->componentIrreps.rows(), 2);
}

TEST_F(Sites, FilledRowsTakeTheRowAbove)
{
    fill({"MFE3", "O"});
    ASSERT_TRUE(typeIntoCell(table(), 0, sitetable::AtomSize, "33"));
    window->siteRows.setPlotted(0, false);
    window->spinRows.setValue(0, 1, 2.5);
    window->fillAtomInfo(1, "MFE3", {0.5, 0.5, 0}, 0.3, 0.9);
    EXPECT_EQ(window->siteRows.value(1, sitetable::AtomSize), 33);
    EXPECT_FALSE(window->siteRows.plotted(1));
    EXPECT_EQ(window->siteRows.colour(1), window->siteRows.colour(0));
    ASSERT_EQ(spins()->rowCount(), 2);
    EXPECT_EQ(window->spinRows.value(1, 1), 2.5);
    EXPECT_DOUBLE_EQ(window->siteRows.value(1, sitetable::Occupancy), 0.9);
}

} // namespace
