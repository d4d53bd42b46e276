// The three form-factor windows driven as a person would, on a document's host: opened as their menu
// actions open them (single ones raised), OK writing the edited models into the phase and Cancel not, the
// exports and the user-defined elements shared between the manager and the browser.
#include "app/formfactors/element_lists.h"
#include "app/formfactors/formfactor_list.h"
#include "app/formfactors/formfactor_windows.h"
#include "app/formfactors/manage_ff.h"
#include "app/formfactors/multipole_edits.h"
#include "app/formfactors/multipoles_window.h"
#include "app/tool_windows.h"
#include "formfactor_fixture.h"
#include "message_boxes.h"
#include "project_host.h"
#include "tests/app/document/project_test_access.h"
#include "view3d/glscene.h"
#include "view3d/glwidget.h"
#include "widget_test_support.h"
#include "widgets/customplotzoom.h"
#include "widgets/theme.h"
#include "widgets/theme_notifier.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QOpenGLContext>
#include <QPointer>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QSurfaceFormat>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

namespace {

// A document's host with the form-factor family's kinds, opened as the program's launcher opens them:
// one window of a kind at a time (a second request raises it), shown, raised and activated. A window is
// open until it tells the host it is gone.
class FormFactorHost : public ProjectHost
{
public:
    // The kinds go into `table`, a member declared below the Open members; the constructor's body
    // runs once all members exist, so filling it here is in time.
    FormFactorHost() { addFormFactorWindows(table); }
    // Returns void because ASSERT_NE leaves the function with a plain return. An unknown action
    // therefore ends this call with a failure, but the calling test goes on and must check the
    // window itself.
    void open(const QString& action)
    {
        const toolwindows::Kind* kind = table.find(action);
        ASSERT_NE(kind, nullptr) << action.toStdString();
        // A window still on record is raised and nothing else happens: no second `make`, and
        // `shown` is not run again.
        if (QWidget* w = latest(action)) {
            w->raise();
            return;
        }
        QWidget* w = kind->make(this, 0);
        // The window is recorded before it is shown, so code that runs during show() can already
        // find it through latest(). The QPointer does not own it.
        windows[action] = w;
        w->show();
        w->raise();
        w->activateWindow();
        // `shown` is optional for a kind; it runs last, on a window that has been shown, raised
        // and activated.
        if (kind->shown) kind->shown(w);
    }
    QWidget* latest(const QString& action) const
    {
        // Uses find() and not [], so asking for a kind adds no entry. A kind never opened and one
        // opened and closed both give null.
        const auto it = windows.find(action);
        return it == windows.end() ? nullptr : it->second.data();
    }
    // What makes a closed window count as gone for the tests: the entry is nulled when the window
    // reports itself, without waiting for the widget to be destroyed. The next open() then makes a
    // new one.
    void forgetToolWindow(QWidget* window) override
    {
        ProjectHost::forgetToolWindow(window);
        // The entry stays in the map with a null pointer; erasing inside this range-based loop
        // would invalidate its iterator.
        for (auto& w : windows)
            if (w.second == window) w.second = nullptr;
    }
    // The theme as the main window sets it: applied to the program and announced to the windows.
    void setStylesheet(const QString& colour, bool dark) override
    {
        // The base records the choice first, then the program's look is set, then the windows are
        // told. Windows that restyle on the announcement thus find the new theme in place.
        ProjectHost::setStylesheet(colour, dark);
        theme::apply(settings, colour, dark, int(settings.fontsize));
        ThemeNotifier::instance().announce(colour, dark);
    }

    // The open window of a kind under the name the tests know (null while none is open).
    template <class W> class Open
    {
    public:
        // Keeps the host and the action name, not the window. Each use looks the window up again,
        // so a test sees null right after a close without fetching anything anew.
        Open(const FormFactorHost& host, const char* action) : host(host), action(QLatin1String(action)) {}
        // The cast is unchecked: the action name given to the constructor must belong to a kind
        // whose `make` returns a W.
        W* get() const { return static_cast<W*>(host.latest(action)); }
        // The implicit conversion lets a test compare the member with nullptr or pass it where a
        // widget pointer is expected.
        operator W*() const { return get(); }
        W* operator->() const { return get(); }
        // Lets a failing EXPECT_EQ print the window's address.
        friend std::ostream& operator<<(std::ostream& os, const Open& w)
        {
            return os << static_cast<const void*>(w.get());
        }

    private:
        const FormFactorHost& host;
        QString action;
    };
    // These three are built before `windows`, which is declared further down. That works because
    // their constructor stores a reference to the host and looks nothing up.
    Open<Multipoles_window> multipolesWindow{*this, "actionMultipoles"};
    Open<Manage_ff> manageFf{*this, "actionManage_user_defined"};
    Open<Formfactor_list> formfactorList{*this, "actionView_list"};

