/*
 * Opens and closes the fit and batch windows over a host's Project, with no main window around
 * them. The constructor fills the table that openTool looks actions up in, and two nested classes
 * answer the windows from the host's project and settings and hand their results back to that
 * project. Model changes asked for by the fit window return through FitTestHost::changeModel,
 * which turns them away while a run holds the phases. The two window pointers are shared state:
 * openTool sets them, and the close and forget calls clear them.
 */
#include "fit_test_host.h"
#include "fit_fixture.h"

#include "fit/batch/batch_host.h"
#include "fit/datasets/rawdata.h"
#include "fit/fit_document_host.h"
#include "fit/fit_host.h"
#include "model/magmode.h"
#include "model/powderpattern.h"
#include "widgets/messages.h"
#include "widgets/settings_store.h"
#include "widgets/theme.h"
#include "widgets/theme_notifier.h"

#include <QSettings>
#include <algorithm>

// The fit window's side of this host, as the main window's (app/main_window/mainwindow_fit.cpp).
class FitTestHost::TestFitHost : public FitHost
{
public:
    explicit TestFitHost(FitTestHost& h) : h(h) {}

    const App_settings& preferences() const override { return h.settings; }
    PhaseView phases() override { return h.project.phases(); }
    int currentPhase() const override { return h.shown; }
    ModelNotifier* modelNotifier() override { return &h.modelNotifier(); }
    std::vector<const PowderPattern*> patterns() override
    {
        // The iterator pair builds a new vector of pointers with const added; the patterns
        // themselves are not copied.
        return {h.project.powderPatterns().begin(), h.project.powderPatterns().end()};
    }
    QString openDirectory() const override { return h.directory; }

    MainValues dataSetDefaults() const override
    {
        return fitdocument::dataSetDefaults(h.project, h.settings);
    }

    fitsession::StoredSetup storedSetup() const override { return fitdocument::storedSetup(h.project); }

    bool changeModel(const std::function<bool(std::vector<MagMode*>& phases, QString* why)>& edit,
                     QString* why) override
    {
        // An accept may touch every phase: each is regenerated.
        return h.changeModel(fitdocument::everyPhase(edit), why);
    }

    void takeFitSetup(fitsession::HandBack back) override
    {
        fitdocument::takeFitSetup(h.project, std::move(back));
    }

    void takeFitResults(const ErrorPos& results, const std::vector<fitparams::PhaseBlock>& layout) override
    {
        fitdocument::takeFitResults(h.project, results, layout);
    }

    const std::vector<ErrorPos>& batchFitResults() const override { return h.project.batchFitResults(); }
    void clearBatchFitResults() override { fitdocument::clearBatchFitResults(h.project); }

    QString fitRefusal() const override
    {
        // An empty string means the fit may start, so the text is reached only while a batch run
        // holds the model.
        if (!batchwindows::runHoldsModel(&h)) return {};
        return QObject::tr("A batch refinement is running: stop it in the batch window before fitting.");
    }
    void fitWindowClosed(const QWidget& window) override
    {
        // The address is compared first, so a notice from some other window leaves the pointer to
        // the current one alone.
        if (h.fitWindow.data() == &window) h.fitWindow = nullptr;
    }

private:
    FitTestHost& h;
};

// The batch window's side, as the main window's (app/main_window/mainwindow_batch.cpp).
class FitTestHost::TestBatchHost : public BatchHost
{
public:
    explicit TestBatchHost(FitTestHost& h) : h(h) {}

    const App_settings& preferences() const override { return h.settings; }
    PhaseView phases() override { return h.project.phases(); }
    std::vector<const PowderPattern*> patterns() override
    {
        return {h.project.powderPatterns().begin(), h.project.powderPatterns().end()};
    }
    QString openDirectory() const override { return h.directory; }
    const std::vector<QColor>& defaultColours() const override { return h.colours; }

    batchfit::StoredFit storedFit() const override
    {
        batchfit::StoredFit s;
        s.constraints = h.project.fitConstraints();
        s.refineNuclear = h.project.refineNuclear();
        s.refineFlippingRatios = h.project.refineFlippingRatios();
        s.fitWeight = h.project.fitWeight();
        return s;
    }

    const std::vector<ErrorPos>& batchResults() const override { return h.project.batchFitResults(); }

    void takeBatchResults(batchfit::BatchHandOver back) override
    {
        // This edits the project directly and not through FitTestHost::changeModel, whose check
        // would refuse the hand-over for as long as the batch run still holds the model.
        h.project.edit(
            [&back](Project::Contents& m, ModelChange& change, QString*) {
                m.batchFitResults = std::move(back.records);
                // The names are kept on the first pattern. With no pattern, or a null first one,
                // the records are still stored and the names are dropped.
                if (!m.powderPatterns.empty() && m.powderPatterns.front()) {
                    m.powderPatterns.front()->parameterNames = back.parameterNames;
                    m.powderPatterns.front()->phaseParameterNames = back.phaseParameterNames;
                }
                change.merge(ModelChange::of(ModelChange::FitResults));
                return true;
            },
            nullptr, Project::Mark::Keep);
    }

    void batchWindowClosed(const QWidget& window) override
    {
        if (h.batchFitWindow.data() == &window) h.batchFitWindow = nullptr;
    }

private:
    FitTestHost& h;
};

