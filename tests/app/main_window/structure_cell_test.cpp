// Locking of the cell inputs by crystal system, and the live links from a and alpha.
#include "tests/app/main_window/main_window_under_test.h"
#include "model/magmode.h"
#include "structure_fixture.h"
#include "widget_test_support.h"
#include "widgets/theme.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QDoubleSpinBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QStyle>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

class CellLocks : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clearTestSettings();
        window = std::make_unique<MainWindowUnderTest>();
    }
    QDoubleSpinBox* in(const char* name) { return window->findChild<QDoubleSpinBox*>(name); }
    void enter(const char* symbol)
    {
        auto* entry = window->findChild<QLineEdit*>(QStringLiteral("space_group"));
        entry->setText(QLatin1String(symbol));
    }
    // Typed as a person does: select all, type the number, leave the box.
    void typeInto(const char* name, const char* value)
    {
        QDoubleSpinBox* box = in(name);
        box->selectAll();
        QTest::keyClicks(box, QLatin1String(value));
    }
    std::unique_ptr<MainWindowUnderTest> window;
};

TEST_F(CellLocks, EverySystemOfTheTable)
{
    struct Row
    {
        const char* system;
        double b, c, alpha, beta, gamma; // expected values; -1: left as it was
        const char* enabled;             // among b c al be ga
    };
    // Start values a = 5.2, b = 6.3, c = 7.4, alpha = 80, beta = 95, gamma = 100.
    const Row rows[] = {
        {"monoclinic_b", -1, -1, 90, -1, 90, "b c be"},
        {"monoclinic_c", -1, -1, 90, 90, -1, "b c ga"},
        {"monoclinic_a", -1, -1, -1, 90, 90, "b c al"},
        {"orthorhombic", -1, -1, 90, 90, 90, "b c"},
        {"tetragonal", 5.2, -1, 90, 90, 90, "c"},
        {"trigonal_H", 5.2, -1, 90, 90, 120, "c"},
        {"trigonal_R", 5.2, 5.2, -1, 80, 80, "al"},
        {"hexagonal", 5.2, -1, 90, 90, 120, "c"},
        {"cubic", 5.2, 5.2, 90, 90, 90, ""},
        {"triclinic", -1, -1, -1, -1, -1, "b c al be ga"},
        {"none", -1, -1, -1, -1, -1, "b c al be ga"},
    };
    const std::pair<const char*, const char*> names[] = {
        {"cell_b", "b"}, {"cell_c", "c"}, {"cell_alpha", "al"}, {"cell_beta", "be"}, {"cell_gamma", "ga"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.system);
        window->setCellConstraints(QStringLiteral("none"));
        const double start[] = {6.3, 7.4, 80, 95, 100};
        in("cell_a")->setValue(5.2);
        for (int i = 0; i < 5; ++i)
            in(names[i].first)->setValue(start[i]);
        window->setCellConstraints(QLatin1String(row.system));
        const double expected[] = {row.b, row.c, row.alpha, row.beta, row.gamma};
        QStringList enabled;
        for (int i = 0; i < 5; ++i) {
            EXPECT_DOUBLE_EQ(in(names[i].first)->value(), expected[i] < 0 ? start[i] : expected[i]) << names[i].second;
            if (in(names[i].first)->isEnabled()) enabled << QLatin1String(names[i].second);
        }
        EXPECT_EQ(enabled.join(QLatin1Char(' ')), QLatin1String(row.enabled));
        EXPECT_TRUE(in("cell_a")->isEnabled());
    }
}

TEST_F(CellLocks, CubicFollowsA)
{
    in("cell_a")->setValue(5.2);
    enter("Fm-3m");
    EXPECT_DOUBLE_EQ(in("cell_b")->value(), 5.2);
    EXPECT_DOUBLE_EQ(in("cell_c")->value(), 5.2);
    typeInto("cell_a", "6");
    EXPECT_DOUBLE_EQ(in("cell_b")->value(), 6);
    EXPECT_DOUBLE_EQ(in("cell_c")->value(), 6);

    // Monoclinic after cubic: b, c and beta free again, and a no longer drags b along.
    enter("P21/c");
    EXPECT_TRUE(in("cell_b")->isEnabled());
    EXPECT_TRUE(in("cell_beta")->isEnabled());
    EXPECT_FALSE(in("cell_alpha")->isEnabled());
    typeInto("cell_b", "7.5");
    typeInto("cell_a", "4");
    EXPECT_DOUBLE_EQ(in("cell_b")->value(), 7.5);
}