    // References into the project's own contents, not copies: what a test changes here is what the
    // windows work on, and what OK writes shows up here. `project` belongs to the base class, so
    // it exists before these are bound.
    std::vector<std::unique_ptr<MagMode>>& phases = ProjectTestAccess::contents(project).phases;
    std::map<std::string, Element>& userDefinedElements =
        ProjectTestAccess::contents(project).userDefinedElements;

private:
    toolwindows::Factories table;
    // Keyed by action name. A QPointer turns null by itself if its widget is destroyed without
    // forgetToolWindow() having been called.
    std::map<QString, QPointer<QWidget>> windows;
};

// Gives each test a new host whose first phase has a 4 x 4 x 4 cubic cell and two magnetic sites:
// MFE3 at the origin (index 0) and MCO2 at the cell's centre (index 1). The tests rely on this
// order when they pick a site by its place in "magatom" or in `sites`.
class FormFactorWindows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Done before the host is made, so that settings left by an earlier test are gone when the
        // host and its windows come up.
        clearTestSettings();
        window = std::make_unique<FormFactorHost>();
        // Takes for granted that a new host already holds one phase; front() on an empty list
        // would be undefined.
        MagMode& p = *window->phases.front();
        fffixture::cubicCell(p, 4.0);
        fffixture::addMagneticSite(p, fffixture::ionAtom("MFE3", Eigen::Vector3d::Zero()));
        fffixture::addMagneticSite(p, fffixture::ionAtom("MCO2", Eigen::Vector3d(0.5, 0.5, 0.5)));
    }
    void trigger(const char* action) { window->open(QLatin1String(action)); }
    // Finds a widget by type and object name, at any depth. The result is null when either does
    // not match, and most callers use it at once, so renaming a widget in a window means renaming
    // it here too.
    template <class T> T* child(QWidget* w, const char* name)
    {
        return w->findChild<T*>(QLatin1String(name));
    }
    MagMode& phase() { return *window->phases.front(); }
    // Closed by its title bar as a person who keeps nothing of what the window still holds.
    static void closeDropping(QWidget* w) { boxesShownBy([w] { w->close(); }, QMessageBox::No); }
    // Gives the window now on record, which is the one already open if there is one. It is null if
    // opening failed, as a failed assertion in open() does not stop the caller.
    Multipoles_window* openModels()
    {
        trigger("actionMultipoles");
        return window->multipolesWindow;
    }
    // Owns the host. The tool windows are its child widgets, so those a test leaves open are
    // destroyed with it.
    std::unique_ptr<FormFactorHost> window;
};

// A PDF as a reader takes it: header, at least one page, end marker; rendered when poppler is installed.
void expectReadablePdf(const QString& name)
{
    QFile f(name);
    // A failed ASSERT leaves this helper only; the test that called it carries on.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF-"));
    // Writers differ in whether they put a space between the key and its value, so both spellings
    // count.
    EXPECT_TRUE(bytes.contains("/Type /Page") || bytes.contains("/Type/Page"));
    // Trimmed first because a line break may follow the end marker.
    EXPECT_TRUE(bytes.trimmed().endsWith("%%EOF"));
    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    // Without the tool the byte checks above are the whole test, and it still passes.
    if (pdftoppm.isEmpty()) return;
    QTemporaryDir out;
    QProcess render;
    // 30 dpi keeps the rendering quick, as the check is whether the pages can be drawn and not how
    // they look. The images go to the temporary folder and vanish with it.
    render.start(pdftoppm, {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("30"), name,
                            out.filePath(QStringLiteral("page"))});
    // Also false when the program could not be started, so the exit code below is read from a run
    // that ended.
    ASSERT_TRUE(render.waitForFinished(60000));
    EXPECT_EQ(render.exitCode(), 0) << render.readAllStandardError().toStdString();
}

} // namespace

TEST_F(FormFactorWindows, EachOpensFromItsMenuOnceAndIsForgottenOnClose)
{
    struct Case
    {
        const char* action;
        // A function and not a pointer, because the window has to be looked up again after each
        // step: after the first opening, the second request and the close.
        std::function<QWidget*()> open;
    };
    const Case cases[] = {
        {"actionMultipoles", [this] { return static_cast<QWidget*>(window->multipolesWindow); }},
        {"actionManage_user_defined", [this] { return static_cast<QWidget*>(window->manageFf); }},
        {"actionView_list", [this] { return static_cast<QWidget*>(window->formfactorList); }}};
    for (const Case& c : cases) {
        trigger(c.action);
        QWidget* first = c.open();
        ASSERT_NE(first, nullptr) << c.action;
        EXPECT_TRUE(first->isVisible());
        EXPECT_EQ(first->parentWidget(), window.get());
        trigger(c.action);
        EXPECT_EQ(c.open(), first) << c.action; // raised, not a second one
        first->close();
        EXPECT_EQ(c.open(), nullptr) << c.action;
    }
    // The closed window is off the host's record but still its child object, which is why
    // findChild can reach it and its title can be read here.
    EXPECT_EQ(window->findChild<Multipoles_window*>()->windowTitle(), QStringLiteral("Form factor models"));
}

TEST_F(FormFactorWindows, OkWritesTheEditedModelsAndCancelDoesNot)
{
    // Cancel: nothing reaches the phase.
    Multipoles_window* w = openModels();
    ASSERT_NE(w, nullptr);
    // The expansion is chosen before the coefficient is typed; site 1 is the one shown when the
    // window opens.
    child<QComboBox>(w, "expansionType")->setCurrentText(QStringLiteral("multipole expansion"));
    child<QDoubleSpinBox>(w, "C00")->setValue(0.5);
    child<QDialogButtonBox>(w, "buttonBox")->button(QDialogButtonBox::Cancel)->click();
    EXPECT_EQ(window->multipolesWindow, nullptr);
    // The phase still holds what the site started with: the spherical model and a zero monopole.
    EXPECT_EQ(phase().sites[0]->multipoles->expansionType, QStringLiteral("spherical j0"));
    EXPECT_EQ(phase().sites[0]->multipoles->monopoles[0], 0.0);

    // OK: both sites' copies go back, the edited one from the fields (rounded to three decimals).
    w = openModels();
    child<QComboBox>(w, "expansionType")->setCurrentText(QStringLiteral("multipole expansion"));
    // The box keeps three decimals, so 0.12345 becomes 0.123 as soon as it is set; that is the
    // value expected back in the field and in the phase.
    child<QDoubleSpinBox>(w, "C00")->setValue(0.12345);
    // Above the box's upper limit: 12 is cut to 10, which is why 10.0 is expected in the phase
    // below.
    child<QDoubleSpinBox>(w, "C20")->setValue(12);
    // Turning to the second site must keep the first one's edits in the window's own copy; turning
    // back further down shows whether it did.
    child<QComboBox>(w, "magatom")->setCurrentIndex(1);
    child<QComboBox>(w, "expansionType")->setCurrentText(QStringLiteral("sum of radial integrals"));
    child<QDoubleSpinBox>(w, "wJ2")->setValue(0.75);
    child<QComboBox>(w, "magatom")->setCurrentIndex(0);
    EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>(w, "C00")->value(), 0.123); // site 1's edits shown again
    boxesShownBy([&] { child<QDialogButtonBox>(w, "buttonBox")->button(QDialogButtonBox::Ok)->click(); }); // OK ends in an apply
    EXPECT_EQ(window->multipolesWindow, nullptr);
    const Multipoles& a = phase().sites[0]->multipoles;
    EXPECT_EQ(a.expansionType, QStringLiteral("multipole expansion"));
    EXPECT_DOUBLE_EQ(a.monopoles[0], 0.123);
    // C20 is found at index 2 of the quadrupoles, the middle of the five components from -2 to 2.
    EXPECT_DOUBLE_EQ(a.quadrupoles[2], 10.0);
    EXPECT_DOUBLE_EQ(a.Cs(2, 2), 10.0); // the combined table rebuilt
    const Multipoles& b = phase().sites[1]->multipoles;
    EXPECT_EQ(b.expansionType, QStringLiteral("sum of radial integrals"));
    EXPECT_DOUBLE_EQ(b.radialWeights[0], 0.75);
}

