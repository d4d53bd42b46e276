// Every window the main window opens, closed each way a person closes it: the title bar's close (a close
// event to the window's native window), Esc for a dialog, and each of its own OK / Cancel / Close buttons.
// Each case starts on a fresh main window with a magnetic phase applied (so every model entry is
// enabled); after the close the window is hidden or gone, the entry opens a new one, and File > Reset
// closes that one too. At every font size the settings offer, each window opens with its whole frame on
// the screen, every tab reads its whole label and every box its whole value, and an open window follows a
// change of the font. And every window open at once, its own windows too: File > Open, File > Reset, an
// Apply and the windows closed in each order reach no window or host that has gone.
#include "plot_texts.h"
#include "seen_contrast.h"
#include "structure_fixture.h"
#include "widget_test_support.h"
#include "../../core/model/powder_test_helpers.h"
#include "../../fit/batch/data/batch_patterns.h"

#include "model/magmode.h"
#include "model/powderpattern.h"
#include "tests/fit/support/fit_window_under_test.h"
#include "fit/datasets/fli_io.h"
#include "fit/datasets/int_io.h"
#include "fit/datasets/savefile.h"
#include "ui_fit_window.h"
#include "tests/fixture_path.h"
#include "widgets/gl_room.h"
#include "widgets/settings_store.h"
#include "widgets/window_place.h"
#include "widgets/window_room.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QStyleOptionViewItem>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QAbstractSpinBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QOpenGLWidget>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QTableView>
#include <QToolButton>
#include <QTextDocument>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <cmath>
#include <map>
#include <set>

namespace {

// The entries of the menus (and the "Full window" button) that open a window of their own. Multi-q
// structure and Phase transitions need a second phase, Batch fit a stored powder pattern and fit: the
// fixture gives them those.
const char* const kOpeners[] = {
    "actionSettings",         "actionBonds",          "actionReflection_list",
    "actionIntensity_map",    "actionPowder_pattern", "actionMagnetization_density_map",
    "actionIrreps",           "actionScale",          "actionExtinction",
    "actionMagnetic_domains", "actionBasis_vectors",  "actionFit",
    "actionInstrument",     "actionOrientation_matrix",
    "actionView_list",        "actionManage_user_defined", "actionMultipoles",
    "actionAbout_Quorvex",    "action_fli_file_2",    "actionSample_info",
    "actionSpace_group_tables", "actionSpin_correlations",
    "actionPattern_editor",   "actionGuides_to_the_eye",
    "actionCrystal_calculator", "detach",
    "actionMulti_q_structure", "actionPhase_transitions", "actionBatch_fit",
};

// A powder pattern the stored fit weights fully, and a stored fit: what Batch fit needs.
void storePatternAndFit(StructureWindow& s, const QTemporaryDir& dir)
{
    MainWindowUnderTest& m = s.window();
    ASSERT_TRUE(batchtest::writeXySigma(dir.filePath(QStringLiteral("stored.dat")), 1.5, 1.5, 1.5));
    auto* stored = new PowderPattern(dir.filePath(QStringLiteral("stored.dat")), 1);
    appendPhaseEntry(*stored);
    stored->phases = m.phasePointers();
    stored->powderWeight = 1.0;
    m.fitWeight = 50;
    m.powderPatterns.push_back(stored);
    m.fitResults.values = Eigen::VectorXd::Zero(1);
    ASSERT_TRUE(s.apply().isEmpty());
}

std::set<QWidget*> windowsOnScreen()
{
    std::set<QWidget*> shown;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !qobject_cast<QMessageBox*>(w)) shown.insert(w);
    return shown;
}

void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

QString plain(const QAbstractButton* b) { return b->text().remove(QLatin1Char('&')); }

// The window's own buttons that end it: those of its button boxes with an accept or reject role, and
// push buttons labelled OK, Cancel or Close.
QStringList closingButtons(QWidget* window)
{
    QStringList names;
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
        if (!b->isVisibleTo(window) || b->window() != window) continue;
        bool closing = false;
        if (auto* box = qobject_cast<QDialogButtonBox*>(b->parentWidget())) {
            const QDialogButtonBox::ButtonRole role = box->buttonRole(b);
            closing = role == QDialogButtonBox::AcceptRole || role == QDialogButtonBox::RejectRole;
        } else if (qobject_cast<QPushButton*>(b)) {
            closing = QStringList({"OK", "Ok", "Cancel", "Close"}).contains(plain(b));
        }
        if (closing && !names.contains(plain(b))) names << plain(b);
    }
    return names;
}

// The option a combo paints itself with (its text field is where its label is drawn), built from what
// the combo shows: its own initStyleOption is protected.
QStyleOptionComboBox comboOption(const QComboBox* box)
{
    QStyleOptionComboBox option;
    option.initFrom(box);
    option.editable = box->isEditable();
    option.frame = box->hasFrame();
    option.currentText = box->currentText();
    option.currentIcon = box->itemIcon(box->currentIndex());
    option.iconSize = box->iconSize();
    option.subControls = QStyle::SC_All;
    return option;
}

class EveryWindowCloses : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        leave();
        s = std::make_unique<StructureWindow>();
        s->window().show();
        s->typeBccIron(QStringLiteral("MFE3"));
        s->typeK(0, 0, 1);
        ASSERT_TRUE(s->apply().isEmpty());
        const QString entry = QLatin1String(GetParam());
        if (entry == QLatin1String("actionMulti_q_structure") || entry == QLatin1String("actionPhase_transitions")) {
            // A copy of the phase on the same atoms with another k: two phases, a multi-q structure.
            QAction* duplicate = s->phaseMenuEntry(QStringLiteral("Duplicate current phase"));
            ASSERT_NE(duplicate, nullptr);
            boxesShownBy([&] { duplicate->trigger(); });
            s->typeK(0.5, 0, 0);
            ASSERT_TRUE(s->apply().isEmpty());
        } else if (entry == QLatin1String("actionBatch_fit")) {
            ASSERT_NO_FATAL_FAILURE(storePatternAndFit(*s, dir));
        }
    }
    void TearDown() override { leave(); }
    // A case that starts again on a new main window leaves the last one first.
    void leave() { leaveSession(s); }
    MainWindowUnderTest& main() { return s->window(); }

    // The entry as a person uses it (messages it shows answered); the one window it opened, or null.
    QWidget* open()
    {
        const std::set<QWidget*> before = windowsOnScreen();
        const QString name = QLatin1String(GetParam());
        boxesShownBy([&] {
            if (auto* a = main().findChild<QAction*>(name)) {
                EXPECT_TRUE(a->isEnabled()) << GetParam();
                a->trigger();
            } else if (auto* b = main().findChild<QAbstractButton*>(name)) {
                EXPECT_TRUE(b->isEnabled()) << GetParam();
                b->click();
            } else {
                ADD_FAILURE() << "no entry " << GetParam();
            }
            settle();
        });
        std::vector<QWidget*> opened;
        for (QWidget* w : windowsOnScreen())
            if (!before.count(w)) opened.push_back(w);
        EXPECT_EQ(opened.size(), 1u) << GetParam();
        return opened.empty() ? nullptr : opened.front();
    }

    // Closes by `way` ("title bar", "Esc" or a button's text); the window must then be hidden or gone,
    // the entry must open a new one and File > Reset must close that.
    void closeAndCheck(const QString& way)
    {
        QPointer<QWidget> w = open();
        ASSERT_TRUE(w) << GetParam();
        const std::string what = std::string(GetParam()) + " by " + way.toStdString();
        const QString kind = QLatin1String(w->metaObject()->className());
        boxesShownBy(
            [&] {
                if (way == QLatin1String("title bar")) {
                    ASSERT_NE(w->windowHandle(), nullptr);
                    QCloseEvent event;
                    QCoreApplication::sendEvent(w->windowHandle(), &event);
                } else if (way == QLatin1String("Esc")) {
                    QWidget* target = w->focusWidget() ? w->focusWidget() : w.data();
                    QTest::keyClick(target, Qt::Key_Escape);
                } else {
                    for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
                        if (b->window() == w && b->isVisibleTo(w) && plain(b) == way) {
                            QTest::mouseClick(b, Qt::LeftButton);
                            break;
                        }
                }
                settle();
            },
            QMessageBox::No);
        EXPECT_TRUE(!w || !w->isVisible()) << what << ": the window stays";

        QPointer<QWidget> again = open();
        ASSERT_TRUE(again) << what << ": no new window";
        EXPECT_EQ(QLatin1String(again->metaObject()->className()), kind) << what;
        EXPECT_TRUE(again->isVisible()) << what;
        boxesShownBy([&] { main().findChild<QAction*>(QStringLiteral("actionReset"))->trigger(); },
                     QMessageBox::Discard);
        settle();
        EXPECT_TRUE(!again || !again->isVisible()) << what << ": File > Reset leaves it open";
    }

    QTemporaryDir dir;
    std::unique_ptr<StructureWindow> s;
};

TEST_P(EveryWindowCloses, ByTheTitleBar) { closeAndCheck(QStringLiteral("title bar")); }

// Esc closes every window as it closes a dialog: Spin correlations, Multi-q structure and the Full window
// stayed.
TEST_P(EveryWindowCloses, ByEsc) { closeAndCheck(QStringLiteral("Esc")); }