TEST_F(CellLocks, RhombohedralFollowsAlpha)
{
    in("cell_a")->setValue(5);
    in("cell_alpha")->setValue(55);
    enter("R-3m_RH1");
    EXPECT_EQ(window->phases[0]->crystalSystem, QLatin1String("trigonal_R"));
    EXPECT_DOUBLE_EQ(in("cell_b")->value(), 5);
    EXPECT_DOUBLE_EQ(in("cell_c")->value(), 5);
    EXPECT_DOUBLE_EQ(in("cell_beta")->value(), 55);
    EXPECT_DOUBLE_EQ(in("cell_gamma")->value(), 55);
    typeInto("cell_alpha", "56");
    EXPECT_DOUBLE_EQ(in("cell_beta")->value(), 56);
    EXPECT_DOUBLE_EQ(in("cell_gamma")->value(), 56);
}

TEST_F(CellLocks, RepeatedLockingMakesOneLink)
{
    for (int i = 0; i < 3; ++i)
        window->setCellConstraints(QStringLiteral("trigonal_R"));
    const auto changed = qOverload<double>(&QDoubleSpinBox::valueChanged);
    EXPECT_TRUE(QObject::disconnect(in("cell_a"), changed, window.get(), &MainWindow::on_cell_a_valueChanged));
    EXPECT_FALSE(QObject::disconnect(in("cell_a"), changed, window.get(), &MainWindow::on_cell_a_valueChanged));
    window->setCellConstraints(QStringLiteral("orthorhombic"));
    EXPECT_FALSE(QObject::disconnect(in("cell_alpha"), changed, window.get(), &MainWindow::on_cell_alpha_valueChanged));
}

} // namespace

// Every cell, site and spin box shows its whole value, at the default font size and a larger one (the
// ctest entry WholeValues.HighDensityScreen runs this at two device pixels per pixel too): a = 11.08670 was
// cut in a box 65 pixels wide.
namespace {

bool whole(QAbstractSpinBox* box)
{
    auto* edit = box->findChild<QLineEdit*>();
    return edit && edit->contentsRect().width() >= QFontMetrics(edit->font()).horizontalAdvance(edit->text()) + 4;
}

void expectWhole(QAbstractSpinBox* box, const std::string& what)
{
    auto* edit = box->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr) << what;
    const int text = QFontMetrics(edit->font()).horizontalAdvance(edit->text());
    EXPECT_GE(edit->contentsRect().width(), text + 4) << what << " \"" << edit->text().toStdString() << "\"";
}



TEST(WholeValues, CellSiteAndSpinBoxesShowTheirWholeValue)
{
    StructureWindow s;
    MainWindowUnderTest& w = s.window();
    s.typeGroup(QStringLiteral("P1"));
    s.typeCell(11.0867, 12.5, 99.5, 100.25, 110.5, 119.75);
    s.typeSites({{QStringLiteral("MMN2"), {-0.12345, 0.98765, 0.5}, 123.456, 0.875}});
    ASSERT_TRUE(s.apply().isEmpty());
    ASSERT_GT(w.spinRows.count(), 0);
    w.spinRows.setValue(0, 0, -12.345);
    w.spinRows.setValue(0, 6, -0.125);
    for (int size : {13, 20}) {
        // As the settings dialog changes the font size: through the window's theme.
        w.settings.fontsize = size;
        w.setStylesheet(QStringLiteral("Blue"), false);
        w.show();
        // The layouts settle in the event loop; the checks below say what is still cut.
        (void)QTest::qWaitFor(
            [&] {
                for (const char* name : {"cell_a", "cell_b", "cell_c"})
                    if (!whole(s.number(name))) return false;
                return true;
            },
            2000);
        for (const char* name : {"cell_a", "cell_b", "cell_c", "cell_alpha", "cell_beta", "cell_gamma"})
            expectWhole(s.number(name), std::string(name) + " at " + std::to_string(size));
        // The site and spin cells: what each shows fits its column, and so does its editor once opened.
        auto* atoms = w.findChild<QTableWidget*>(QStringLiteral("atomTable"));
        auto* spins = w.findChild<QTableWidget*>(QStringLiteral("spinTable"));
        const std::vector<std::pair<QTableWidget*, int>> cells = {
            {atoms, sitetable::X}, {atoms, sitetable::Y}, {atoms, sitetable::Z}, {atoms, sitetable::B},
            {atoms, sitetable::Occupancy}, {spins, 1}, {spins, 2}, {spins, 7}};
        for (const auto& [table, column] : cells) {
            const QModelIndex index = table->model()->index(0, column);
            const QString shown = index.data(Qt::DisplayRole).isValid()
                                      ? (table == atoms ? sitetable::shownText(column, index.data(Qt::EditRole).toDouble())
                                                        : QString::number(index.data(Qt::EditRole).toDouble(), 'f', 3))
                                      : QString();
            const std::string what = shown.toStdString() + " at " + std::to_string(size);
            EXPECT_GE(table->columnWidth(column), QFontMetrics(table->font()).horizontalAdvance(shown) + 4) << what;
            table->setCurrentIndex(index);
            table->edit(index);
            auto* box = qobject_cast<QAbstractSpinBox*>(table->indexWidget(index));
            ASSERT_NE(box, nullptr) << what;
            expectWhole(box, what);
            QTest::keyClick(box, Qt::Key_Escape);
            QCoreApplication::processEvents();
        }
        // The label columns of both tables show their label whole beside the whole numbers ("MM..." at 50 px).
        for (const auto& [table, column] : {std::pair(atoms, int(sitetable::Label)), std::pair(spins, 0)}) {
            const QString label = table->item(0, column)->text().trimmed();
            ASSERT_TRUE(label.startsWith(QLatin1String("MMN2"))) << label.toStdString();
            const int margin = 2 * (table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1);
            EXPECT_GE(table->columnWidth(column), QFontMetrics(table->font()).horizontalAdvance(label) + margin)
                << table->objectName().toStdString() << " " << label.toStdString() << " at " << size;
        }
    }
    EXPECT_EQ(s.number("cell_a")->text(), QStringLiteral("11.08670"));
}