// A site's model changed elsewhere while the window is open, through the document's edit as the main
// window makes it: its radial weights summed with <j2> at `weight`.
static void changeModelElsewhere(FormFactorHost& host, int site, double weight = 0.4)
{
    ASSERT_TRUE(
        host.changeModel([site, weight](std::vector<MagMode*>& phases, std::vector<int>& changed, QString*) {
            // Two steps of indexing: `magneticSites` gives the row in `sites`, and that row holds
            // the atom.
            AtomInfo* a = phases[0]->sites[std::size_t(phases[0]->magneticSites[std::size_t(site)])];
            // The model is copied, changed and assigned back as a whole; reading goes through the
            // const reference.
            Multipoles m = a->multipoles;
            m.expansionType = QStringLiteral("sum of radial integrals");
            m.radialWeights[0] = weight;
            a->multipoles = m;
            // Reports the phase by its index: the first one, whose site was changed.
            changed.push_back(0);
            return true;
        }));
}

TEST_F(FormFactorWindows, OkKeepsAModelChangedElsewhereAndStoresTheOneEdited)
{
    Multipoles_window* w = openModels();
    ASSERT_NE(w, nullptr);
    // Has to come after the window was opened, so that the window's copy of the second site is out
    // of date when OK is pressed. The first site is the only one edited in the window.
    changeModelElsewhere(*window, 1);
    child<QComboBox>(w, "expansionType")->setCurrentText(QStringLiteral("multipole expansion"));
    child<QDoubleSpinBox>(w, "C00")->setValue(0.5);
    const std::vector<ShownBox> boxes =
        boxesShownBy([&] { child<QDialogButtonBox>(w, "buttonBox")->button(QDialogButtonBox::Ok)->click(); });
    // Other boxes may appear, since OK ends in an apply; what must not appear is the warning about
    // overwriting, as no site was changed on both sides.
    EXPECT_TRUE(
        std::none_of(boxes.begin(), boxes.end(), [](const ShownBox& b) { return b.title == "Warning"; }));
    EXPECT_EQ(window->multipolesWindow, nullptr);
    EXPECT_EQ(phase().sites[0]->multipoles->expansionType, QStringLiteral("multipole expansion"));
    EXPECT_DOUBLE_EQ(phase().sites[0]->multipoles->monopoles[0], 0.5);
    // Writing back all the window's copies would have reset this site to the spherical model it
    // had on opening.
    EXPECT_EQ(phase().sites[1]->multipoles->expansionType, QStringLiteral("sum of radial integrals"));
    EXPECT_DOUBLE_EQ(phase().sites[1]->multipoles->radialWeights[0], 0.4);
}

// A model edited in the window that was changed otherwise elsewhere is overwritten only when the person
// says so; No keeps the window open and the phase as it is.
TEST_F(FormFactorWindows, OkAsksBeforeOverwritingAModelChangedElsewhereToo)
{
    // Both answers run on the same phase, No first. The second round therefore starts from the
    // model that the first one left in place, a sum of radial integrals with weight 0.4.
    for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
        SCOPED_TRACE(answer == QMessageBox::Yes ? "Yes" : "No");
        Multipoles_window* w = openModels();
        ASSERT_NE(w, nullptr);
        const QString label = child<QComboBox>(w, "magatom")->itemText(0);
        // The second round needs another weight: the phase already holds 0.4 by then, so setting
        // 0.4 again would change nothing, there would be no clash and no warning.
        changeModelElsewhere(*window, 0, answer == QMessageBox::Yes ? 0.6 : 0.4);
        child<QComboBox>(w, "expansionType")->setCurrentText(QStringLiteral("multipole expansion"));
        child<QDoubleSpinBox>(w, "C00")->setValue(0.5);
        std::vector<ShownBox> boxes = boxesShownBy(
            [&] { child<QDialogButtonBox>(w, "buttonBox")->button(QDialogButtonBox::Ok)->click(); }, answer);
        // Drops the boxes of the apply that follows a successful OK, so that the count below
        // covers the question about overwriting alone.
        boxes.erase(std::remove_if(boxes.begin(), boxes.end(),
                                   [](const ShownBox& b) { return b.title != "Warning"; }),
                    boxes.end());
        ASSERT_EQ(boxes.size(), 1u);
        // The warning has to name the site by the label the person sees in the window's list.
        EXPECT_TRUE(boxes[0].text.contains(label)) << boxes[0].text.toStdString();
        const bool yes = answer == QMessageBox::Yes;
        EXPECT_EQ(window->multipolesWindow == nullptr, yes);
        // After No the phase keeps the model set elsewhere; after Yes the window's model has
        // replaced it.
        EXPECT_EQ(phase().sites[0]->multipoles->expansionType,
                  yes ? QStringLiteral("multipole expansion") : QStringLiteral("sum of radial integrals"));
        // The edits kept by No are asked about on the close: dropped.
        if (!yes) boxesShownBy([&] { w->close(); }, QMessageBox::No);
    }
}

