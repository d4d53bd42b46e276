// The structure view's scene builders on a 10 x 10 x 10 block of a perovskite with Ti-O bonds, TiO6
// octahedra and a helical moment on Ti; the depth ordering of 999 transparent objects; one frame of the
// renderer with up to the scene's object cap of atoms, on the OpenGL the display gives, and at the cap with
// the samples the program asks for there. For the software rasteriser a machine without a graphics card has:
//     LIBGL_ALWAYS_SOFTWARE=1 QT_QPA_PLATFORM=xcb xvfb-run -a bench_view3d --benchmark_filter=Frame
#include "view3d/glscene.h"
#include "view3d/glsphere.h"
#include "view3d/gltube.h"
#include "view3d/glwidget.h"
#include "view3d/scene_settings.h"
#include "view3d/scenerenderer.h"
#include "widgets/app_settings.h"
#include "widgets/gl_samples.h"

#include "model/atominfo.h"
#include "model/magmode.h"
#include "symmetry/symmetry_operator.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>

namespace {

using Eigen::Vector3d;

AtomInfo* addSite(MagMode& p, const std::string& element, const Vector3d& r, const RgbaColor& colour, int size)
{
    AtomInfo* s = new AtomInfo(element, r, 1.0, 0.0, 1.0, 0.5);
    s->name = element;
    s->siteIndex = int(p.sites.size());
    p.sites.push_back(s);
    p.plotControls.show.push_back(true);
    p.plotControls.colors.push_back(colour);
    p.plotControls.atomScale.push_back(size);
    p.plotControls.spinScale.push_back(0.6);
    return s;
}

std::unique_ptr<MagMode> perovskite()
{
    auto p = std::make_unique<MagMode>();
    p->setCell(3.9, 3.9, 3.9, 90, 90, 90);
    p->operators = {Symmetry_operator()};
    p->rebuildCell = true;
    p->numberOfIrreps = 1;
    p->operatorRotations = {Eigen::Matrix3d::Identity()};
    p->operatorTranslations = {Vector3d::Zero()};
    p->operatorMomentMatrices = {Eigen::Matrix3d::Identity()};
    p->operatorPhases = {0.0};
    p->propagationVector = Vector3d(0.1, 0, 0);
    p->propagationVectorStar = {p->propagationVector};
    p->magneticDomains = {Domain(Eigen::Matrix3d::Identity(), Vector3d::Zero())};
    addSite(*p, "SR", Vector3d(0, 0, 0), RgbaColor(60, 180, 75), 12);
    AtomInfo* ti = addSite(*p, "TI", Vector3d(0.5, 0.5, 0.5), RgbaColor(70, 110, 230), 8);
    for (const Vector3d& o : {Vector3d(0, 0.5, 0.5), Vector3d(0.5, 0, 0.5), Vector3d(0.5, 0.5, 0)})
        addSite(*p, "O", o, RgbaColor(220, 40, 40), 6);
    ti->hasMagneticFormFactor = true;
    ti->momentReal = Vector3d(0, 1.5, 0);
    ti->momentImag = Vector3d(0, 0, 1.5);
    p->magneticSites = {1};
    p->calcMoment(0);
    p->gencell();
    p->genmagcell();
    p->plotControls.bonds = Eigen::MatrixXd::Zero(1, 26);
    p->plotControls.bonds.row(0) << 1, 2, 1.9, 2.0, 3, 0, 0, 0, 0, 0, 0, 255, 0.06, 1, 2, 0, 0, 0, 150, 0.1, 0, 0,
        0, 255, 0.03, 0;
    return p;
}

void BM_BuildersBlock10(benchmark::State& state)
{
    auto phase = perovskite();
    GLWidget view;
    view.cellBoundaryA = view.cellBoundaryB = view.cellBoundaryC = QCPRange(0, 10);
    const SceneSettings settings;
    for (auto _ : state) {
        view.scene.deleteAllActors();
        view.fillBoxNuclear(*phase, settings);
        view.fillBoxMagnetic(*phase, 0, settings);
        benchmark::DoNotOptimize(view.scene.actors.size());
    }
    state.counters["objects"] = double(view.scene.actors.size() + view.scene.transparentActors.size());
}
BENCHMARK(BM_BuildersBlock10)->Unit(benchmark::kMillisecond);

// The magnetic part alone: 1000 arrows, discs and rings on the nuclear scene built once.
void BM_MagneticBlock10(benchmark::State& state)
{
    auto phase = perovskite();
    GLWidget view;
    view.cellBoundaryA = view.cellBoundaryB = view.cellBoundaryC = QCPRange(0, 10);
    const SceneSettings settings;
    for (auto _ : state) {
        state.PauseTiming();
        view.scene.deleteAllActors();
        view.fillBoxNuclear(*phase, settings);
        state.ResumeTiming();
        view.fillBoxMagnetic(*phase, 0, settings);
        benchmark::DoNotOptimize(view.scene.actors.size());
    }
}
BENCHMARK(BM_MagneticBlock10)->Unit(benchmark::kMillisecond);

void BM_DepthSort999(benchmark::State& state)
{
    GLScene scene;
    for (int i = 0; i < 999; ++i) {
        const Vector3d c(std::sin(i * 0.37) * 10, std::cos(i * 0.11) * 10, (i % 37) * 0.5 - 9);
        scene.addActor(new GLEnvelope(QString(), &scene, c, Vector3d(1, 0, 0), Vector3d(0, 1, 0), Vector3d(1, 0, 0),
                                      Vector3d(0, 1, 0), Eigen::Vector4d(0.2, 0.4, 0.8, 0.5), 24));
    }
    int turn = 0;
    for (auto _ : state) {
        const double t = 0.01 * turn++;
        scene.reorderTransparent(Vector3d(std::sin(t), 0.3, std::cos(t)).normalized());
        benchmark::DoNotOptimize(scene.transparentIndices.data());
    }
    state.counters["objects"] = double(scene.transparentActors.size());
}
BENCHMARK(BM_DepthSort999)->Unit(benchmark::kMicrosecond);

// The hash the view takes of the instanced arrays once per paint (its frame key and the renderer's
// instance key), at the object cap of atoms.
void BM_InstancedHashAtTheCap(benchmark::State& state)
{
    GLScene scene;
    Eigen::MatrixXd colour(4, 1);
    colour << 0.2, 0.4, 0.9, 1.0;
    for (int i = 0; i < 400000; ++i)
        GLSphere(QString(), &scene, Vector3d(i % 74, (i / 74) % 74, i / (74 * 74)), 0.35, colour, false, 100);
    for (auto _ : state)
        benchmark::DoNotOptimize(scene.instancedHash());
}
BENCHMARK(BM_InstancedHashAtTheCap)->Unit(benchmark::kMillisecond);

// Atoms of radius 0.35 A on a 1 A grid, turned so that rows do not line up, in a 690 x 600 framebuffer
// (the main window's view) whose box shows the whole block, or its middle enlarged `zoom` times, with
// `samples` per pixel; the scene's resolution is the settings' default. The frame carries the scene's
// instance key as the view's does: an unchanged scene is drawn from the buffers its first frame uploaded.
void frameOfAtoms(benchmark::State& state, int count, int samples,
                  SceneRenderer::SphereShape shape = SceneRenderer::SphereShape::Automatic, double zoom = 1)
{
    QSurfaceFormat format;
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setOption(QSurfaceFormat::DeprecatedFunctions);
    format.setDepthBufferSize(24);
    QOpenGLContext context;
    context.setFormat(format);
    QOffscreenSurface surface;
    if (!context.create()) {
        state.SkipWithError("no OpenGL 3.3 context: run on a display (xvfb-run) with QT_QPA_PLATFORM=xcb");
        return;
    }
    surface.setFormat(context.format());
    surface.create();
    if (!context.makeCurrent(&surface)) {
        state.SkipWithError("the OpenGL context cannot be made current");
        return;
    }
    const int W = 690, H = 600;
    QOpenGLFramebufferObjectFormat f;
    f.setAttachment(QOpenGLFramebufferObject::Depth);
    f.setSamples(samples);
    {
        QOpenGLFramebufferObject fbo(W, H, f);
        fbo.bind();
        context.functions()->glViewport(0, 0, W, H);
        GLScene scene;
        const int side = int(std::ceil(std::cbrt(double(count))));
        Eigen::MatrixXd colour(4, 1);
        colour << 0.2, 0.4, 0.9, 1.0;
        for (int i = 0; i < count; ++i) {
            const Vector3d p(i % side, (i / side) % side, i / (side * side));
            GLSphere(QString(), &scene, p - Vector3d::Constant((side - 1) / 2.0), 0.35, colour, false, 100);
        }
        scene.sceneRotation =
            (Eigen::AngleAxisd(0.5, Vector3d::UnitX()) * Eigen::AngleAxisd(0.3, Vector3d::UnitY()))
                .toRotationMatrix();
        const double h = side / zoom, aspect = double(W) / H;
        SceneRenderer renderer;
        renderer.setSphereShape(shape);
        if (!renderer.initialize()) {
            state.SkipWithError("the scene's shaders do not build");
            return;
        }
        SceneFrame frame = SceneRenderer::frameFor(scene, -h * aspect, h * aspect, -h, h, aspect);
        frame.instanceKey = scene.instancedHash();
        for (auto _ : state) {
            renderer.draw(scene, frame);
            context.functions()->glFinish();
        }
        state.counters["atoms"] = count;
        state.counters["samples"] = fbo.format().samples();
        state.counters["steps"] = renderer.sphereSteps();
        state.counters["triangles"] =
            renderer.drewImpostors()
                ? 0.0
                : double(renderer.spheresDrawn()) * double(spheremesh::triangles(renderer.sphereSteps()));
        state.counters["impostors"] = renderer.drewImpostors();
        state.counters["drawn"] = renderer.spheresDrawn();
        state.SetLabel(reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER)));
    }
    context.doneCurrent();
}
// Arguments: atoms, samples per pixel (Mesa's software rasteriser draws 4 for any number from 2 on: 2 costs
// what 4 does).
void BM_FrameOfAtoms(benchmark::State& state)
{
    frameOfAtoms(state, int(state.range(0)), int(state.range(1)));
}
BENCHMARK(BM_FrameOfAtoms)
    ->Args({1000, 0})
    ->Args({190560, 0})
    ->Args({400000, 0})
    ->Args({400000, 2})
    ->Args({400000, 4})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// 190,560 atoms after `steps` turns of the wheel at the default speed (1.6 times each), with the samples a
