/*
 * Turns a live structure view into one large PNG by adapting it to the tiling code in
 * graphicexport. exportView() wraps the view in a StructureViewExport and lets
 * graphicexport::render() drive it: box and pass go in, frames are grabbed, and the texts are
 * painted on the CPU for each pass. The pass flags and the box live in the GLWidget itself, so the
 * widget shown on screen and the export share that state while it runs. askTarget() is the
 * separate dialog step that supplies the file name and zoom. A cancelled render ends before
 * anything is saved.
 */
#include "glwidget_export.h"

#include "glellipsoid.h"
#include "glsphere.h"
#include "glwidget.h"

#include "model/guidetotheeye.h"
#include "widgets/app_settings.h"
#include "widgets/gl_room.h"
#include "widgets/graphic_export.h"
#include "widgets/messages.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QPainter>
#include <QProgressDialog>

namespace {

// The structure view as the picture export drives it: its box, frame grabs, export flags and texts.
class StructureViewExport : public graphicexport::View
{
public:
    // Keeps references to the view and the settings, so both must outlive this object; the text
    // choices are copied.
    StructureViewExport(GLWidget& view, const App_settings& settings, const viewexport::Texts& texts)
        : view(view), settings(settings), texts(texts)
    {
    }

    graphicexport::ViewBox box() const override
    {
        const GLWidget::Box b = view.getbox();
        return {b[0], b[1], b[2], b[3], b[4], b[5]};
    }
    // Goes through setZoom() rather than setbox() so that the view also treats the box as a new
    // zoom; without a current context it takes effect in the next grab().
    void setBox(const graphicexport::ViewBox& b) override { view.setZoom(b.xmin, b.xmax, b.ymin, b.ymax, b.zmin, b.zmax); }
    QImage grab() override { return view.grabFramebuffer(); }
    // Sets one flag at most, so a grabbed frame belongs to a single pass. Pass::None clears all of
    // them and asks for a repaint, which brings the normal picture back on screen; the other
    // passes need no repaint because grab() renders its own frame.
    void setPass(Pass pass) override
    {
        view.exporting = pass != Pass::None;
        view.exportScene = pass == Pass::Scene;
        view.exportAxes = pass == Pass::Axes;
        view.exportLegend = pass == Pass::Legend;
        if (pass == Pass::None) view.update();
    }
    QColor background() const override { return view.clearColor; }

    void drawTexts(QPainter& p, Pass pass, int zoom) override
    {
        // The bounds cover one pass only, so textBounds() has to be read before the next
        // drawTexts(). A pass without texts leaves an empty rectangle.
        bounds = QRect();
        // Text positions count logical pixels of the enlarged view; the image holds device pixels.
        if (view.width() > 0) p.scale(double(p.device()->width()) / (zoom * view.width()), double(p.device()->height()) / (zoom * view.height()));
        // The three passes exclude each other, and Pass::None draws no text at all.
        if (pass == Pass::Scene) sceneTexts(p, zoom);
        if (pass == Pass::Axes) insetTexts(p, zoom, view.scene.axisActors, QStringLiteral("coords"), settings.axesFontSize, true);
        if (pass == Pass::Legend) insetTexts(p, zoom, view.scene.legendActors, QStringLiteral("legend"), settings.legendFontSize, false);
    }

private:
    void label(QPainter& p, const QString& which, int zoom, const Eigen::Vector3d& anchor, const Eigen::Vector3d& offset,
               const QString& text)
    {
        int x = 0, y = 0;
        view.getExportTextPosition(which, zoom, x, y, anchor, offset);
        p.drawText(x, y, text);
        // The text rectangle is relative to the start of the base line, hence the move to (x, y).
        // Mapping it through the painter's transform gives device pixels, the unit of the image,
        // and two pixels are added on each side as a margin.
        bounds |= p.transform().mapRect(p.fontMetrics().boundingRect(text).translated(x, y)).adjusted(-2, -2, 2, 2);
    }

public:
    QRect textBounds() const override { return bounds; }

private:
    QRect bounds;

    static QColor textColour(const GLObject& o)
    {
        // Channels from 0 to 1 become 0 to 255 with the fraction cut off: 0.5 gives 127. The texts
        // are opaque.
        return QColor(int(o.textColor[0] * 255), int(o.textColor[1] * 255), int(o.textColor[2] * 255), 255);
    }

    void sceneTexts(QPainter& p, int zoom)
    {
        const auto& labelled = view.scene.labelActors;
        // The first label's font serves all scene labels and the atom names after them; with no
        // labels the default font is used.
        QFont font = labelled.empty() ? QFont() : labelled.begin()->second->labelFont;
        // QFont rejects pixel sizes below 1, so the size is raised to 1 before it is enlarged: 12
        // pixels at zoom 3 become 36.
        font.setPixelSize(std::max(1, fontPixelSize(font)) * zoom);
        font.setWeight(QFont::Bold);
        p.setFont(font);
        for (const auto& [key, o] : labelled) {
            p.setPen(textColour(*o));
            label(p, QStringLiteral("scene"), zoom, o->position, o->labelOffset, o->name);
        }
        if (texts.atomLabels)
            for (const auto& [key, o] : view.scene.actors) {
                // The actors also include shapes such as envelopes; only spheres and ellipsoids
                // get a name here.
                if (!dynamic_cast<const GLSphere*>(o) && !dynamic_cast<const GLEllipsoid*>(o)) continue;
                p.setPen(textColour(*o));
                label(p, QStringLiteral("scene"), zoom, o->position, o->labelOffset, o->name);
            }
        // Text guides keep their own colour and font, enlarged like the rest.
        for (const auto& [key, g] : view.scene.texts) {
            const RgbaColor& c = g->color1;
            // A guide without a valid colour takes the view's text colour, which follows the
            // background.
            p.setPen(c.isValid() ? QColor(c.red, c.green, c.blue, c.alpha) : view.textColor);
            QFont guideFont;
            if (!g->font.isEmpty()) guideFont.fromString(g->font);
            guideFont.setPixelSize(std::max(1, fontPixelSize(guideFont)) * zoom);
            p.setFont(guideFont);
            label(p, QStringLiteral("scene"), zoom, g->position, Eigen::Vector3d::Zero(), g->text);
        }
    }