// A file whose tied values differ in their last digits (written by hand or by another program): an Apply
// ties them to the model's full value, not to the five decimals a box shows, and a save and a reopening
// keep them equal to the last digit.
class TiedCell : public ::testing::Test
{
protected:
    MainWindowUnderTest& m() { return w.window(); }
    QStringList trigger(const char* action)
    {
        return texts(boxesShownBy([&] { m().findChild<QAction*>(QLatin1String(action))->trigger(); }));
    }
    StructureWindow w;
};

TEST_F(TiedCell, FileValuesStayEqualToTheLastDigitThroughApplySaveAndReopen)
{
    struct Case
    {
        const char* group;
        const char* stored; // the cell element's attributes as the file gives them
        double cell[6];     // what every road must keep
    };
    const Case cases[] = {
        {"Fm-3m", R"(a="8.0812345678" b="8.0812" c="8.0812" alpha="90" beta="90" gamma="90")",
         {8.0812345678, 8.0812345678, 8.0812345678, 90, 90, 90}},
        {"P4/mmm", R"(a="3.9051234567" b="3.9051" c="4.1234567891" alpha="90" beta="90" gamma="90")",
         {3.9051234567, 3.9051234567, 4.1234567891, 90, 90, 90}},
        {"P6/mmm", R"(a="3.2094321987" b="3.2094" c="5.2107654321" alpha="90" beta="90" gamma="120")",
         {3.2094321987, 3.2094321987, 5.2107654321, 90, 90, 120}},
        {"R-3m_RH1", R"(a="5.4321987654" b="5.4322" c="5.4322" alpha="57.1234567891" beta="57.12346" gamma="57.12346")",
         {5.4321987654, 5.4321987654, 5.4321987654, 57.1234567891, 57.1234567891, 57.1234567891}},
    };
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("tied.xml"));
    m().askFileName = [&](const QString&, const QString&, const QString&, bool) { return file; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        w.typeGroup(QLatin1String(c.group));
        w.typeCell(c.cell[0], c.cell[1], c.cell[2], c.cell[3], c.cell[4], c.cell[5]);
        w.typeSites({{QStringLiteral("Fe"), {0.1, 0.2, 0.3}, 0.3, 1}});
        ASSERT_TRUE(w.apply().isEmpty());
        ASSERT_TRUE(trigger("actionSave_as").isEmpty());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(f.readAll());
        f.close();
        const QRegularExpression element(QStringLiteral("<cellParameters [^/>]*"));
        ASSERT_TRUE(text.contains(element));
        text.replace(element, QStringLiteral("<cellParameters ") + QLatin1String(c.stored));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
        f.close();

        const auto expectKept = [&](const char* road) {
            const MagMode& p = w.phase();
            const double kept[6] = {p.a, p.b, p.c, p.alpha, p.beta, p.gamma};
            for (int i = 0; i < 6; ++i)
                EXPECT_EQ(kept[i], c.cell[i]) << road << ", value " << i;
        };
        ASSERT_TRUE(trigger("actionLoad").isEmpty());
        ASSERT_TRUE(w.apply().isEmpty());
        expectKept("opened and applied");
        ASSERT_TRUE(trigger("actionSave").isEmpty());
        ASSERT_TRUE(trigger("actionLoad").isEmpty());
        expectKept("saved and opened again");
        ASSERT_TRUE(w.apply().isEmpty());
        expectKept("applied again");
    }
}

} // namespace
