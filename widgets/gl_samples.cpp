/*
 * Chooses the multisample count for a 3-D view by asking which renderer GL runs on. viewSamples()
 * hands the preference and the probed name to samplesFor(), which turns an unchosen count into 0
 * on a software rasteriser. An empty name, as from a failed probe, matches no rasteriser, so the
 * preference then stands.
 */
#include "gl_samples.h"

#include "app_settings.h"
#include "gl_room.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QString>
#include <QSurfaceFormat>

namespace glsamples {

bool isSoftwareRenderer(const QString& renderer)
{
    for (const char* name : {"llvmpipe", "softpipe", "swrast", "software rasterizer"})
        if (renderer.contains(QLatin1String(name), Qt::CaseInsensitive)) return true;
    return false;
}

int samplesFor(int preferred, bool chosen, const QString& renderer)
{
    return !chosen && isSoftwareRenderer(renderer) ? 0 : preferred;
}

namespace {

QString probeRenderer()
{
    if (!QGuiApplication::instance()) return QString();
    // Its own format: the probe needs no samples, and a multisampled one can fail where a plain one works.
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setSamples(0);
    QOpenGLContext context;
    context.setFormat(format);
    if (!context.create()) return QString();
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface)) return QString();
    const auto* name = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    // fromLatin1() copies the driver's string, so the name outlives the context.
    const QString renderer = name ? QString::fromLatin1(name) : QString();
    context.doneCurrent();
    return renderer;
}

} // namespace

QString renderer()
{
    if (!glroom::viewsOn()) return QString(); // a context is what does not fit
    // The static keeps the first answer, an empty one included: a first call before the
    // application object exists would fix "" for the whole process.
    static const QString name = probeRenderer();
    return name;
}

int viewSamples(const App_settings& p)
{
    return samplesFor(p.multiSamples, p.multiSamples != App_settings::defaultMultiSamples, renderer());
}

} // namespace glsamples