TEST_F(FormFactorWindows, OkRefusesWhenTheSitesChangedMeanwhile)
{
    Multipoles_window* w = openModels();
    child<QComboBox>(w, "expansionType")->setCurrentText(QStringLiteral("multipole expansion"));
    // Adds a third magnetic site behind the window's back. The window was opened on two, so its
    // list no longer matches the phase and OK must write nothing at all, not even the first site's
    // edit.
    fffixture::addMagneticSite(phase(), fffixture::ionAtom("MNI2", Eigen::Vector3d(0.5, 0, 0)));
    const std::vector<ShownBox> boxes =
        boxesShownBy([&] { child<QDialogButtonBox>(w, "buttonBox")->button(QDialogButtonBox::Ok)->click(); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("not written")));
    EXPECT_EQ(window->multipolesWindow, w); // still open with its edits
    EXPECT_EQ(phase().sites[0]->multipoles->expansionType, QStringLiteral("spherical j0"));
}

TEST_F(FormFactorWindows, ModelCurvesAndTheirAsciiTable)
{
    Multipoles_window* w = openModels();
    child<QComboBox>(w, "expansionType")->setCurrentText(QStringLiteral("multipole expansion"));
    // With a monopole of 1 the model's curve starts at 1 for sin(theta)/lambda = 0, which the
    // first point of |MP| is checked against below.
    child<QDoubleSpinBox>(w, "C00")->setValue(1.0);
    child<QDoubleSpinBox>(w, "SZ0")->setValue(3.5);
    auto* plot = child<CustomPlotZoom>(w, "ffplot");
    ASSERT_EQ(plot->graphCount(), 3);
    EXPECT_EQ(plot->graph(0)->name(), QStringLiteral("MFE3 j0"));
    EXPECT_EQ(plot->graph(1)->name(), QStringLiteral("|MP|"));
    // 101 points cover 0 to 1 in steps of 0.01, both ends included.
    ASSERT_EQ(plot->graph(1)->dataCount(), 101);
    EXPECT_NEAR(plot->graph(1)->data()->at(0)->value, 1.0, 1e-12);
    // The plot type decides what the third graph shows; the first two keep their roles.
    child<QComboBox>(w, "plotType")->setCurrentIndex(3);
    EXPECT_EQ(plot->graph(2)->name(), QStringLiteral("Im(MP)"));
    EXPECT_EQ(plot->graph(2)->pen().style(), Qt::DashLine);

    QTemporaryDir dir;
    // Letters outside ASCII in the name show that the path reaches the file system unharmed.
    const QString name = dir.filePath(QStringLiteral("Formfaktoren_Größe_é.dat"));
    QString why;
    ASSERT_TRUE(w->saveAscii(name, &why)) << why.toStdString();
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Two header lines and one row for each of the 101 points.
    ASSERT_EQ(lines.size(), 103);
    EXPECT_EQ(lines[0], QStringLiteral("// Quorvex magnetic form factors"));
    // The first heading is 17 characters wide and sets the width of the first column; the four
    // others are set flush right in 15 characters each.
    EXPECT_EQ(lines[1], QStringLiteral("sin(theta)/lambda") + QStringLiteral("MFE3").rightJustified(15) +
                            QStringLiteral("Re(MP)").rightJustified(15) +
                            QStringLiteral("Im(MP)").rightJustified(15) +
                            QStringLiteral("|MP|").rightJustified(15));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("          0.00000")));
    // 17 + 4 * 15 = 77 characters, so the rows line up with the headings.
    EXPECT_EQ(lines[2].size(), 17 + 4 * 15);
    EXPECT_TRUE(lines[102].startsWith(QStringLiteral("          1.00000")));

    // A zero direction is refused with a reason, and so is a file that cannot be written.
    child<QSpinBox>(w, "magffH")->setValue(0);
    EXPECT_FALSE(w->saveAscii(dir.filePath(QStringLiteral("zero.dat")), &why));
    EXPECT_TRUE(why.contains(QStringLiteral("0 0 0")));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("zero.dat"))));
    // Back to a direction that can be used, so that the next refusal can come from the missing
    // folder alone.
    child<QSpinBox>(w, "magffH")->setValue(1);
    EXPECT_FALSE(w->saveAscii(dir.filePath(QStringLiteral("no/such/folder.dat")), &why));

    const QString pdf = dir.filePath(QStringLiteral("Formfaktor_ü.pdf"));
    ASSERT_TRUE(w->savePdf(pdf, &why)) << why.toStdString();
    expectReadablePdf(pdf);
    closeDropping(w);
}

TEST_F(FormFactorWindows, SphericalModelLeavesOnlyTheJ0Curve)
{
    Multipoles_window* w = openModels();
    // Goes to another model and back, so that the pages and curves of the expansion have to be
    // taken away again and are not just absent from the start.
    child<QComboBox>(w, "expansionType")->setCurrentText(QStringLiteral("multipole expansion"));
    child<QComboBox>(w, "expansionType")->setCurrentIndex(0);
    auto* tabs = child<QTabWidget>(w, "tabWidget");
    for (int i = 0; i < tabs->count(); ++i)
        EXPECT_FALSE(tabs->isTabEnabled(i)) << i;
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_FALSE(child<QSpinBox>(w, "magffH")->isEnabled());
    auto* plot = child<CustomPlotZoom>(w, "ffplot");
    // The graph object stays in the plot without data; the legend is what must not list it.
    EXPECT_EQ(plot->graph(1)->dataCount(), 0);
    EXPECT_EQ(plot->legend->itemCount(), 1);
    // The range holds 0 and 1 and the whole curve (<j0> of Fe3+ dips below 0), with 0.05 to spare.
    double low = 0;
    for (auto it = plot->graph(0)->data()->constBegin(); it != plot->graph(0)->data()->constEnd(); ++it)
        low = std::min(low, it->value);
    EXPECT_LT(low, 0.0);
    // Since `low` starts at 0, it is the lower of 0 and the curve's minimum. A minimum of -0.02,
    // say, would put the axis's lower end at -0.07.
    EXPECT_NEAR(plot->yAxis->range().lower, low - 0.05, 1e-12);
    // The upper end comes from the value 1 plus the margin of 0.05.
    EXPECT_NEAR(plot->yAxis->range().upper, 1.05, 1e-12);
    closeDropping(w);
}