TEST_P(EveryWindowCloses, ByEachOfItsButtons)
{
    QPointer<QWidget> w = open();
    ASSERT_TRUE(w);
    const QStringList buttons = closingButtons(w);
    w->close();
    settle();
    for (const QString& b : buttons) {
        SetUp();
        closeAndCheck(b);
    }
}

// The same windows at the font sizes the settings offer, on the test screen.
class EveryWindowFits : public EveryWindowCloses
{
protected:
    void setFont(int size)
    {
        main().settings.fontsize = size;
        main().setStylesheet(main().settings.themeColor, main().settings.darkMode);
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
        }
    }
    // A dialog whose contents scroll keeps its button box in view below them, scrolled to the bottom and
    // to the top (a box on a tab of its own scrolls with the tab).
    void expectButtonsInView(QWidget* w, const std::string& what)
    {
        auto* area = w->findChild<QScrollArea*>(QStringLiteral("windowRoomScroll"));
        if (!area || qobject_cast<QMainWindow*>(w)) return;
        for (int to : {area->verticalScrollBar()->maximum(), 0}) {
            area->verticalScrollBar()->setValue(to);
            QCoreApplication::processEvents();
            for (QDialogButtonBox* box : w->findChildren<QDialogButtonBox*>()) {
                bool onATab = false;
                for (QWidget* p = box->parentWidget(); p && p != w; p = p->parentWidget())
                    onATab = onATab || qobject_cast<QTabWidget*>(p);
                if (box->window() != w || !box->isVisibleTo(w) || onATab) continue;
                const QRect at(box->mapTo(w, QPoint(0, 0)), box->size());
                EXPECT_FALSE(area->isAncestorOf(box))
                    << what << ": buttons " << box->objectName().toStdString();
                auto* row = w->findChild<QScrollArea*>(QStringLiteral("windowRoomButtons"));
                if (row && row->isAncestorOf(box) && row->horizontalScrollBar()->isVisible()) {
                    // A row of buttons wider than the screen scrolls sideways: the row in the window, the
                    // box's whole height in the row's view.
                    const QRect view(row->viewport()->mapTo(w, QPoint(0, 0)), row->viewport()->size());
                    EXPECT_TRUE(w->rect().contains(QRect(row->mapTo(w, QPoint(0, 0)), row->size()))) << what;
                    EXPECT_TRUE(at.top() >= view.top() && at.bottom() <= view.bottom()) << what;
                    continue;
                }
                EXPECT_TRUE(w->rect().contains(at))
                    << what << ": buttons " << box->objectName().toStdString() << " at " << at.x() << "," << at.y()
                    << " " << at.width() << " x " << at.height() << " in " << w->width() << " x " << w->height();
            }
        }
    }
    // Every tab of each tab bar in view at once where the row of tabs fits the screen: no scroll buttons
    // (Powder pattern, Form factor models from 18), the last tab's right edge within the bar.
    static void expectTabsInView(QWidget* w, const std::string& what)
    {
        const int room = w->screen()->availableGeometry().width();
        for (QTabBar* tabs : w->findChildren<QTabBar*>()) {
            if (!tabs->isVisibleTo(w) || tabs->count() == 0 || tabs->sizeHint().width() > room) continue;
            for (QToolButton* arrow : tabs->findChildren<QToolButton*>())
                EXPECT_FALSE(arrow->isVisibleTo(tabs)) << what << ": the tabs of " << tabs->parentWidget()->objectName().toStdString() << " scroll";
            EXPECT_GE(tabs->tabRect(0).left(), 0) << what;
            EXPECT_LE(tabs->tabRect(tabs->count() - 1).right(), tabs->width() - 1)
                << what << ": tab " << tabs->tabText(tabs->count() - 1).toStdString() << " past the bar";
        }
    }
    // The tables of `w` that show rows, each with the heights of its rows.
    static std::map<std::string, std::vector<int>> rowsOf(QWidget* w)
    {
        std::map<std::string, std::vector<int>> rows;
        int n = 0;
        for (QTableView* table : w->findChildren<QTableView*>()) {
            if (!table->isVisibleTo(w) || !table->model() || table->window() != w) continue;
            std::vector<int>& heights = rows[std::to_string(n++) + " " + table->objectName().toStdString()];
            for (int r = 0; r < table->model()->rowCount(); ++r) heights.push_back(table->rowHeight(r));
        }
        return rows;
    }
    // Each row of each table as high as what its cells need: a box's least height, a text's line.
    static void expectRowsHold(QWidget* w, const std::string& what)
    {
        for (QTableView* table : w->findChildren<QTableView*>()) {
            if (!table->isVisibleTo(w) || !table->model() || table->window() != w) continue;
            const int grid = table->showGrid() ? 1 : 0;
            const QAbstractItemModel& model = *table->model();
            for (int r = 0; r < model.rowCount(); ++r) {
                if (table->isRowHidden(r)) continue;
                for (int c = 0; c < model.columnCount(); ++c) {
                    if (table->isColumnHidden(c)) continue;
                    const QModelIndex at = model.index(r, c);
                    const QWidget* cell = table->indexWidget(at);
                    const int need = cell ? cell->minimumSizeHint().height() : model.data(at).isValid() ? table->fontMetrics().height() : 0;
                    EXPECT_GE(table->rowHeight(r) - grid, need)
                        << what << ": table " << table->objectName().toStdString() << " row " << r << " column " << c;
                }
            }
        }
    }
    // Each table that takes the height its window gives shows its first rows whole, three where it has
    // more (at 40 Sample info's atoms and the Bonds tables showed their headers alone).
    static void expectRowsInView(QWidget* w, const std::string& what)
    {
        for (QTableView* table : w->findChildren<QTableView*>()) {
            if (!table->isVisibleTo(w) || !table->model() || table->window() != w) continue;
            if (!(table->sizePolicy().verticalPolicy() & QSizePolicy::ExpandFlag) ||
                table->maximumHeight() < QWIDGETSIZE_MAX)
                continue;
            const int rows = std::min(table->model()->rowCount(), 3);
            const int view = table->viewport()->height();
            for (int r = 0; r < rows; ++r) {
                const int top = table->rowViewportPosition(r);
                EXPECT_TRUE(top >= 0 && top + table->rowHeight(r) <= view)
                    << what << ": table " << table->objectName().toStdString() << " row " << r << " at " << top
                    << " + " << table->rowHeight(r) << " in " << view;
            }
        }
    }
    // Each check box's indicator as high and wide as a line of its font, its label beside it whole.
    static void expectIndicatorsWhole(QWidget* w, const std::string& what)
    {
        for (QCheckBox* box : w->findChildren<QCheckBox*>()) {
            if (!box->isVisibleTo(w) || box->window() != w) continue;
            QStyleOptionButton option;
            option.initFrom(box);
            option.text = box->text();
            const QRect mark = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
            const QRect text = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
            const int line = box->fontMetrics().height();
            const std::string name = what + ": check box " + box->objectName().toStdString();
            EXPECT_GE(mark.height(), line) << name;
            EXPECT_GE(mark.width(), line) << name;
            EXPECT_GE(box->height(), mark.height()) << name;
            if (!box->text().isEmpty()) {
                EXPECT_GE(text.width(), box->fontMetrics().horizontalAdvance(plain(box))) << name;
            }
        }
    }
    // What of `w` is cut at font `size`: its frame past the screen, a tab's label, a box's value.
    void expectWhole(QWidget* w, int size, const char* when)
    {
        const std::string what = std::string(GetParam()) + " at " + std::to_string(size) + " " + when;
        const QRect room = w->screen()->availableGeometry();
        const QMargins m = windowplace::frameOf(*w);
        const QRect frame(w->pos(), w->size() + QSize(m.left() + m.right(), m.top() + m.bottom()));
        EXPECT_TRUE(room.contains(frame)) << what << ": frame " << frame.x() << "," << frame.y() << " "
                                          << frame.width() << " x " << frame.height() << ", least " << w->minimumWidth() << " x " << w->minimumHeight()
                                          << (windowroom::scrolls(*w) ? ", scrolls" : "");
        for (QTabBar* tabs : w->findChildren<QTabBar*>()) {
            if (!tabs->isVisibleTo(w)) continue;
            for (int i = 0; i < tabs->count(); ++i) {
                const int text = tabs->fontMetrics().horizontalAdvance(tabs->tabText(i).remove(QLatin1Char('&')));
                EXPECT_GE(tabs->tabRect(i).width(), text) << what << ": tab " << tabs->tabText(i).toStdString();
            }
        }
        expectButtonsInView(w, what);
        expectTabsInView(w, what);
        expectRowsHold(w, what);
        expectRowsInView(w, what);
        expectIndicatorsWhole(w, what);
        for (QAbstractSpinBox* box : w->findChildren<QAbstractSpinBox*>()) {
            auto* edit = box->findChild<QLineEdit*>();
            if (!box->isVisibleTo(w) || !edit || box->width() <= 0) continue;
            const int text = QFontMetrics(edit->font()).horizontalAdvance(edit->text());
            EXPECT_GE(edit->contentsRect().width(), text)
                << what << ": box " << box->objectName().toStdString() << " \"" << edit->text().toStdString() << "\"";
        }
    }
    void setTheme(bool dark)
    {
        main().settings.darkMode = dark;
        setFont(int(main().settings.fontsize));
    }
    // Each caption, button, box, entry and tab of `w` shown whole: its text's advance in its font within
    // the part of it the style draws text in.
    void expectTextsWhole(QWidget* w, const std::string& what)
    {
        int checked = 0;
        for (QWidget* c : w->findChildren<QWidget*>()) {
            if (c->window() != w || !c->isVisibleTo(w) || c->width() <= 0) continue;
            // A status bar's notes give way to the window, their whole text in the tool tip.
            if (qobject_cast<QStatusBar*>(c->parentWidget()) && !c->toolTip().isEmpty()) continue;
            const std::string name = what + ": " + c->metaObject()->className() + " " + c->objectName().toStdString();
            const QFontMetrics fm = c->fontMetrics();
            if (auto* label = qobject_cast<QLabel*>(c)) {
                if (label->text().isEmpty() || label->wordWrap()) continue;
                const QRect inside = label->contentsRect().adjusted(label->margin(), label->margin(),
                                                                    -label->margin(), -label->margin());
                const QSize need = Qt::mightBeRichText(label->text()) ? label->minimumSizeHint() - (label->size() - inside.size())
                                                                      : fm.size(Qt::TextShowMnemonic, label->text());
                EXPECT_GE(inside.width(), need.width()) << name << " \"" << label->text().toStdString() << "\"";
                EXPECT_GE(inside.height(), need.height()) << name << " \"" << label->text().toStdString() << "\"";
            } else if (auto* button = qobject_cast<QAbstractButton*>(c)) {
                if (button->text().isEmpty()) continue;
                EXPECT_GE(button->width(), button->minimumSizeHint().width()) << name << " \"" << plain(button).toStdString() << "\"";
                EXPECT_GE(button->height(), button->minimumSizeHint().height()) << name << " \"" << plain(button).toStdString() << "\"";
            } else if (auto* box = qobject_cast<QComboBox*>(c)) {
                if (box->currentText().isEmpty()) continue;
                const QStyleOptionComboBox option = comboOption(box);
                const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
                const bool icon = !box->itemIcon(box->currentIndex()).isNull();
                const int text = fm.horizontalAdvance(box->currentText()) + (icon ? box->iconSize().width() + 4 : 0);
                // The label is drawn a pixel inside the field on each side.
                EXPECT_GE(field.width() - 2, text) << name << " \"" << box->currentText().toStdString() << "\"";
            } else if (auto* edit = qobject_cast<QLineEdit*>(c)) {
                if (edit->text().isEmpty() || qobject_cast<QAbstractSpinBox*>(edit->parentWidget()) ||
                    qobject_cast<QComboBox*>(edit->parentWidget()))
                    continue;
                QStyleOptionFrame frame;
                frame.initFrom(edit);
                frame.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, edit) : 0;
                const QMargins m = edit->textMargins();
                const int inside = edit->style()->subElementRect(QStyle::SE_LineEditContents, &frame, edit).width() -
                                   m.left() - m.right() - 2 * 2; // 2: the edit's own margin
                EXPECT_GE(inside, fm.horizontalAdvance(edit->text())) << name << " \"" << edit->text().toStdString() << "\"";
            } else if (auto* header = qobject_cast<QHeaderView*>(c)) {
                // Each column's header label within its section (a row label the same), the style's margin
                // on either side.
                const QAbstractItemModel* model = header->model();
                if (!model) continue;
                const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
                for (int i = 0; i < header->count(); ++i) {
                    const QString text = model->headerData(i, header->orientation()).toString();
                    if (header->isSectionHidden(i) || text.isEmpty() || text.contains(QLatin1Char('\n'))) continue;
                    const int room = (header->orientation() == Qt::Horizontal ? header->sectionSize(i) : header->width()) - 2 * margin;
                    EXPECT_GE(room, fm.horizontalAdvance(text))
                        << name << " section " << i << " \"" << text.toStdString() << "\"";
                }
            } else if (auto* table = qobject_cast<QTableView*>(c)) {
                if (!table->model()) continue;
                expectCellsWhole(*table, name);
                // Its rows within what holds it: a page too low for its contents draws their last rows past
                // its edge (at 40 the Magnetic SSGs page cut the last row of its basis below a wrapped note).
                const QWidget* holder = table->parentWidget();
                const auto* area = holder ? qobject_cast<const QAbstractScrollArea*>(holder->parentWidget()) : nullptr;
                if (holder && !(area && area->viewport() == holder)) {
                    EXPECT_LE(table->geometry().bottom(), holder->rect().bottom())
                        << name << " at " << table->y() << " + " << table->height() << " in " << holder->height();
                }
            } else if (auto* tabs = qobject_cast<QTabBar*>(c)) {
                for (int i = 0; i < tabs->count(); ++i)
                    EXPECT_GE(tabs->tabRect(i).width(), fm.horizontalAdvance(tabs->tabText(i).remove(QLatin1Char('&'))))
                        << name << " tab " << tabs->tabText(i).toStdString();
            } else if (auto* plot = qobject_cast<QCustomPlot*>(c)) {
                // A plot's tick labels, axis labels, legend and titles within the plot, as it drew them.
                for (const plottexts::Text& t : plottexts::of(*plot))
                    EXPECT_TRUE(t.fits) << name << " \"" << t.text.toStdString() << "\" at " << t.area.x() << ","
                                        << t.area.y() << " " << t.area.width() << " x " << t.area.height() << " in "
                                        << plot->width() << " x " << plot->height();
            } else {
                continue;
            }
            ++checked;
        }
        EXPECT_GT(checked, 0) << what;
    }
    // Every caption, button, box, entry, tab, header, text cell and plot text of `w` drawn in a colour
    // that reads against its ground: 4.5 : 1 (WCAG AA), 3 : 1 for an entry that is off (it is drawn greyed
    // on purpose). Measured in the window's own picture, so a dark theme's black text on a dark ground, or
    // a style's white on white, is seen as a person sees it. A text a scroll area or a table shows only in
    // part is scrolled into view as a person scrolls to read it; one larger than its view, or cut by what
    // holds it, is judged on the part it shows.
    static void expectTextsReadable(QWidget* w, const std::string& what)
    {
        // Each text: where it is drawn (found again after a scroll), and what it reads at when seen.
        struct Text
        {
            QPointer<QWidget> on;
            std::function<QRect()> area;
            QString text;
            QPointer<QAbstractItemView> view; // a cell's table, scrolled to show it
            QPersistentModelIndex cell;
            QPointer<QHeaderView> header; // a section of a table without rows, scrolled by its header
            int section = -1;
            double ratio = 0;
            QImage seen; // the window's picture where the text was judged
        };
        std::vector<Text> texts;
        const auto check = [&](QWidget* c, std::function<QRect()> area, const QString& text,
                               QAbstractItemView* view = nullptr, const QModelIndex& cell = {}) {
            Text t;
            t.on = c;
            t.area = std::move(area);
            t.text = text;
            t.view = view;
            t.cell = QPersistentModelIndex(cell);
            texts.push_back(std::move(t));
        };
        const auto fixed = [](const QRect& r) { return [r] { return r; }; };
        for (QWidget* c : w->findChildren<QWidget*>()) {
            if (c->window() != w || !c->isVisible() || c->width() <= 0) continue;
            if (auto* label = qobject_cast<QLabel*>(c)) {
                if (label->text().trimmed().isEmpty()) continue;
                const QRect inside = label->contentsRect().adjusted(label->margin(), label->margin(),
                                                                    -label->margin(), -label->margin());
                // A plain caption's ink lies in its text's box, placed by its alignment.
                const QRect box = Qt::mightBeRichText(label->text()) || label->wordWrap()
                                      ? inside
                                      : QStyle::alignedRect(label->layoutDirection(),
                                                            QStyle::visualAlignment(label->layoutDirection(),
                                                                                    label->alignment()),
                                                            label->fontMetrics()
                                                                .size(Qt::TextShowMnemonic, label->text())
                                                                .boundedTo(inside.size()),
                                                            inside);
                check(c, fixed(box), label->text());
            } else if (auto* box = qobject_cast<QCheckBox*>(c)) {
                if (box->text().isEmpty()) continue;
                QStyleOptionButton option;
                option.initFrom(box);
                option.text = box->text();
                check(c, fixed(box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box)), plain(box));
            } else if (auto* button = qobject_cast<QAbstractButton*>(c)) {
                if (button->text().isEmpty() || !button->icon().isNull()) continue;
                check(c, fixed(button->rect().adjusted(4, 4, -4, -4)), plain(button));
            } else if (auto* combo = qobject_cast<QComboBox*>(c)) {
                if (combo->currentText().isEmpty() || combo->isEditable()) continue;
                const QStyleOptionComboBox option = comboOption(combo);
                check(c,
                      fixed(combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                           QStyle::SC_ComboBoxEditField, combo)),
                      combo->currentText());
            } else if (auto* edit = qobject_cast<QLineEdit*>(c)) {
                if (edit->text().isEmpty() || edit->echoMode() != QLineEdit::Normal) continue;
                QStyleOptionFrame frame;
                frame.initFrom(edit);
                frame.lineWidth = edit->hasFrame()
                                      ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, edit)
                                      : 0;
                // Its ink lies in its text's box, placed by its alignment (a wide entry's middle holds none).
                const QRect contents = edit->style()->subElementRect(QStyle::SE_LineEditContents, &frame, edit);
                const QSize text = QSize(edit->fontMetrics().horizontalAdvance(edit->text()) + 4,
                                         edit->fontMetrics().height())
                                       .boundedTo(contents.size());
                // An entry with no vertical alignment centres its line.
                Qt::Alignment align = QStyle::visualAlignment(edit->layoutDirection(), edit->alignment());
                if (!(align & Qt::AlignVertical_Mask)) align |= Qt::AlignVCenter;
                check(c, fixed(QStyle::alignedRect(edit->layoutDirection(), align, text, contents)), edit->text());
            } else if (auto* tabs = qobject_cast<QTabBar*>(c)) {
                // A tab the bar's arrows scroll out of view is read when they bring it back.
                for (int i = 0; i < tabs->count(); ++i)
                    if (tabs->rect().contains(tabs->tabRect(i)))
                        check(c, [tabs, i] { return tabs->tabRect(i).adjusted(3, 3, -3, -3); }, tabs->tabText(i));
            } else if (auto* header = qobject_cast<QHeaderView*>(c)) {
                const QAbstractItemModel* model = header->model();
                if (!model) continue;
                for (int i = 0; i < header->count(); ++i) {
                    const QString text = model->headerData(i, header->orientation()).toString();
                    if (header->isSectionHidden(i) || text.trimmed().isEmpty()) continue;
                    // A section moves as its table scrolls.
                    const auto section = [header, i] {
                        const int at = header->sectionViewportPosition(i), size = header->sectionSize(i);
                        const QRect r = header->orientation() == Qt::Horizontal ? QRect(at, 0, size, header->height())
                                                                                : QRect(0, at, header->width(), size);
                        return r.adjusted(2, 2, -2, -2);
                    };
                    // A table with rows scrolls to the section; a bar of sections scrolled out of view
                    // by itself is read where it shows them.
                    auto* table = qobject_cast<QAbstractItemView*>(header->parentWidget());
                    const bool across = header->orientation() == Qt::Horizontal;
                    const QModelIndex first = table && model->rowCount() > 0 && model->columnCount() > 0
                                                  ? model->index(across ? 0 : i, across ? i : 0)
                                                  : QModelIndex();
                    check(header->viewport(), section, text, first.isValid() ? table : nullptr, first);
                    if (!first.isValid()) texts.back().header = header, texts.back().section = i;
                }
            } else if (auto* table = qobject_cast<QTableView*>(c)) {
                const QAbstractItemModel* model = table->model();
                if (!model) continue;
                for (int r = 0; r < std::min(model->rowCount(), 40); ++r)
                    for (int col = 0; col < model->columnCount(); ++col) {
                        const QModelIndex at = model->index(r, col);
                        const QString text = model->data(at).toString();
                        if (table->isRowHidden(r) || table->isColumnHidden(col) || table->indexWidget(at) ||
                            text.trimmed().isEmpty() || model->data(at, Qt::DecorationRole).isValid() ||
                            table->selectionModel()->isSelected(at))
                            continue;
                        const QPersistentModelIndex cell(at);
                        check(table->viewport(), [table, cell] { return table->visualRect(cell).adjusted(1, 1, -1, -1); },
                              text, table, at);
                    }
            } else if (auto* plot = qobject_cast<QCustomPlot*>(c)) {
                for (const plottexts::Text& t : plottexts::of(*plot)) check(c, fixed(t.area), t.text);
            }
        }
        // Where each scroll area of the window stands, to be put back after the texts are read.
        std::vector<std::pair<QPointer<QScrollBar>, int>> scrolled;
        for (QAbstractScrollArea* area : w->findChildren<QAbstractScrollArea*>())
            if (area->window() == w)
                for (QScrollBar* bar : {area->horizontalScrollBar(), area->verticalScrollBar()})
                    scrolled.emplace_back(bar, bar->value());
        std::vector<std::pair<QPointer<QHeaderView>, int>> offsets;
        for (QHeaderView* header : w->findChildren<QHeaderView*>())
            if (header->window() == w) offsets.emplace_back(header, header->offset());
        const qreal dpr = w->devicePixelRatioF();
        int shots = 0, atFirst = 0, onPart = 0;
        // Every text not yet judged that is now in view whole within `region` of the window, in the
        // window's picture of it.
        const auto judgeInView = [&](const QRect& region) {
            const QImage shot = w->grab(region).toImage().convertToFormat(QImage::Format_RGB32);
            ++shots;
            const QPoint origin(qRound(region.left() * dpr), qRound(region.top() * dpr));
            for (Text& t : texts) {
                if (!t.on || !t.on->isVisible() || t.ratio > 0) continue;
                const QRect inC = t.area();
                if (inC.width() < 2 || inC.height() < 2) continue;
                const QRect inW(t.on->mapTo(w, inC.topLeft()), inC.size());
                if (!region.contains(inW) || !QRegion(inC).subtracted(t.on->visibleRegion()).isEmpty()) continue;
                const QRect px(QPoint(qRound(inW.left() * dpr), qRound(inW.top() * dpr)) - origin, inW.size() * dpr);
                t.ratio = seencontrast::of(shot, px);
                if (t.ratio > 0) t.seen = shot.copy(px.adjusted(-8, -8, 8, 8));
            }
        };
        judgeInView(w->rect());
        for (const Text& t : texts) atFirst += t.ratio > 0;
        // The rest scrolled into view, each scroll area around it (and a cell's table) brought to it, the
        // text at the view's top so that those after it come into view with it; only the outermost part
        // that moved is looked at again.
        for (Text& t : texts) {
            if (!t.on || !t.on->isVisible() || t.ratio > 0) continue;
            QWidget* moved = nullptr;
            if (t.view && t.cell.isValid()) t.view->scrollTo(t.cell, QAbstractItemView::PositionAtTop), moved = t.view;
            if (t.header) t.header->setOffsetToSectionPosition(t.section), moved = t.header;
            for (QWidget* p = t.on; p && p != w; p = p->parentWidget()) {
                // A box in a table's cell: the table scrolled to the cell.
                if (QWidget* port = p->parentWidget())
                    if (auto* view = qobject_cast<QAbstractItemView*>(port->parentWidget());
                        view && port == view->viewport()) {
                        const QModelIndex at = view->indexAt(p->geometry().center());
                        if (at.isValid()) view->scrollTo(at, QAbstractItemView::PositionAtTop), moved = view;
                    }
                auto* area = qobject_cast<QScrollArea*>(p->parentWidget() ? p->parentWidget()->parentWidget() : nullptr);
                if (area && area->widget() == p) {
                    const QRect inC = t.area();
                    const QRect inP(t.on->mapTo(p, inC.topLeft()), inC.size());
                    const QRect shown(QPoint(area->horizontalScrollBar()->value(), area->verticalScrollBar()->value()),
                                      area->viewport()->size());
                    if (inP.left() < shown.left() || inP.right() > shown.right())
                        area->horizontalScrollBar()->setValue(inP.left() - 8), moved = area;
                    if (inP.top() < shown.top() || inP.bottom() > shown.bottom())
                        area->verticalScrollBar()->setValue(inP.top() - 8), moved = area;
                }
            }
            QCoreApplication::processEvents();
            const QRect region = moved ? QRect(moved->mapTo(w, QPoint(0, 0)), moved->size()) & w->rect() : w->rect();
            judgeInView(region);
            if (t.ratio > 0) continue;
            // Larger than its view, or cut by what holds it: judged on the part it shows where that is
            // at least half of it (a strip at an edge may hold no ink). One no scrolling shows is left to
            // the checks of what is cut.
            const QRect inC = t.area(), view = t.on->visibleRegion().boundingRect();
            const QRect part = inC & view;
            const bool larger = inC.width() > view.width() || inC.height() > view.height();
            if (part.width() < 2 || part.height() < 2 ||
                (!larger && 2 * part.width() * part.height() < inC.width() * inC.height()))
                continue;
            const QRect inW(t.on->mapTo(w, part.topLeft()), part.size());
            const QRect around = inW.adjusted(-8, -8, 8, 8) & w->rect();
            const QImage shot = w->grab(around).toImage().convertToFormat(QImage::Format_RGB32);
            ++shots;
            const QPoint at = inW.topLeft() - around.topLeft();
            t.ratio = seencontrast::of(shot, QRect(QPoint(qRound(at.x() * dpr), qRound(at.y() * dpr)), inW.size() * dpr));
            if (t.ratio > 0) t.seen = shot, ++onPart;
        }
        for (const auto& [bar, value] : scrolled)
            if (bar) bar->setValue(value);
        for (const auto& [header, offset] : offsets)
            if (header) header->setOffset(offset);
        QCoreApplication::processEvents();
        int measured = 0;
        const QByteArray pictures = qgetenv("QUORVEX_SCREENSHOTS");
        for (const Text& t : texts) {
            if (!t.on || !t.on->isVisible() || t.ratio == 0) continue;
            ++measured;
            const double least = t.on->isEnabled() ? 4.5 : 3.0;
            static int unreadable = 0;
            QString file;
            if (t.ratio < least && !pictures.isEmpty()) {
                file = QString::fromLocal8Bit(pictures) + QStringLiteral("/unreadable_%1.png").arg(++unreadable);
                t.seen.save(file);
            }
            EXPECT_GE(t.ratio, least)
                << what << ": " << t.on->metaObject()->className() << " " << t.on->objectName().toStdString()
                << " \"" << t.text.left(60).toStdString() << "\" " << file.toStdString();
        }
        // What the check costs, on request: the texts judged and the pictures taken for them.
        if (qEnvironmentVariableIsSet("QUORVEX_CONTRAST_COUNTS"))
            std::cerr << what << ": " << measured << " of " << texts.size() << " texts (" << atFirst << " in view at first, "
                      << onPart << " on the part they show) in " << shots << " pictures\n";
        EXPECT_GT(measured, 0) << what << ": no text measured";
    }
    // Each cell that shows a line of text holds it whole in its column, the grid line taken (a text
    // cell is drawn elided where it has less); the first rows stand for a long table.
    static void expectCellsWhole(const QTableView& table, const std::string& name)
    {
        const QAbstractItemModel& model = *table.model();
        const int grid = table.showGrid() ? 1 : 0;
        // Columns past the view scroll into it.
        if (table.horizontalScrollBar()->maximum() == 0) {
            EXPECT_LE(table.horizontalHeader()->length(), table.viewport()->width()) << name << ": columns past the view";
        }
        QStyleOptionViewItem option;
        option.initFrom(&table);
        option.font = table.font();
        option.fontMetrics = table.fontMetrics();
        for (int r = 0; r < std::min(model.rowCount(), 40); ++r) {
            if (table.isRowHidden(r)) continue;
            for (int c = 0; c < model.columnCount(); ++c) {
                const QModelIndex at = model.index(r, c);
                const QString text = model.data(at).toString();
                if (table.isColumnHidden(c) || table.indexWidget(at) || text.isEmpty() || text.contains(QLatin1Char('\n')))
                    continue;
                EXPECT_GE(table.columnWidth(c) - grid, table.itemDelegate(at)->sizeHint(option, at).width())
                    << name << " row " << r << " column " << c << " \"" << text.toStdString() << "\"";
            }
        }
    }
    // The contents scroll where they need more than the window gives them.
    void expectScrollBarsWhereLarger(QWidget* w, const std::string& what)
    {
        auto* area = w->findChild<QScrollArea*>(QStringLiteral("windowRoomScroll"));
        if (!area || !area->widget()) return;
        const QSize least = area->widget()->minimumSizeHint().expandedTo(area->widget()->minimumSize());
        const QSize shown = area->maximumViewportSize();
        if (least.width() > shown.width()) {
            EXPECT_TRUE(area->horizontalScrollBar()->isVisible()) << what;
        }
        if (least.height() > shown.height()) {
            EXPECT_TRUE(area->verticalScrollBar()->isVisible()) << what;
        }
        EXPECT_GE(area->widget()->width(), std::min(least.width(), area->widget()->maximumWidth())) << what;
        EXPECT_GE(area->widget()->height(), std::min(least.height(), area->widget()->maximumHeight())) << what;
    }
};