FitTestHost::FitTestHost()
{
    // A fresh model in the main window takes the vertical axis its panels start with.
    project.edit(
        [](Project::Contents& m, ModelChange& change, QString*) {
            m.verticalSampleAxis = Eigen::Vector3d(0, 0, 1);
            change.merge(ModelChange::of(ModelChange::Preferences));
            return true;
        },
        nullptr, Project::Mark::Keep);
    // openTool finds nothing until both kinds are in the table, and then returns null without a
    // box.
    addFitWindows(table, *this);
    addBatchWindows(table, *this);
}

// Left to the base class, the child windows would be deleted after this class's members were gone.
// Only direct children are listed, because each deletes its own children and a nested one would
// otherwise be deleted twice.
FitTestHost::~FitTestHost()
{
    // The windows read this host's members: they go first.
    qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
}

std::unique_ptr<FitHost> FitTestHost::makeFitHost()
{
    return std::make_unique<TestFitHost>(*this);
}

std::unique_ptr<BatchHost> FitTestHost::makeBatchHost()
{
    return std::make_unique<TestBatchHost>(*this);
}

QWidget* FitTestHost::openTool(const QString& action)
{
    const toolwindows::Kind* kind = table.find(action);
    if (!kind) return nullptr;
    // Kept as a lambda so that the refusal, which may raise a box, is asked at one of the two
    // points below and not before. A kind without a refusal function is never refused.
    auto refused = [this, kind] { return kind->refusal && toolwindows::refused(this, kind->refusal(this)); };
    const bool isFit = action == QLatin1String("actionFit");
    QWidget* open =
        isFit ? static_cast<QWidget*>(fitWindow.data()) : static_cast<QWidget*>(batchFitWindow.data());
    // With refusalFirst set, a refusal wins even over an open window. Without it, an open window
    // is raised and the refusal is asked only before a new one is made.
    if (kind->refusalFirst && refused()) return nullptr;
    if (open) {
        open->raise();
        open->activateWindow();
        return nullptr;
    }
    if (!kind->refusalFirst && refused()) return nullptr;
    QWidget* made = kind->make(this, 0);
    if (!made) return nullptr;
    // The pointer is stored before show(), so code that runs while the window appears already
    // finds it. An action other than actionFit is taken as the batch window here and in the lookup
    // above.
    if (isFit)
        fitWindow = static_cast<Fit_window*>(made);
    else
        batchFitWindow = static_cast<BatchFit_window*>(made);
    made->show();
    made->raise();
    made->activateWindow();
    if (kind->shown) kind->shown(made);
    return made;
}

// The fit is checked before the batch run, so one box appears even if both hold the model. When
// nothing holds it, *why is left untouched.
bool FitTestHost::refuseWhileModelHeld(QString* why)
{
    QString text;
    if (fitwindows::fitRunning(fitWindow))
        text = QObject::tr("A refinement is running: stop it in the fit window before changing the model.");
    else if (batchwindows::runHoldsModel(this))
        text = QObject::tr(
            "A batch refinement is running: stop it in the batch window before changing the model.");
    else
        return false;
    // Asked of the active one of this host's windows, as the main window asks.
    QWidget* asking = this;
    for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (w->isWindow() && w->isVisible() && w->isActiveWindow()) {
            asking = w;
            break;
        }
    messages::warn(asking, text);
    if (why) *why = text;
    return true;
}

// The check comes first, so a refused edit never reaches the project. Accepts from the fit window
// pass here too and are refused while its refinement runs.
bool FitTestHost::changeModel(const ModelEdit& edit, QString* why)
{
    if (refuseWhileModelHeld(why)) return false;
    return ProjectHost::changeModel(edit, why);
}

void FitTestHost::setStylesheet(const QString& colour, bool dark)
{
    ProjectHost::setStylesheet(colour, dark);
    // The viewers read the theme from the settings store when they open.
    QSettings s;
    // The store is written before the announcement, so a viewer opened in response to it reads the
    // new colour and mode.
    s.beginGroup(QLatin1String(settingsstore::group()));
    s.setValue(QStringLiteral("view/themeColor"), colour);
    s.setValue(QStringLiteral("view/darkMode"), dark);
    s.endGroup();
    theme::apply(settings, colour, dark, int(settings.fontsize));
    ThemeNotifier::instance().announce(colour, dark);
}

void FitTestHost::setFitPatternOptions(const PatternOptions& options)
{
    fitwindows::setPatternOptions(fitWindow, options);
}

void FitTestHost::disableFitBVcoefficients()
{
    fitwindows::disableBVcoefficients(fitWindow);
}

void FitTestHost::forgetToolWindow(QWidget* window)
{
    ProjectHost::forgetToolWindow(window);
    if (window == fitWindow) fitWindow = nullptr;
    if (window == batchFitWindow) batchFitWindow = nullptr;
}

namespace fitfixture {

std::unique_ptr<FitTestHost> host(bool fullModel)
{
    auto m = std::make_unique<FitTestHost>();
    // wavelength is a reference into the project's contents, so this writes the document directly,
    // without an edit.
    m->wavelength = 1.2;
    if (fullModel) loadFullModel(*m);
    return m;
}

FitWindowUnderTest* openFit(FitTestHost& m, QStringList* shown)
{
    // openTool's own result is ignored because it is null when the window was already open. The
    // stored pointer covers both cases and is null after a refusal.
    const QStringList boxes = answering([&m] { m.openTool(QStringLiteral("actionFit")); });
    if (shown) *shown = boxes;
    return m.fitWindowUnderTest();
}

} // namespace fitfixture