TEST_F(FormFactorWindows, EachExpansionEnablesItsPagesAndShowsItsFirstWhateverPageWasShown)
{
    Multipoles_window* w = openModels();
    auto* type = child<QComboBox>(w, "expansionType");
    auto* tabs = child<QTabWidget>(w, "tabWidget");
    ASSERT_EQ(tabs->count(), 8);
    type->setCurrentIndex(0); // the table starts elsewhere, so each choice is a change
    struct Case
    {
        // Index in the "expansionType" list: 0 spherical, 1 radial integrals, 2 multipoles, 3
        // orbitals.
        int type;
        std::vector<int> pages; // enabled
        int shown;
        int clicked; // the page a person turns to afterwards, -1 for none
    };
    // Axes, monopole ... hexadecapoles, orbital, radial integrals.
    const Case cases[] = {{2, {0, 1, 2, 3, 4, 5}, 1, 4}, {3, {0, 6}, 6, 0}, {1, {7}, 7, -1}, {0, {}, 0, -1},
                          {2, {0, 1, 2, 3, 4, 5}, 1, 5}, {1, {7}, 7, -1}, {3, {0, 6}, 6, -1}, {0, {}, 0, -1}};
    // Each expansion comes up twice, after different neighbours and with different pages left
    // open, so a page that stays in front by accident shows up as a failure. In the first case a
    // person turns to page 4, and the orbital expansion must still come up on page 6.
    for (const Case& c : cases) {
        type->setCurrentIndex(c.type);
        for (int i = 0; i < tabs->count(); ++i)
            EXPECT_EQ(tabs->isTabEnabled(i), std::count(c.pages.begin(), c.pages.end(), i) == 1)
                << "type " << c.type << ", page " << i;
        EXPECT_EQ(tabs->currentIndex(), c.shown) << "type " << c.type;
        if (c.clicked >= 0) {
            tabs->setCurrentIndex(c.clicked);
            ASSERT_EQ(tabs->currentIndex(), c.clicked);
        }
    }
    closeDropping(w);
}

TEST_F(FormFactorWindows, EachShellShowsItsOrbitalRowsWithTheLastPhaseAsTheZeroReference)
{
    Multipoles_window* w = openModels();
    child<QComboBox>(w, "expansionType")->setCurrentText(QStringLiteral("orbital expansion"));
    // Ordered from the top row down: a shell with n rows uses the first n names, so 2p shows G, F
    // and E and hides the other four.
    const char* amplitudes[7] = {"orbG", "orbF", "orbE", "orbD", "orbC", "orbB", "orbA"};
    const char* phases[7] = {"orbPhG", "orbPhF", "orbPhE", "orbPhD", "orbPhC", "orbPhB", "orbPhA"};
    struct Shell
    {
        const char* name;
        // `reference` is the row whose phase is fixed at zero. For "sp" it is row 2, the last of
        // the three p rows, and not the s row below it, whose phase stays free.
        int rows, reference;
        const char *firstCaption, *lastCaption; // of rows g and rows - 1
    };
    const Shell shells[] = {{"4f", 7, 6, "C<sub>3</sub><sup>-3</sup>", "C<sub>3</sub><sup>3</sup>"},
                            {"3d", 5, 4, "C<sub>2</sub><sup>-2</sup>", "C<sub>2</sub><sup>2</sup>"},
                            {"sp", 4, 2, "C<sub>1</sub><sup>-1</sup>", "C<sub>0</sub><sup>0</sup>"}, // then s
                            {"2p", 3, 2, "C<sub>1</sub><sup>-1</sup>", "C<sub>1</sub><sup>1</sup>"}};
    const char* captions[7] = {"orbGlabel", "orbFlabel", "orbElabel", "orbDlabel",
                               "orbClabel", "orbBlabel", "orbAlabel"};
    for (const Shell& shell : shells) {
        SCOPED_TRACE(shell.name);
        // All phases get 20 before the shell is chosen, so a zero found afterwards in the
        // reference row was put there by the window.
        for (const char* name : phases)
            child<QDoubleSpinBox>(w, name)->setValue(20);
        child<QComboBox>(w, "orbitalType")->setCurrentText(QLatin1String(shell.name));
        for (int i = 0; i < 7; ++i) {
            SCOPED_TRACE(i);
            // isHidden() tells whether the row itself was hidden; isVisible() would also depend on
            // the page and the window around it.
            EXPECT_EQ(child<QDoubleSpinBox>(w, amplitudes[i])->isHidden(), i >= shell.rows);
            auto* phase = child<QDoubleSpinBox>(w, phases[i]);
            EXPECT_EQ(phase->isHidden(), i >= shell.rows);
            // Hidden rows are checked for being hidden and no further: their values and enabled
            // state are left open.
            if (i >= shell.rows) continue;
            EXPECT_EQ(phase->isEnabled(), i != shell.reference);
            EXPECT_EQ(phase->value(), i == shell.reference ? 0.0 : 20.0);
        }
        EXPECT_EQ(child<QLabel>(w, "orbGlabel")->text(), QLatin1String(shell.firstCaption));
        EXPECT_EQ(child<QLabel>(w, captions[shell.rows - 1])->text(), QLatin1String(shell.lastCaption));
        const bool sp = QLatin1String(shell.name) == QLatin1String("sp");
        // The second Slater exponent has a field for "sp" only, and the label of the first one
        // then names the p part.
        EXPECT_EQ(child<QDoubleSpinBox>(w, "orbSZsp")->isHidden(), !sp);
        EXPECT_EQ(child<QLabel>(w, "orbSlaterZ")->text(),
                  sp ? QStringLiteral("Z<sub>p</sub>:") : QStringLiteral("Z:"));
    }
    closeDropping(w);
}