// The window opened at each font from the start size to 40 points, in the light theme and the dark one:
// every caption, button, box, entry and tab reads whole and in a colour that reads on its ground (at 18 Bonds
// read "Cance", Manage user-defined form factors "A :", Powder pattern "neutror"; at 40 the orientation
// matrix's boxes "0."). At 60 and at the largest font its frame lies within the screen and its contents
// scroll where they need more.
TEST_P(EveryWindowFits, EveryTextReadsWholeInBothThemes)
{
    const int start = int(main().settings.fontsize);
    for (bool dark : {false, true}) {
        setTheme(dark);
        for (int size : {13, 18, 24, 30, 40}) {
            setFont(size);
            QPointer<QWidget> w = open();
            ASSERT_TRUE(w) << GetParam() << " at " << size;
            settle();
            expectWhole(w, size, dark ? "dark" : "light");
            expectTextsWhole(w, std::string(GetParam()) + " at " + std::to_string(size) + (dark ? " dark" : " light"));
            expectTextsReadable(w, std::string(GetParam()) + " at " + std::to_string(size) +
                                       (dark ? " dark" : " light"));
            w->close();
            settle();
        }
    }
    setTheme(false);
    const settingsstore::Range offered = settingsstore::rangeOf(&App_settings::fontsize);
    for (int size : {60, int(offered.hi)}) {
        setFont(size);
        QPointer<QWidget> w = open();
        ASSERT_TRUE(w) << GetParam() << " at " << size;
        settle();
        expectWhole(w, size, "opened");
        expectScrollBarsWhereLarger(w, std::string(GetParam()) + " at " + std::to_string(size));
        w->close();
        settle();
    }
    setFont(start);
}