// view asks for: from some ten steps on the atoms are wider than a software rasteriser's largest point.
void BM_FrameZoomed(benchmark::State& state)
{
    frameOfAtoms(state, 190560, glsamples::viewSamples(App_settings()), SceneRenderer::SphereShape::Automatic,
                 std::pow(1.6, double(state.range(0))));
}
BENCHMARK(BM_FrameZoomed)->Arg(0)->Arg(4)->Arg(8)->Arg(10)->Arg(12)->Unit(benchmark::kMillisecond)->UseRealTime();

// The frame at the object cap with the samples a view asks for under the default preferences on this
// renderer: the preference on a graphics card, none on a software rasteriser.
void BM_FrameAtTheCapAsAsked(benchmark::State& state)
{
    frameOfAtoms(state, 400000, glsamples::viewSamples(App_settings()));
}
BENCHMARK(BM_FrameAtTheCapAsAsked)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same frame with each way of drawing the atoms forced: coarse sphere meshes, and impostors.
void BM_FrameAtTheCapAsMeshes(benchmark::State& state)
{
    frameOfAtoms(state, 400000, glsamples::viewSamples(App_settings()), SceneRenderer::SphereShape::Meshes);
}
BENCHMARK(BM_FrameAtTheCapAsMeshes)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FrameAtTheCapAsImpostors(benchmark::State& state)
{
    frameOfAtoms(state, 400000, glsamples::viewSamples(App_settings()),
                 SceneRenderer::SphereShape::Impostors);
}
BENCHMARK(BM_FrameAtTheCapAsImpostors)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
