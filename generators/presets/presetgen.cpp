// Writes the six dock layouts of View > Presets: the bare main-window form is arranged offscreen and its
// state saved (QMainWindow::saveState, version 0) into one file per preset, with the resource list that
// embeds them. Run at build time.
//
//   quorvex_presetgen OUTPUT_DIR
#include "ui_mainwindow.h"

#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QMainWindow>
#include <QToolBar>
#include <cstdio>
#include <functional>

namespace {

// The bare form on a plain window, shown offscreen so the layout has real sizes to save.
struct Form
{
    // Owns the widgets that setupUi() creates; the dock pointers below only borrow them and stay
    // valid as long as the window.
    QMainWindow window;
    Ui_MainWindow ui;
    QDockWidget *symmetry = nullptr, *atoms = nullptr, *spins = nullptr;
    QDockWidget *geometry = nullptr, *polarization = nullptr, *output = nullptr;

    explicit Form(const QSize& size)
    {
        // Has to come first: the dock pointers, and docks() which reads them, are null until the
        // form has created its widgets.
        ui.setupUi(&window);
        window.setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks | QMainWindow::AllowTabbedDocks);
        symmetry = ui.dockWidget_symmetry;
        atoms = ui.dockWidget_atomicPositions;
        spins = ui.dockWidget_magneticStructure;
        geometry = ui.dockWidget_geometry;
        polarization = ui.dockWidget_polarizationMatrix;
        output = ui.dockWidget_output;
        // Takes the docks out of the form's own arrangement, so that a preset starts from empty
        // dock areas. Removal also hides them but does not delete them.
        for (QDockWidget* d : docks()) window.removeDockWidget(d);
        window.resize(size);
        window.show();
    }
    QList<QDockWidget*> docks() const { return {symmetry, atoms, spins, geometry, polarization, output}; }
    QList<QToolBar*> toolBars() const
    {
        return {ui.mainToolBar,       ui.generateToolBar, ui.structureToolBar, ui.geometryToolBar,
                ui.formFactorToolBar, ui.toolsToolBar,    ui.otherToolBar};
    }
    // The explicit show() is needed because the constructor's removal left the dock hidden.
    void add(Qt::DockWidgetArea area, QDockWidget* d)
    {
        window.addDockWidget(area, d);
        d->show();
    }
    // Symmetry, atoms and spins as one tab group, the first tab in front.
    void tabStructureDocks()
    {
        // Each dock is tabbed onto the previous one, which gives the tab order symmetry, atoms,
        // spins. All three must already be placed in the window.
        window.tabifyDockWidget(symmetry, atoms);
        window.tabifyDockWidget(atoms, spins);
        symmetry->raise();
    }
    // Only the File toolbar is named by the state, so the other six keep what the user chose.
    void onlyFileToolBar()
    {
        // A removed toolbar is no longer in the window's layout, so saveState() writes no entry
        // for it.
        for (QToolBar* t : toolBars())
            if (t != ui.mainToolBar) window.removeToolBar(t);
        ui.mainToolBar->show();
    }
    // All seven in the top area, one line.
    void allToolBarsInOneLine()
    {
        // Removing all of them before adding any makes the order on the line follow toolBars()
        // instead of the form. Removal hides them, hence the show() below.
        for (QToolBar* t : toolBars()) window.removeToolBar(t);
        for (QToolBar* t : toolBars()) {
            window.addToolBar(Qt::TopToolBarArea, t);
            t->show();
        }
    }
};

// One layout: the file name, used both for the output and in the resource list, the window size,
// and the function that arranges a fresh Form of that size.
struct Preset
{
    const char* file;
    QSize window;
    std::function<void(Form&)> arrange;
};