TEST_F(FormFactorWindows, PickingRulesDocumentIsBuiltIn)
{
    // The path beginning with ":/" is a Qt resource, so the document is read from the program
    // itself and needs no installed file.
    QFile doc(QStringLiteral(":/Quorvex_picking_rules.pdf"));
    ASSERT_TRUE(doc.exists());
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("rules.pdf"));
    // Copied out to a real file because the check hands the name to an outside program, which
    // cannot open Qt resource paths.
    ASSERT_TRUE(doc.copy(copy));
    expectReadablePdf(copy);
}

TEST_F(FormFactorWindows, SavedUserElementIsListedByTheBrowser)
{
    trigger("actionManage_user_defined");
    Manage_ff* m = window->manageFf;
    ASSERT_NE(m, nullptr);
    // The key is stored as MYMN: blanks are removed, at the front as well as inside, and letters
    // are made capitals.
    child<QLineEdit>(m, "newsymbol")->setText(QStringLiteral(" my mn"));
    // The element is also matched whatever its case: "mn" finds the table's MN, whose dispersion
    // values the new key takes over as no combination was typed.
    child<QLineEdit>(m, "addSymbol")->setText(QStringLiteral("mn"));
    child<QDoubleSpinBox>(m, "add_scl")->setValue(-0.37);
    child<QDoubleSpinBox>(m, "add_absCs")->setValue(259000); // above the former 100000 cap
    child<QDoubleSpinBox>(m, "A")->setValue(0.5);
    child<QDoubleSpinBox>(m, "a")->setValue(15);
    child<QDoubleSpinBox>(m, "D")->setValue(0.5);
    std::vector<ShownBox> boxes = boxesShownBy([&] { child<QPushButton>(m, "save")->click(); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("New symbol saved!"));
    ASSERT_TRUE(window->userDefinedElements.count("MYMN"));
    const Element& e = window->userDefinedElements["MYMN"];
    EXPECT_DOUBLE_EQ(e.absorptionCrossSection, 259000);
    EXPECT_EQ(e.anomalousDispersion, ElementTables::_table.at("MN").anomalousDispersion);
    EXPECT_EQ(child<QComboBox>(m, "comboBox")->currentText(), QStringLiteral("MYMN"));
    // Pressing save again with the same name must not replace the entry; the message is what tells
    // the two outcomes apart.
    boxes = boxesShownBy([&] { child<QPushButton>(m, "save")->click(); });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("Symbol already exists!"));

    trigger("actionView_list");
    Formfactor_list* list = window->formfactorList;
    ASSERT_NE(list, nullptr);
    auto* chooser = child<QComboBox>(list, "comboBox");
    // The browser is opened after the save and has the user's key at the end of its list.
    EXPECT_EQ(chooser->itemText(chooser->count() - 1), QStringLiteral("MYMN"));
    chooser->setCurrentText(QStringLiteral("MYMN"));
    EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>(list, "scl")->value(), -0.37);
    list->close();
    closeDropping(m);
}

TEST_F(FormFactorWindows, AcceptedCombinationKeepsItsOwnDispersionWhateverItsSum)
{
    trigger("actionManage_user_defined");
    Manage_ff* m = window->manageFf;
    // Extrapolated weights make the f' sum negative; the combination is accepted all the same.
    child<QLineEdit>(m, "lincombi")->setText(QStringLiteral("3*MCo2+-2*MFe2"));
    // Accepted because the weights add up to one: 3 - 2 = 1. The sum of 0.3 and 0.6 further down
    // is 0.9 and is refused.
    ASSERT_TRUE(m->combinationAccepted);
    // Confirms that the chosen weights do give the negative sum this test is about; otherwise the
    // checks below would prove nothing.
    ASSERT_LT(m->mixDispersion.head<5>().sum(), 0.0);
    EXPECT_EQ(child<QLineEdit>(m, "lincombi")->styleSheet(), theme::markStyle(theme::Mark::Good, false));
    child<QLineEdit>(m, "newsymbol")->setText(QStringLiteral("MIX1"));
    child<QLineEdit>(m, "addSymbol")->setText(QStringLiteral("co"));
    boxesShownBy([&] { child<QPushButton>(m, "save")->click(); });
    ASSERT_TRUE(window->userDefinedElements.count("MIX1"));
    // The typed element is "co", yet the stored values are those of the mixture: an accepted
    // combination goes before the element's own.
    EXPECT_EQ(window->userDefinedElements["MIX1"].anomalousDispersion, m->mixDispersion);
    // A refused text clears it: the element's own values are used.
    child<QLineEdit>(m, "lincombi")->setText(QStringLiteral("0.3*MCo2+0.6*MFe2"));
    EXPECT_FALSE(m->combinationAccepted);
    EXPECT_EQ(child<QLineEdit>(m, "lincombi")->styleSheet(), theme::markStyle(theme::Mark::Bad, false));
    // In the dark mode the marks take colours that read on the dark field, also for a later text.
    window->setStylesheet(QStringLiteral("Blue"), true);
    // The text was not touched, so the mark must have been coloured anew by the theme's
    // announcement alone.
    EXPECT_EQ(child<QLineEdit>(m, "lincombi")->styleSheet(), theme::markStyle(theme::Mark::Bad, true));
    child<QLineEdit>(m, "lincombi")->setText(QStringLiteral("0.5*MCo2+0.5*MFe2"));
    EXPECT_EQ(child<QLineEdit>(m, "lincombi")->styleSheet(), theme::markStyle(theme::Mark::Good, true));
    EXPECT_GE(theme::contrastRatio(theme::markColour(theme::Mark::Good, true), window->settings.darkBase),
              theme::minimumContrast);
    // The theme is applied to the whole program and would outlast this window, so the light one is
    // put back for the tests that follow.
    window->setStylesheet(QStringLiteral("Blue"), false);
    closeDropping(m);
}