// Opened at each size, and opened at the start size then taken through each: the window lies whole on
// the screen, its tabs and boxes read whole; back at the start size it is as large as it opened.
TEST_P(EveryWindowFits, AtEveryFontSize)
{
    const settingsstore::Range offered = settingsstore::rangeOf(&App_settings::fontsize);
    const int start = int(main().settings.fontsize);
    const int sizes[] = {30, 60, int(offered.hi)};
    for (int size : sizes) {
        setFont(size);
        QPointer<QWidget> w = open();
        ASSERT_TRUE(w) << GetParam() << " at " << size;
        settle();
        expectWhole(w, size, "opened");
        w->close();
        settle();
    }
    setFont(start);
    QPointer<QWidget> w = open();
    ASSERT_TRUE(w) << GetParam();
    settle();
    for (int size : sizes) {
        setFont(size);
        ASSERT_TRUE(w);
        expectWhole(w, size, "after a change");
    }
    setFont(start);
    ASSERT_TRUE(w);
    expectWhole(w, start, "back");
}

// Opened at 13, taken to 40 and back: at each font the window is as large as one opened fresh at that font
// or as its own size hint asks, never below its least size, and its table rows hold what they show; back
// at 13 it is no larger than a fresh window and no row is higher than a fresh window's (the density map
// stayed at 575 px where a fresh one opens at 845; back at 13 the Full window kept 485 px of a fresh 745,
// and rows kept the height of 40). A window whose contents went into a scroll area at 40 keeps it, with the
// area's frame: it is held to its least size only.
TEST_P(EveryWindowFits, AfterAChangeOfFontAsAWindowOpenedAtIt)
{
    const int start = int(main().settings.fontsize);
    struct Look
    {
        QSize size;
        std::map<std::string, std::vector<int>> rows;
    };
    const auto look = [](QWidget* w) { return Look{w->size(), rowsOf(w)}; };
    // Each opened without a size stored by the one closed before.
    std::map<int, Look> fresh;
    for (int size : {13, 40}) {
        setFont(size);
        clearTestSettings();
        QPointer<QWidget> w = open();
        ASSERT_TRUE(w) << GetParam() << " at " << size;
        settle();
        fresh[size] = look(w);
        w->close();
        settle();
    }
    setFont(13);
    clearTestSettings();
    QPointer<QWidget> w = open();
    ASSERT_TRUE(w) << GetParam();
    settle();
    for (int size : {40, 13}) {
        setFont(size);
        ASSERT_TRUE(w);
        const std::string what = std::string(GetParam()) + " at " + std::to_string(size) + " after a change";
        expectWhole(w, size, "after a change");
        const Look now = look(w);
        const QSize least = w->minimumSizeHint().expandedTo(w->minimumSize());
        EXPECT_GE(now.size.width(), least.width()) << what;
        EXPECT_GE(now.size.height(), least.height()) << what;
        if (!windowroom::scrolls(*w)) {
            const QSize asked = fresh[size].size.boundedTo(w->sizeHint().expandedTo(least));
            EXPECT_GE(now.size.width(), asked.width()) << what << ", fresh " << fresh[size].size.width();
            EXPECT_GE(now.size.height(), asked.height()) << what << ", fresh " << fresh[size].size.height();
        }
        if (size != 13) continue;
        // Back at the first font, as large as it opened, within a few pixels (the fit window kept 1501 px of
        // a fresh 1280: a least width raised at 40 from a hidden page measured at the old font; Crystal
        // calculator 659 of 468: captions whose least width held their size hint at 40's).
        if (!windowroom::scrolls(*w)) {
            EXPECT_LE(now.size.width(), fresh[size].size.width() + 4) << what;
            EXPECT_LE(now.size.height(), fresh[size].size.height() + 4) << what;
        }
        ASSERT_EQ(now.rows.size(), fresh[size].rows.size()) << what;
        for (const auto& [table, heights] : now.rows) {
            const std::vector<int>& freshHeights = fresh[size].rows[table];
            ASSERT_EQ(heights.size(), freshHeights.size()) << what << ": table " << table;
            for (std::size_t r = 0; r < heights.size(); ++r)
                EXPECT_LE(heights[r], freshHeights[r]) << what << ": table " << table << " row " << r;
        }
    }
    setFont(start);
}