const Preset presets[] = {
    {"classicView.txt", {981, 900},
     [](Form& f) {
         f.add(Qt::TopDockWidgetArea, f.symmetry);
         f.add(Qt::TopDockWidgetArea, f.atoms);
         f.add(Qt::TopDockWidgetArea, f.spins);
         f.add(Qt::TopDockWidgetArea, f.geometry);
         // Draws atoms and spins into the symmetry dock's place, which leaves two columns at the
         // top: the tab group and geometry.
         f.tabStructureDocks();
         f.add(Qt::RightDockWidgetArea, f.polarization);
         f.add(Qt::RightDockWidgetArea, f.output);
         // The two widths add up to the window width of 981.
         f.window.resizeDocks({f.symmetry, f.geometry}, {600, 381}, Qt::Horizontal);
         f.window.resizeDocks({f.symmetry}, {224}, Qt::Vertical);
         f.window.resizeDocks({f.polarization}, {342}, Qt::Horizontal);
         f.onlyFileToolBar();
     }},
    // The splits come before the tab group: a split from a tabbed dock would only add another tab.
    {"compactView.txt", {1258, 900},
     [](Form& f) {
         f.add(Qt::LeftDockWidgetArea, f.symmetry);
         // Each split divides the space of the dock named first. Output is split off beside
         // geometry before polarization goes below geometry, so output ends up as tall as those
         // two together.
         f.window.splitDockWidget(f.symmetry, f.geometry, Qt::Vertical);
         f.geometry->show();
         f.window.splitDockWidget(f.geometry, f.output, Qt::Horizontal);
         f.output->show();
         f.window.splitDockWidget(f.geometry, f.polarization, Qt::Vertical);
         f.polarization->show();
         // Placed in the area only so that they can be tabbed; tabStructureDocks() then moves them
         // onto symmetry.
         f.add(Qt::LeftDockWidgetArea, f.atoms);
         f.add(Qt::LeftDockWidgetArea, f.spins);
         f.tabStructureDocks();
         f.window.resizeDocks({f.symmetry}, {557}, Qt::Horizontal);
         f.allToolBarsInOneLine();
     }},
    {"compact2View.txt", {1258, 900},
     [](Form& f) {
         f.add(Qt::LeftDockWidgetArea, f.symmetry);
         f.add(Qt::LeftDockWidgetArea, f.geometry);
         f.add(Qt::LeftDockWidgetArea, f.output);
         f.add(Qt::LeftDockWidgetArea, f.atoms);
         f.add(Qt::LeftDockWidgetArea, f.spins);
         f.add(Qt::LeftDockWidgetArea, f.polarization);
         // The six docks stacked on the left shrink to three places: the structure tabs, geometry,
         // and output tabbed with polarization.
         f.tabStructureDocks();
         f.window.tabifyDockWidget(f.output, f.polarization);
         // Brings output to the front of its tab pair.
         f.output->raise();
         f.window.resizeDocks({f.symmetry}, {492}, Qt::Horizontal);
         f.allToolBarsInOneLine();
     }},
    {"structureView.txt", {1439, 870},
     [](Form& f) {
         for (QDockWidget* d : {f.symmetry, f.atoms, f.spins, f.geometry, f.output, f.polarization})
             f.add(Qt::LeftDockWidgetArea, d);
         f.window.tabifyDockWidget(f.output, f.polarization);
         f.window.resizeDocks({f.symmetry}, {476}, Qt::Horizontal);
         // Hidden only after being placed, so the saved state still holds their positions and they
         // reappear there when shown.
         for (QDockWidget* d : {f.geometry, f.output, f.polarization}) d->hide();
         f.onlyFileToolBar();
     }},
    {"hklView.txt", {1191, 810},
     [](Form& f) {
         for (QDockWidget* d : {f.symmetry, f.atoms, f.spins}) f.add(Qt::LeftDockWidgetArea, d);
         for (QDockWidget* d : {f.geometry, f.polarization, f.output}) f.add(Qt::RightDockWidgetArea, d);
         // Sets the width of the whole right column, since the docks stacked in it share one
         // width.
         f.window.resizeDocks({f.geometry}, {374}, Qt::Horizontal);
         for (QDockWidget* d : {f.symmetry, f.atoms, f.spins}) d->hide();
         f.onlyFileToolBar();
     }},
    {"unitCellView.txt", {949, 880},
     [](Form& f) {
         for (QDockWidget* d : {f.symmetry, f.atoms, f.spins}) f.add(Qt::LeftDockWidgetArea, d);
         for (QDockWidget* d : {f.geometry, f.polarization, f.output}) f.add(Qt::RightDockWidgetArea, d);
         // All docks are hidden but keep a side: structure docks on the left, the others on the
         // right.
         for (QDockWidget* d : f.docks()) d->hide();
         f.onlyFileToolBar();
     }},
};

} // namespace

int main(int argc, char** argv)
{
    // Must be set before QApplication is constructed, which is when Qt picks its platform plugin.
    // With offscreen the build needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: quorvex_presetgen OUTPUT_DIR\n");
        return 2;
    }
    const QDir out(QDir(QString::fromLocal8Bit(argv[1])).absolutePath());
    // Creates the output folder itself, parents included, if it does not exist.
    out.mkpath(QStringLiteral("."));
    QString qrc = QStringLiteral("<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n  <qresource prefix=\"/\">\n");
    // A new Form for each preset keeps one arrangement from leaking into the next.
    for (const Preset& p : presets) {
        Form form(p.window);
        // Lets the show and resize of the constructor take effect, so that resizeDocks() works on
        // real sizes. The second call, after arranging, settles the layout before it is saved.
        QApplication::processEvents();
        p.arrange(form);
        QApplication::processEvents();
        QFile f(out.filePath(QLatin1String(p.file)));
        // The version passed here must match the one given to restoreState(), which otherwise
        // rejects the data. Docks and toolbars are matched by object name, so a window that
        // restores the file needs the same names as this form.
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(form.window.saveState(0)) <= 0) {
            std::fprintf(stderr, "quorvex_presetgen: cannot write %s\n", qPrintable(f.fileName()));
            return 1;
        }
        // The path is relative to the .qrc file in the same folder, so the preset is embedded as,
        // for example, ":/classicView.txt".
        qrc += QStringLiteral("    <file>%1</file>\n").arg(QLatin1String(p.file));
    }
    qrc += QStringLiteral("  </qresource>\n</RCC>\n");
    // Written last, so a run that fails on a preset returns before touching the list.
    QFile list(out.filePath(QStringLiteral("quorvex_presets.qrc")));
    if (!list.open(QIODevice::WriteOnly | QIODevice::Truncate) || list.write(qrc.toUtf8()) <= 0) {
        std::fprintf(stderr, "quorvex_presetgen: cannot write %s\n", qPrintable(list.fileName()));
        return 1;
    }
    return 0;
}