TEST_F(FormFactorWindows, BrowserShowsLargeCrossSectionsKeepsColoursAndExports)
{
    trigger("actionView_list");
    Formfactor_list* list = window->formfactorList;
    auto* chooser = child<QComboBox>(list, "comboBox");
    // The browser opens on the shown phase's first magnetic ion (it opened on AC, a key without data).
    EXPECT_EQ(chooser->currentText(), QStringLiteral("MFE3"));
    EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>(list, "atomNum")->value(), 26);
    // With one key shown and nothing kept yet there is nothing to export, so the button is off.
    EXPECT_FALSE(child<QPushButton>(list, "exportButton")->isEnabled());
    chooser->setCurrentText(QStringLiteral("157GD"));
    EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>(list, "absCs")->value(), 259000);
    chooser->setCurrentText(QStringLiteral("MFE3"));
    EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>(list, "A")->value(), 0.3972);
    auto* plot = child<CustomPlotZoom>(list, "ffplot");
    // Each key brings a pair of graphs, the X-ray curve and the magnetic one behind it.
    ASSERT_EQ(plot->graphCount(), 2);
    EXPECT_EQ(plot->graph(1)->name(), QStringLiteral("MFE3 magff j0"));
    // Eleven kept pairs: the colours wrap after the eighth.
    const QStringList keys = {"MFE2", "MCO2", "MNI2", "MMN2", "MCU2", "MCR3", "MV3", "MTI3", "MND3", "MGD3"};
    for (const QString& k : keys) {
        // Keep first, then choose: the key on show is fixed and the next one is drawn beside it.
        // MFE3 and the ten keys of the list give eleven names.
        child<QPushButton>(list, "keep")->click();
        chooser->setCurrentText(k);
    }
    EXPECT_EQ(list->curveNames.size(), 11);
    EXPECT_EQ(list->colorIndex, 10);
    // The eight colours are counted from 0, so 10 modulo 8 is 2, the third one.
    EXPECT_EQ(plot->graph(plot->graphCount() - 1)->pen().color(), QColor(0, 255, 0)); // index 10 -> 2
    QTemporaryDir dir;
    // Removes the kept curves, so that the file written below has the two columns of FE and no
    // others.
    child<QPushButton>(list, "clear")->click();
    chooser->setCurrentText(QStringLiteral("FE"));
    const QString name = dir.filePath(QStringLiteral("Elemente_Fe_ä.dat"));
    QString why;
    ASSERT_TRUE(list->exportAscii(name, &why)) << why.toStdString();
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 103);
    EXPECT_EQ(lines[0], QStringLiteral("// Quorvex (magnetic) form factors"));
    EXPECT_EQ(lines[1], QStringLiteral("sin(theta)/lambda") + QStringLiteral("FE xrayff").rightJustified(15) +
                            QStringLiteral("FE magff").rightJustified(15));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("        0.00000")));
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral("        0.00000"))); // FE has no magnetic form factor
    const QString pdf = dir.filePath(QStringLiteral("Elemente_ö.pdf"));
    ASSERT_TRUE(list->exportPdf(pdf, &why)) << why.toStdString();
    expectReadablePdf(pdf);
    EXPECT_FALSE(list->exportAscii(dir.filePath(QStringLiteral("none/x.dat")), &why));
    list->close();
}

TEST_F(FormFactorWindows, BrowserWithoutMagneticIonsOpensOnTheFirstKeyWithData)
{
    MagMode& p = phase();
    // The atoms stay in `sites`; without entries in this list the phase has no magnetic ion to
    // open on.
    p.magneticSites.clear();
    trigger("actionView_list");
    Formfactor_list* list = window->formfactorList;
    auto* chooser = child<QComboBox>(list, "comboBox");
    // AC and AC3 come first in element-name order and hold nothing; silver is the first with data.
    EXPECT_EQ(chooser->itemText(0), QStringLiteral("AC"));
    EXPECT_EQ(chooser->currentText(), QStringLiteral("AG"));
    EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>(list, "atomNum")->value(), 47);
    EXPECT_NE(child<QDoubleSpinBox>(list, "scl")->value(), 0.0);
    // One name and no more: the keys passed over on the way to AG leave no curve behind.
    EXPECT_EQ(list->curveNames, QStringList{QStringLiteral("AG")});
    list->close();
}

TEST(ElementLists, StartKeyPrefersTheIonsThenData)
{
    const QStringList listed = {"AC", "AC3", "AG", "MFE3", "MCO2"};
    const auto data = [](const QString& k) { return k != QLatin1String("AC") && k != QLatin1String("AC3"); };
    // The order of the ions decides, not that of the list: MCO2 wins although MFE3 stands before
    // it in `listed`.
    EXPECT_EQ(elementlists::startKey(listed, {"MCO2", "MFE3"}, data), "MCO2");
    EXPECT_EQ(elementlists::startKey(listed, {"MXX9", "MFE3"}, data), "MFE3"); // an unlisted ion is passed by
    EXPECT_EQ(elementlists::startKey(listed, {}, data), "AG");
    // If no key has data, the first one listed is taken all the same.
    EXPECT_EQ(elementlists::startKey(listed, {}, [](const QString&) { return false; }), "AC");
    // With nothing listed there is no key to start on, whatever the ions are, and the result is an
    // empty string.
    EXPECT_EQ(elementlists::startKey({}, {"MFE3"}, data), QString());
}

TEST_F(FormFactorWindows, DensityHasOneSurfacePerNonZeroCoefficientAndOneWeightedSum)
{
    Multipoles_window* w = openModels();
    child<QComboBox>(w, "expansionType")->setCurrentText(QStringLiteral("multipole expansion"));
    // Unticks the other orders so that only the dipole surfaces can add vertices; "showdi" stays
    // ticked.
    for (const char* box : {"showmono", "showquadru", "showoctu", "showhexadeca"})
        child<QCheckBox>(w, box)->setChecked(false);
    // A reference, so each later read of the vertex count sees the scene as it is after the last
    // change.
    const GLScene& scene = w->glWidget->scene;
    // The vertices that are there before any coefficient is set; the counts below are taken
    // relative to them.
    const int frame = scene.meshVertexCount;
    child<QDoubleSpinBox>(w, "C10")->setValue(0.5);
    // The size of one surface, used as the unit for the rest of the test. It does not depend on
    // the coefficient, so two surfaces have exactly twice as many vertices.
    const int one = scene.meshVertexCount - frame;
    ASSERT_GT(one, 0);
    child<QDoubleSpinBox>(w, "C11")->setValue(-0.5);
    EXPECT_EQ(scene.meshVertexCount - frame, 2 * one); // (1, 0) and (1, 1); C1-1 = 0 draws nothing
    // click() behaves like a person's click and sends clicked(), which setChecked() would not.
    child<QCheckBox>(w, "wsum")->click();              // the sum alone, the order boxes unticked
    EXPECT_FALSE(child<QCheckBox>(w, "showdi")->isChecked());
    EXPECT_EQ(scene.meshVertexCount - frame, one);
    // All coefficients zero: no sum to draw (no division by a zero norm).
    child<QDoubleSpinBox>(w, "C10")->setValue(0);
    child<QDoubleSpinBox>(w, "C11")->setValue(0);
    EXPECT_EQ(scene.meshVertexCount, frame);
    closeDropping(w);
}