// A window whose one part takes the height it is given opens, at 13 and at 40, with that part a fair
// share of its height, its frame on the screen: the Full window's view a third of the window (at 40 the
// rows above left it a strip of 160 pixels), the space group tables' listing of operations six lines (at
// 40 three).
class WindowsGiveTheirViewRoom : public EveryWindowFits
{
};

TEST_P(WindowsGiveTheirViewRoom, AtTheStartFontAndAt40)
{
    const int start = int(main().settings.fontsize);
    for (int size : {13, 40}) {
        setFont(size);
        clearTestSettings();
        QPointer<QWidget> w = open();
        ASSERT_TRUE(w) << GetParam() << " at " << size;
        for (int i = 0; i < 3; ++i) settle(); // its least size, then the bound of a scroll area settle
        const std::string what = std::string(GetParam()) + " at " + std::to_string(size);
        const QRect room = w->screen()->availableGeometry();
        const QMargins m = windowplace::frameOf(*w);
        const QRect frame(w->pos(), w->size() + QSize(m.left() + m.right(), m.top() + m.bottom()));
        EXPECT_TRUE(room.contains(frame)) << what << ": frame " << frame.height() << " in " << room.height();
        if (GetParam() == std::string("detach")) {
            const QList<QOpenGLWidget*> views = w->findChildren<QOpenGLWidget*>();
            ASSERT_EQ(views.size(), 1) << what;
            EXPECT_GE(3 * views.front()->height(), w->height())
                << what << ": view " << views.front()->height() << " of " << w->height();
        }
        for (QTextEdit* listing : w->findChildren<QTextEdit*>()) {
            if (!listing->isVisibleTo(w) || GetParam() != std::string("actionSpace_group_tables")) continue;
            const int lines = listing->viewport()->height() / listing->fontMetrics().lineSpacing();
            EXPECT_GE(lines, 6) << what << ": " << listing->objectName().toStdString() << " shows " << lines
                                << " lines in " << w->height();
        }
        w->close();
        settle();
    }
    setFont(start);
}