    // The axes labels a, b, c carry their own shifts; the legend labels one shift for all.
    Eigen::Vector3d shift(const GLObject& o, bool axes) const
    {
        // A label is matched by its exact name; an axes label other than a, b or c is not shifted.
        if (!axes) return {settings.legendLabelDx, settings.legendLabelDy, 0};
        if (o.name == QLatin1String("a")) return {settings.aDx, settings.aDy, 0};
        if (o.name == QLatin1String("b")) return {settings.bDx, settings.bDy, 0};
        if (o.name == QLatin1String("c")) return {settings.cDx, settings.cDy, 0};
        return Eigen::Vector3d::Zero();
    }

    void insetTexts(QPainter& p, int zoom, const std::map<int, GLObject*>& objects, const QString& which, int pixelSize,
                    bool axes)
    {
        QFont font = objects.empty() ? QFont() : objects.begin()->second->labelFont;
        // Unlike the scene labels, the size comes from the settings and not from the object's
        // font: 17 at zoom 2 gives 34.
        font.setPixelSize(std::max(1, pixelSize * zoom));
        if (axes) font.setWeight(QFont::Bold);
        p.setFont(font);
        p.setPen(settings.darkMode ? QColor(255, 255, 255) : QColor(0, 0, 0));
        for (const auto& [key, o] : objects) label(p, which, zoom, o->position + shift(*o, axes), o->labelOffset, o->name);
    }

    GLWidget& view;
    const App_settings& settings;
    viewexport::Texts texts;
};

} // namespace

namespace viewexport {

bool exportView(QWidget* parent, GLWidget& view, const App_settings& settings, const Texts& texts,
                const QString& fileName, int zoom, QString* why, bool* cancelled, const std::function<bool()>& stop)
{
    // Cleared first, so that a caller's old value cannot make a failure look like a cancel.
    if (cancelled) *cancelled = false;
    graphicexport::Request request;
    request.zoom = zoom;
    request.axes = texts.axes;
    request.legend = texts.legend;
    request.axesScale = settings.axesScale, request.axesDx = settings.axesDx, request.axesDy = settings.axesDy;
    request.legendScale = settings.legendScale, request.legendDx = settings.legendDx, request.legendDy = settings.legendDy;

    QProgressDialog progress(QObject::tr("Exporting graphics..."), QObject::tr("Cancel"), 0,
                             graphicexport::progressSteps(zoom, request.axes, request.legend), parent);
    messages::showProgress(progress);

    StructureViewExport target(view, settings, texts);
    // Called as the render advances. Processing events here lets a click on Cancel arrive, and the
    // flag is read only afterwards. An empty `stop` is tested first because calling an empty
    // std::function throws.
    const graphicexport::Result res = graphicexport::render(target, request, [&progress, &stop](int done, int) {
        progress.setValue(done);
        QApplication::processEvents();
        return !progress.wasCanceled() && !(stop && stop());
    });
    // Closing the dialog may itself count as a cancel in Qt, so the outcome is taken from the
    // result and not from the dialog.
    progress.close();
    if (res.cancelled) {
        if (cancelled) *cancelled = true;
        if (why) why->clear();
        return false; // nothing is written
    }
    QString reason = res.message;
    // Saving is tried only after a successful render; `reason` then holds either the render's
    // message or what savePng() reported.
    if (res.ok && graphicexport::savePng(res.image, graphicexport::withPngSuffix(fileName), &reason)) return true;
    if (why) *why = reason;
    return false;
}

bool askTarget(QWidget* parent, const QString& directory, QString* fileName, int* zoom,
               const std::function<QString(const QString& caption, const QString& start,
                                           const QString& filter)>& askName)
{
    if (!glroom::viewsOn()) { // there is no picture to take: said before a name is asked
        messages::warn(parent, glroom::offReason());
        return false;
    }
    const QString caption = QObject::tr("Export graphic..."), filter = QStringLiteral("*.png");
    const QString name = askName ? askName(caption, directory, filter)
                                 : QFileDialog::getSaveFileName(parent, caption, directory, filter);
    if (name.isEmpty()) return false;
    bool ok = false;
    const int z = QInputDialog::getInt(parent, QObject::tr("Export graphics..."), QObject::tr("Zoom factor:"), 1, 1,
                                       graphicexport::maxZoom, 1, &ok);
    // The outputs are written only once both questions are answered, so a cancel leaves the
    // caller's values as they were.
    if (!ok) return false;
    *fileName = name;
    *zoom = z;
    return true;
}

} // namespace viewexport