TEST_F(FormFactorWindows, PictureExportTilesTheViewAndStopsAtCancel)
{
    QOpenGLContext probe;
    // Skipped and not failed where no context can be made, since the picture cannot be drawn
    // there.
    if (!probe.create()) GTEST_SKIP() << "no OpenGL context on this platform";
    Multipoles_window* w = openModels();
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setOption(QSurfaceFormat::DeprecatedFunctions);
    w->glWidget->setFormat(format);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    child<QComboBox>(w, "expansionType")->setCurrentText(QStringLiteral("multipole expansion"));
    child<QDoubleSpinBox>(w, "C00")->setValue(1);
    child<QDoubleSpinBox>(w, "SZ0")->setValue(3);
    const QImage frame = w->glWidget->grabFramebuffer();
    // A context can exist and the view still deliver no frame, so this is a second way to skip.
    if (frame.isNull()) GTEST_SKIP() << "the view renders no frame here";
    // Saved because the tiles are drawn by moving the view's box; after the export it must be the
    // same again.
    const GLWidget::Box before = w->glWidget->getbox();
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("Dichte_ß.png"));
    QString why;
    ASSERT_TRUE(w->exportPicture(name, 2, &why)) << why.toStdString();
    const QImage picture(name);
    // The factor 2 applies to width and height, so the picture has four times the pixels of the
    // frame.
    EXPECT_EQ(picture.size(), 2 * frame.size());
    EXPECT_EQ(w->glWidget->getbox(), before); // the view box is back
    // Cancel during the tiles: nothing is saved.
    const QString cancelled = dir.filePath(QStringLiteral("cancelled.png"));
    {
        // Presses Cancel as soon as the progress dialog appears. It is confined to this block so
        // that it acts on this export alone.
        const WhenShown<QProgressDialog> cancel([](QProgressDialog& p) { p.cancel(); });
        EXPECT_FALSE(w->exportPicture(cancelled, 3, &why));
        EXPECT_EQ(cancel.shown, 1);
    }
    EXPECT_TRUE(why.contains(QStringLiteral("cancelled")));
    EXPECT_FALSE(QFile::exists(cancelled));
    closeDropping(w);
}

TEST_F(FormFactorWindows, ThemeChangesReachEveryOpenWindow)
{
    trigger("actionMultipoles");
    trigger("actionManage_user_defined");
    trigger("actionView_list");
    // Four plots in three windows, because the manager has one for adding and one for deleting.
    const std::vector<CustomPlotZoom*> plots = {child<CustomPlotZoom>(window->multipolesWindow, "ffplot"),
                                                child<CustomPlotZoom>(window->manageFf, "addplot"),
                                                child<CustomPlotZoom>(window->manageFf, "deleteplot"),
                                                child<CustomPlotZoom>(window->formfactorList, "ffplot")};
    // Dark first, then light: the second round checks the way back and leaves the program in the
    // light theme.
    for (bool dark : {true, false}) {
        window->setStylesheet(QStringLiteral("Blue"), dark);
        for (CustomPlotZoom* p : plots) {
            EXPECT_EQ(p->xAxis->basePen().color(), dark ? QColor(Qt::white) : QColor(Qt::black));
            EXPECT_EQ(p->legend->brush().color(), dark ? QColor(Qt::black) : QColor(Qt::white));
        }
        EXPECT_EQ(window->multipolesWindow->glWidget->clearColor,
                  dark ? window->settings.darkFrame : window->settings.lightFrame);
    }
}

// OK's choice of sites: a model left as shown is not written, an edited one is, and one changed otherwise
// elsewhere too is named by its label.
TEST(MultipoleEdits, WritesOnlyTheEditedSitesAndNamesThoseChangedElsewhereToo)
{
    // An atom fresh from the table, with the model untouched, serves as the common starting point.
    const Multipoles base = fffixture::ionAtom("MFE3", Eigen::Vector3d::Zero()).multipoles;
    Multipoles typed = base, elsewhere = base;
    typed.monopoles[0] = 0.5;
    elsewhere.radialWeights[0] = 0.4;
    const QStringList labels{"Fe1", "Co1", "Ni1"};
    // Site 1 edited only here, site 2 elsewhere only, site 3 on both sides differently.
    const mpedits::Writes w = mpedits::writes({base, base, base}, {base, base, base}, {typed, base, typed},
                                              {base, elsewhere, elsewhere}, labels);
    // Counted from 0. The clashing site 2 is among those to write as well; it is named separately,
    // so that the caller can ask first.
    EXPECT_EQ(w.sites, (std::vector<int>{0, 2}));
    EXPECT_EQ(w.clashes, QStringList{"Ni1"});
    // The same change on both sides is no clash; the combined table built from a model is not an edit.
    Multipoles built = typed;
    // Fills the combined table from the same coefficients. The comparison has to ignore that
    // table, or a model would count as changed as soon as it was built.
    built.buildCs();
    EXPECT_TRUE(mpedits::sameModel(built, typed));
    EXPECT_TRUE(mpedits::writes({base}, {base}, {typed}, {built}, labels).clashes.isEmpty());
}