INSTANTIATE_TEST_SUITE_P(FromTheMainWindow, WindowsGiveTheirViewRoom,
                         ::testing::Values("detach", "actionSpace_group_tables"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// Windows with pages on tabs, opened at 13 and at 40: every caption, button, box, entry and tab of each
// page reads whole, the pages a tab hides as much as the one it shows, and every box is as high as its
// value (at 40 Powder pattern's atom names and Wyckoff positions were cut to 50 px in their table, and
// boxes of Form factor models held to 30 px cut their digits at the top and bottom). The pages are shown
// to a person on request (QUORVEX_SCREENSHOTS names a folder).
class EveryPageReadsWhole : public EveryWindowFits
{
protected:
    // Each page of each tab widget of `w` shown in turn (the window itself where it has none), its texts
    // and boxes whole.
    void expectPagesWhole(QWidget* w, const std::string& what, const QByteArray& shots, int size)
    {
        const auto check = [&](const std::string& page, const QString& shot) {
            for (int k = 0; k < 3; ++k) settle();
            expectTextsWhole(w, page);
            expectTextsReadable(w, page);
            for (QAbstractSpinBox* box : w->findChildren<QAbstractSpinBox*>())
                if (box->isVisibleTo(w) && box->window() == w) {
                    std::string where;
                    for (QWidget* p = box; p && p != w && where.size() < 200; p = p->parentWidget())
                        where += std::string(" < ") + p->metaObject()->className() + " " + p->objectName().toStdString();
                    EXPECT_GE(box->height(), box->minimumSizeHint().height()) << page << ": box" << where;
                }
            if (!shots.isEmpty())
                w->grab().save(QString::fromLocal8Bit(shots) +
                               QStringLiteral("/%1_%2_%3_%4.png")
                                   .arg(GetParam())
                                   .arg(main().settings.darkMode ? "dark" : "light")
                                   .arg(size)
                                   .arg(shot));
        };
        bool paged = false;
        for (QTabWidget* tabs : w->findChildren<QTabWidget*>()) {
            if (tabs->window() != w) continue;
            paged = true;
            // A tab widget on a page of another is shown with that page.
            for (QWidget* p = tabs; p && p != w; p = p->parentWidget())
                if (auto* outer = qobject_cast<QTabWidget*>(p->parentWidget() ? p->parentWidget()->parentWidget() : nullptr))
                    if (outer->indexOf(p) >= 0) outer->setCurrentWidget(p);
            for (int i = 0; i < tabs->count(); ++i) {
                tabs->setCurrentIndex(i);
                check(what + " page " + tabs->tabText(i).toStdString(), tabs->objectName() + QString::number(i));
            }
        }
        if (!paged) check(what, QStringLiteral("window"));
    }
    // Each panel of the main window in view in turn, those sharing a place with another brought to the
    // front, its pages whole.
    void expectPanelsWhole(const std::string& what, int size)
    {
        for (QDockWidget* dock : main().findChildren<QDockWidget*>()) {
            if (dock->window() != &main()) continue;
            dock->show();
            dock->raise();
            expectPagesWhole(&main(), what + " panel " + dock->windowTitle().toStdString(), qgetenv("QUORVEX_SCREENSHOTS"), size);
        }
    }
};

TEST_P(EveryPageReadsWhole, AtTheStartFontAndAt40)
{
    const int start = int(main().settings.fontsize);
    const QByteArray shots = qgetenv("QUORVEX_SCREENSHOTS");
    for (int size : {13, 40}) {
        setFont(size);
        clearTestSettings();
        QPointer<QWidget> w = open();
        ASSERT_TRUE(w) << GetParam() << " at " << size;
        settle();
        expectPagesWhole(w, std::string(GetParam()) + " at " + std::to_string(size), shots, size);
        w->close();
        settle();
    }
    setFont(start);
}

INSTANTIATE_TEST_SUITE_P(FromTheMainWindow, EveryPageReadsWhole, ::testing::ValuesIn(kOpeners),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// Tables rebuilt while the window is open at 40 read whole at once, without a change of font or a reopen:
// the powder simulator's parameter tables made anew for LaMnO3 applied over iron kept their captions at
// the 50 px of the start font ("MFE3" and "La" cut).
class RebuiltTablesReadWhole : public EveryPageReadsWhole
{
};

TEST_P(RebuiltTablesReadWhole, AfterAChangeOfPhaseAt40)
{
    const int start = int(main().settings.fontsize);
    setFont(40);
    clearTestSettings();
    QPointer<QWidget> w = open();
    ASSERT_TRUE(w) << GetParam();
    settle();
    s->typeLaMnO3();
    ASSERT_TRUE(s->apply().isEmpty());
    ASSERT_TRUE(w);
    int rows = 0;
    for (QTableView* table : w->findChildren<QTableView*>())
        if (table->model()) rows += table->model()->rowCount();
    EXPECT_GT(rows, 4) << "the tables were not made for LaMnO3";
    expectPagesWhole(w, std::string(GetParam()) + " at 40 after LaMnO3", qgetenv("QUORVEX_SCREENSHOTS"), 40);
    setFont(start);
}

INSTANTIATE_TEST_SUITE_P(FromTheMainWindow, RebuiltTablesReadWhole, ::testing::Values("actionPowder_pattern"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// The same pages holding what fills them: LaMnO3 with long site labels and a moment on Mn, a second phase,
// a stored powder pattern and fit, and in the fit window a polarimetry and an intensity data set with its
// form-factor page shown (bcc iron left most tables at a row or two).
class RichModelPagesReadWhole : public EveryPageReadsWhole
{
protected:
    void SetUp() override
    {
        EveryPageReadsWhole::SetUp();
        // Its two phases share the atoms (La and Sr on one site) with k = (0, 0, 1/2) and (1/2, 0, 0): a
        // multi-q structure, which Multi-q structure opens on.
        const std::string entry = GetParam();
        if (!HasFatalFailure() && entry != "mainWindow") typeRichModel();
    }
    void typeRichModel()
    {
        const QString cif = dir.filePath(QStringLiteral("lamno3_with_long_site_labels.cif"));
        QFile f(cif);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("data_LaMnO3\n_cell_length_a 5.7418\n_cell_length_b 7.6677\n_cell_length_c 5.5339\n"
                "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
                "_space_group_name_H-M_alt 'P n m a'\nloop_\n_atom_site_label\n_atom_site_type_symbol\n"
                "_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_B_iso_or_equiv\n"
                "La1_cuboctahedral_A_site La3+ 0.0491 0.25 0.9921 0.38\n"
                "Mn1_octahedral_B_site Mn3+ 0 0 0.5 0.26\n"
                "O1_apical_oxygen O2- 0.4873 0.25 0.0746 0.52\n"
                "O2_equatorial_oxygen O2- 0.3066 0.0389 0.7257 0.55\n"
                "O3_interstitial_oxygen O2- 0.25 0.125 0.25 1.5\n"
                "Sr1_substituted_A_site Sr2+ 0.0491 0.25 0.9921 0.38\n");
        f.close();
        boxesShownBy([&] { EXPECT_TRUE(main().loadCifFile(cif, false)); });
        ASSERT_EQ(main().siteRows.count(), 6);
        s->typeK(0, 0, 0.5);
        main().siteRows.setLabel(1, QStringLiteral("MMN3")); // the Mn site carries a moment
        main().buildSpinTable();
        ASSERT_GE(main().spinRows.count(), 1);
        main().spinRows.setValue(0, 0, 3.7);
        ASSERT_TRUE(s->apply().isEmpty());
        QAction* duplicate = s->phaseMenuEntry(QStringLiteral("Duplicate current phase"));
        ASSERT_NE(duplicate, nullptr);
        boxesShownBy([&] { duplicate->trigger(); });
        s->typeK(0.5, 0, 0);
        ASSERT_TRUE(s->apply().isEmpty());
        if (main().powderPatterns.empty()) {
            ASSERT_NO_FATAL_FAILURE(storePatternAndFit(*s, dir));
        } else if (main().fitResults.values.size() == 0) { // the new structure ended the stored fit
            main().fitResults.values = Eigen::VectorXd::Zero(1);
            ASSERT_TRUE(s->apply().isEmpty());
        }
    }
    // The fit window's data sets loaded as its Load buttons load them, its Atoms and form-factor pages
    // shown; the Multipoles window's model with pages of coefficients.
    void fill(QWidget* w)
    {
        auto* fit = qobject_cast<Fit_window*>(w) ? main().fitWindowUnderTest() : nullptr;
        if (!fit) return expand(w, QStringLiteral("multipole expansion"));
        Dataset snp, ints;
        for (int i = 0; i < 12; ++i) {
            Rawdata r;
            r.numor = 4711 + i;
            r.h = i % 3;
            r.k = 1;
            r.l = i / 3;
            r.temperature = 1.5;
            r.Pin = Eigen::Vector3d(0, 0, 1);
            r.Pout = Eigen::Vector3d(i % 2, 0, 1 - i % 2);
            r.pol = 0.25;
            r.dpol = 0.01;
            r.R = 1.2;
            r.dR = 0.02;
            r.I = 1000 + 37 * i;
            r.dI = 12;
            r.wavelength = 0.84;
            r.measured = QDateTime(QDate(2024, 3, 5), QTime(14, 7, i), Qt::LocalTime).toSecsSinceEpoch();
            snp.push_back(r);
            ints.push_back(r);
        }
        QByteArray snpBytes, intBytes;
        ASSERT_TRUE(datasets::writeFliSnp(snp, snpBytes).ok);
        ASSERT_TRUE(datasets::writeInt(ints, nullptr, intBytes).ok);
        const QString snpPath = dir.filePath(QStringLiteral("polarimetry_of_lamno3_at_1.5K.fli"));
        const QString intPath = dir.filePath(QStringLiteral("intensities_of_lamno3_at_1.5K.int"));
        QString why;
        ASSERT_TRUE(datasets::saveBytes(snpPath, snpBytes, &why)) << why.toStdString();
        ASSERT_TRUE(datasets::saveBytes(intPath, intBytes, &why)) << why.toStdString();
        boxesShownBy([&] {
            EXPECT_TRUE(fit->loadfli(snpPath, 0, Eigen::Matrix3d::Zero(), Eigen::Vector3d::Zero(), 1, 1, 1, -1));
            EXPECT_TRUE(fit->loadint(intPath, false, QString(), 1.0, false, -1));
        });
        for (QAbstractButton* box : {static_cast<QAbstractButton*>(fit->ui->useMPs), static_cast<QAbstractButton*>(fit->ui->refinenuc)})
            if (!box->isChecked()) QTest::mouseClick(box, Qt::LeftButton);
        EXPECT_TRUE(fit->formFactorTab && fit->ui->tabWidget->indexOf(fit->formFactorTab) >= 0) << "no form-factor page";
        expand(fit, QStringLiteral("multipole expansion"));
    }
    // The form-factor model of the window's magnetic site (the fit window's page, the Multipoles window)
    // chosen as a person picks it, its pages shown; nothing where the window has none.
    static void expand(QWidget* w, const QString& model)
    {
        auto* type = w->findChild<QComboBox*>(QStringLiteral("expansionType"));
        if (!type || type->window() != w) return;
        ASSERT_TRUE(type->isEnabled());
        type->setCurrentIndex(type->findText(model));
        ASSERT_EQ(type->currentText(), model);
        settle();
    }
};

// In the light theme and the dark one, from the start font through the sizes between to 40: every page
// reads whole and in colours that read, also after the theme turns while the window is open; the window
// closes, and the question its close asks reads whole too.
TEST_P(RichModelPagesReadWhole, InBothThemesFromTheStartFontTo40)
{
    const int start = int(main().settings.fontsize);
    const QByteArray shots = qgetenv("QUORVEX_SCREENSHOTS");
    for (bool dark : {false, true}) {
        setTheme(dark);
        for (int size : {13, 18, 24, 32, 40}) {
            setFont(size);
            clearTestSettings();
            const std::string what =
                std::string(GetParam()) + (dark ? " dark" : " light") + " at " + std::to_string(size);
            QPointer<QWidget> w = open();
            ASSERT_TRUE(w) << what;
            settle();
            ASSERT_NO_FATAL_FAILURE(fill(w));
            expectPagesWhole(w, what, shots, size);
            if (w->findChild<QComboBox*>(QStringLiteral("expansionType"))) {
                ASSERT_NO_FATAL_FAILURE(expand(w, QStringLiteral("orbital expansion")));
                expectPagesWhole(w, what + " orbital expansion", QByteArray(), size);
            }
            // The theme turned while the window is open (the dark period beginning, Alt+8), and back.
            if (size == 24) {
                for (bool turned : {!dark, dark}) {
                    setTheme(turned);
                    ASSERT_TRUE(w) << what;
                    expectPagesWhole(w, what + " turned " + (turned ? "dark" : "light"), QByteArray(), size);
                }
            }
            // The model chosen is not kept: the question, where one is asked, on the screen and read whole.
            boxesAnswered([&] { w->close(); },
                          [&](QMessageBox& box) {
                              settle();
                              const std::string asked =
                                  what + " question \"" + box.text().left(60).toStdString() + "\"";
                              const QMargins m = windowplace::frameOf(box);
                              EXPECT_TRUE(box.screen()->availableGeometry().contains(QRect(
                                  box.pos(), box.size() + QSize(m.left() + m.right(), m.top() + m.bottom()))))
                                  << asked;
                              expectTextsWhole(&box, asked);
                              expectTextsReadable(&box, asked);
                              if (QAbstractButton* no = box.button(QMessageBox::No)) no->click();
                          });
            settle();
            EXPECT_TRUE(!w || !w->isVisible()) << what << ": still open after its close";
        }
    }
    setTheme(false);
    setFont(start);
}

INSTANTIATE_TEST_SUITE_P(FromTheMainWindow, RichModelPagesReadWhole, ::testing::ValuesIn(kOpeners),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// The main window's panels with the same model, its tables made anew by an Apply at 40: the columns a
// longer label or another site needs follow without a change of font. Then at each size in both themes
// (the operator table's boxes, sharing its width equally, cut "-x+1/2" to 46 px of 61 at 18).
class RichMainWindowPagesReadWhole : public RichModelPagesReadWhole
{
};

TEST_P(RichMainWindowPagesReadWhole, RebuiltByAnApplyAt40ThenAtEachSizeInBothThemes)
{
    const int start = int(main().settings.fontsize);
    setFont(40);
    ASSERT_NO_FATAL_FAILURE(typeRichModel());
    // An operator table of eight rows made anew by the Apply, then each box showing its longest choice
    // (rows so chosen give one operation several moment matrices, a table Apply refuses: they are shown,
    // not applied).
    s->count("symopnum")->setValue(8);
    const QStringList said = s->apply();
    ASSERT_TRUE(said.isEmpty()) << said.join(QStringLiteral("\n")).toStdString();
    for (QComboBox* box : main().findChild<QTableWidget*>(QStringLiteral("symmetryTable"))->findChildren<QComboBox*>()) {
        int longest = 0;
        for (int i = 0; i < box->count(); ++i)
            if (box->itemText(i).size() > box->itemText(longest).size()) longest = i;
        box->setCurrentIndex(longest);
    }
    settle();
    expectPanelsWhole("main window rich at 40", 40);
    // The same panels in both themes at the sizes between.
    for (bool dark : {false, true}) {
        setTheme(dark);
        for (int size : {18, 24, 32, 40}) {
            setFont(size);
            settle();
            expectPanelsWhole(std::string("main window rich ") + (dark ? "dark" : "light") + " at " +
                                  std::to_string(size),
                              size);
        }
    }
    setTheme(false);
    setFont(start);
}

INSTANTIATE_TEST_SUITE_P(FromTheMainWindow, RichMainWindowPagesReadWhole, ::testing::Values("mainWindow"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// The main window's own panels, each brought to the front in turn, at the start font and at 40: every
// caption, button, box and header reads whole as a tool window's does (at 40 the symmetry table's phase
// box was at times left in a row of the start font's 31 pixels).
class MainWindowPagesReadWhole : public EveryPageReadsWhole
{
};

TEST_P(MainWindowPagesReadWhole, AtTheStartFontAndAt40)
{
    const int start = int(main().settings.fontsize);
    for (int size : {start, 40}) {
        setFont(size);
        expectPanelsWhole("main window at " + std::to_string(size), size);
    }
    setFont(start);
}

INSTANTIATE_TEST_SUITE_P(FromTheMainWindow, MainWindowPagesReadWhole, ::testing::Values("mainWindow"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// Where a memory limit leaves the GL driver no room, every window still opens; a view's place says why
// and no GL widget enters a window (one would have the window composed through GL, drawing it black).
class EveryWindowWithoutViews : public EveryWindowCloses
{
protected:
    void SetUp() override
    {
        glroom::setOffReason(QStringLiteral("The 3-D views are off: 300 MB."));
        EveryWindowCloses::SetUp();
    }
    void TearDown() override
    {
        EveryWindowCloses::TearDown();
        glroom::setOffReason(QString());
    }
};

TEST_P(EveryWindowWithoutViews, OpensWithANoteInEachViewsPlace)
{
    QPointer<QWidget> w = open();
    ASSERT_TRUE(w) << GetParam();
    settle();
    for (QWidget* x : QApplication::allWidgets())
        if (auto* gl = qobject_cast<QOpenGLWidget*>(x)) {
            EXPECT_EQ(gl->parentWidget(), nullptr) << GetParam();
            EXPECT_FALSE(gl->isVisible()) << GetParam();
            EXPECT_EQ(gl->context(), nullptr) << GetParam();
        }
    // The orientation matrix draws the crystal only once it has faces.
    const std::set<std::string> drawInThreeD = {"detach", "actionMulti_q_structure", "actionSpin_correlations",
                                                "actionMultipoles", "actionFit"};
    const QList<QLabel*> notes = w->findChildren<QLabel*>(QStringLiteral("viewOffNote"));
    EXPECT_EQ(!notes.isEmpty(), drawInThreeD.count(GetParam()) == 1) << GetParam();
    for (const QLabel* note : notes) EXPECT_EQ(note->text(), glroom::offReason());
}

INSTANTIATE_TEST_SUITE_P(FromTheMainWindow, EveryWindowWithoutViews, ::testing::ValuesIn(kOpeners),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

INSTANTIATE_TEST_SUITE_P(FromTheMainWindow, EveryWindowFits, ::testing::ValuesIn(kOpeners),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

INSTANTIATE_TEST_SUITE_P(FromTheMainWindow, EveryWindowCloses, ::testing::ValuesIn(kOpeners),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// Every entry's window open at once, with the windows they open of their own: the fit window's data
// reduction (its col loader) and the reduction's geometry, the sample summary's grid, the reflection
// list's result and a guide's editor. Then the case's command; run under the sanitizers, no window reads
// a host or a window that has gone, and every window the command should end is ended.
class EveryWindowAtOnce : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        s = std::make_unique<StructureWindow>();
        s->window().show();
        s->typeBccIron(QStringLiteral("MFE3"));
        s->typeK(0, 0, 1);
        ASSERT_TRUE(s->apply().isEmpty());
        // Two phases (multi-q, phase transitions), a stored powder pattern and fit (batch fit).
        QAction* duplicate = s->phaseMenuEntry(QStringLiteral("Duplicate current phase"));
        ASSERT_NE(duplicate, nullptr);
        boxesShownBy([&] { duplicate->trigger(); });
        s->typeK(0.5, 0, 0);
        ASSERT_TRUE(s->apply().isEmpty());
        ASSERT_NO_FATAL_FAILURE(storePatternAndFit(*s, dir));
        // The first phase shown: the scale window's edit is of it.
        main().setCurrentPhase(0);
        ASSERT_EQ(main().currentPhase(), 0);
        openEveryWindow();
    }
    void TearDown() override { leaveSession(s); }
    MainWindowUnderTest& main() { return s->window(); }

    QWidget* shownOf(const char* className) const
    {
        for (const QPointer<QWidget>& w : windows)
            if (w && w->isVisible() && w->inherits(className)) return w;
        return nullptr;
    }
    void click(QWidget* window, const char* button)
    {
        ASSERT_NE(window, nullptr) << button;
        auto* b = window->findChild<QAbstractButton*>(QLatin1String(button));
        ASSERT_NE(b, nullptr) << button;
        boxesShownBy([&] {
            b->click();
            settle();
        });
    }
    void noteNewWindows(const std::set<QWidget*>& before)
    {
        for (QWidget* w : windowsOnScreen())
            if (!before.count(w) && w != &main()) windows.emplace_back(w);
    }
    void openEveryWindow()
    {
        for (const char* name : kOpeners) {
            const std::set<QWidget*> before = windowsOnScreen();
            boxesShownBy([&] {
                if (auto* a = main().findChild<QAction*>(QLatin1String(name)))
                    a->trigger();
                else if (auto* b = main().findChild<QAbstractButton*>(QLatin1String(name)))
                    b->click();
                settle();
            });
            const std::size_t had = windows.size();
            noteNewWindows(before);
            EXPECT_EQ(windows.size(), had + 1) << name << " opened no window of its own";
        }
        const std::set<QWidget*> before = windowsOnScreen();
        FitWindowUnderTest* fit = main().fitWindowUnderTest();
        ASSERT_NE(fit, nullptr);
        const QString col = dir.filePath(QStringLiteral("fe.col"));
        {
            QFile f(col);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("1  1  1  0  100  5\n2 -1  1  0  104  5\n3  2  0  0   50  2\n"
                    "4  0  2  0   52  2\n5  1  0  0    3  1\n");
        }
        boxesShownBy([&] { fit->loadcol(col); });
        ASSERT_NE(fit->dataReductionWindow.data(), nullptr);
        fit->dataReductionWindow->show();
        click(fit->dataReductionWindow, "setGeom");
        click(shownOf("SampleInfo_window"), "grid");
        click(shownOf("Reflist"), "create");
        const WhenShown<QInputDialog> firstType([](QInputDialog& d) { d.accept(); });
        click(shownOf("GuidesToTheEye_window"), "newButton");
        const std::size_t had = windows.size();
        noteNewWindows(before);
        EXPECT_EQ(windows.size(), had + 5) << "the windows' own windows";
    }
    static void settle()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    // A change of the shown phase's cell through the Apply button, as a person makes it.
    void applyACell(double a)
    {
        s->typeCell(a, a, a, 90, 90, 90);
        const QStringList boxes = s->apply();
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('\n')).toStdString();
        EXPECT_DOUBLE_EQ(s->phase().a, a);
    }
    // Each window closed, and right after its close (before it is deleted) an edit as a window makes
    // it: the scale of the shown phase.
    void closeEach(const std::vector<QPointer<QWidget>>& order)
    {
        int step = 0;
        for (const QPointer<QWidget>& w : order) {
            if (!w || !w->isVisible()) continue;
            const double scale = 2 + step++;
            const std::vector<ShownBox> boxes = boxesShownBy(
                [&] {
                    w->close();
                    main().set_scale(scale, 0.1);
                },
                QMessageBox::No);
            // Only the closes' own questions (unsaved fit results, a simulator's changed model), answered No.
            for (const ShownBox& b : boxes)
                EXPECT_TRUE(b.title == QLatin1String("Save changes") || b.title == QLatin1String("Model changed"))
                    << b.title.toStdString() << ": " << b.text.toStdString();
            EXPECT_DOUBLE_EQ(main().project.phases().front()->scale.front(), scale);
        }
        settle();
        for (const QPointer<QWidget>& w : order)
            EXPECT_TRUE(!w || !w->isVisible()) << (w ? w->metaObject()->className() : "");
    }
    void expectEveryWindowEnded()
    {
        settle();
        for (const QPointer<QWidget>& w : windows)
            EXPECT_TRUE(!w || !w->isVisible()) << (w ? w->metaObject()->className() : "") << " stays open";
    }

    QTemporaryDir dir;
    std::unique_ptr<StructureWindow> s;
    std::vector<QPointer<QWidget>> windows; // in opening order
};

TEST_P(EveryWindowAtOnce, ThenTheCommand)
{
    const QString command = QLatin1String(GetParam());
    if (command == QLatin1String("FileOpen")) {
        const QString cif = dir.filePath(QStringLiteral("corundum.cif"));
        ASSERT_TRUE(QFile::copy(fixturePath(QStringLiteral("formats/data/corundum_hexagonal.cif")), cif));
        main().askFileName = [cif](const QString&, const QString&, const QString&, bool) { return cif; };
        boxesShownBy([&] { main().findChild<QAction*>(QStringLiteral("actionLoad"))->trigger(); },
                     QMessageBox::Discard);
        EXPECT_EQ(main().project.fileName(), cif);
        expectEveryWindowEnded();
    } else if (command == QLatin1String("FileReset")) {
        boxesShownBy([&] { main().findChild<QAction*>(QStringLiteral("actionReset"))->trigger(); },
                     QMessageBox::Discard);
        expectEveryWindowEnded();
    } else if (command == QLatin1String("ApplyThenQuit")) {
        // Every window still open follows the change; then the main window goes with all of them open.
        applyACell(2.9);
        settle();
        for (const QPointer<QWidget>& w : windows)
            EXPECT_TRUE(w) << "a window went by itself";
    } else if (command == QLatin1String("ClosedInOpeningOrder")) {
        closeEach(windows);
    } else if (command == QLatin1String("ClosedInReverseOrder")) {
        closeEach(std::vector<QPointer<QWidget>>(windows.rbegin(), windows.rend()));
    } else if (command == QLatin1String("OwnersFirst")) {
        // The windows that opened others close before those they opened, each with a change after it.
        std::vector<QPointer<QWidget>> owners, owned;
        for (const QPointer<QWidget>& w : windows)
            (w && w->parentWidget() != &main() ? owned : owners).push_back(w);
        std::stable_partition(owners.begin(), owners.end(), [](const QPointer<QWidget>& w) {
            return w && !w->findChildren<QWidget*>().isEmpty() &&
                   std::any_of(w->children().begin(), w->children().end(), [](QObject* c) {
                       auto* x = qobject_cast<QWidget*>(c);
                       return x && x->isWindow() && x->isVisible();
                   });
        });
        owners.insert(owners.end(), owned.begin(), owned.end());
        closeEach(owners);
    } else {
        FAIL() << "no command " << GetParam();
    }
}

const char* const kEndings[] = {"FileOpen",          "FileReset",           "ApplyThenQuit",
                                "ClosedInOpeningOrder", "ClosedInReverseOrder", "OwnersFirst"};

INSTANTIATE_TEST_SUITE_P(AllOpen, EveryWindowAtOnce, ::testing::ValuesIn(kEndings),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

} // namespace
