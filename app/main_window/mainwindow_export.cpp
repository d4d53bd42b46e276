#include "mainwindow.h"

#include "app/window_life.h"
#include "widgets/messages.h"
#include "view3d/glwidget.h"
#include "view3d/glwidget_export.h"

#include <new>


void MainWindow::on_actionExport_graphic_triggered()
{
    QString name;
    int zoom = 1;
    const auto askName = [this](const QString& caption, const QString& start, const QString& filter) {
        return chooseFile(caption, start, filter, true);
    };
    if (!viewexport::askTarget(this, opendir, &name, &zoom, askName)) return;
    exportGraphic(name, zoom);
}

bool MainWindow::exportGraphic(const QString& fileName, int zoom)
{
    GLWidget* view = structureView;
    if (!view) {
        messages::warn(this, tr("There is no structure view to export."));
        return false;
    }
    if (view->width() <= 0 || view->height() <= 0) {
        messages::warn(this, tr("The structure view has no size; show it before exporting."));
        return false;
    }
    viewexport::Texts texts;
    texts.atomLabels = settings.plotAtomLabels;
    texts.axes = settings.plotCompass;
    texts.legend = settings.plotLegend;
    QString why;
    bool cancelled = false;
    {
        // The export lets events through: a close of this window waits for it, and a model change (File >
        // Open, Reset, Apply) ends it, as the picture would show a scene half of another model.
        const windowlife::Calculation hold(*this, &project.notifier());
        try {
            if (viewexport::exportView(this, *view, settings, texts, fileName, zoom, &why, &cancelled,
                                       [&hold] { return hold.stopAsked(); }))
                return true;
        } catch (const std::bad_alloc&) {
            // A picture of many times the view's size is drawn whole before it is written.
            why = tr("There is not enough memory to draw the picture: %1 was not written.").arg(fileName);
        }
        if (cancelled && hold.modelChanged())
            why = tr("The model changed while the picture was drawn: %1 was not written.").arg(fileName);
        else if (cancelled || hold.windowEnding())
            return false; // nothing is written
    }
    messages::warn(this, why);
    return false;
}
