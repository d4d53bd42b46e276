/*
 * Lets a person enter an orientation matrix by typing, pasting, giving two directions or turning
 * it with three offsets, and hands it to the application on OK. UB is the matrix before the
 * offsets; rotateUB writes the turned one into the table, and OK reads the table, not UB. modelUB
 * and modelTexts record what the table showed when it last matched the model, so followModel can
 * tell a shown matrix from one being worked on. Pictures go through drawSample, which returns at
 * once without a view, and a view is built only when the first phase has crystal faces. The
 * animation counter ends a running animation when a newer one starts or the window goes.
 */
#include "ub_window.h"
#include "app/window_life.h"

#include "calcub_window.h"
#include "ub_calc.h"
#include "ui_ub_window.h"

#include "app/app_host.h"
#include "app/document/model_change.h"
#include "model/magmode.h"
#include "view3d/glbond.h"
#include "view3d/glplane.h"
#include "view3d/glspin.h"
#include "view3d/glwidget.h"
#include "view3d/glwidget_export.h"
#include "widgets/app_settings.h"
#include "widgets/messages.h"
#include "widgets/theme_notifier.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QFile>
#include <QPointer>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>

#include <cmath>

namespace {

// Entry i here labels entry i of kPasteKinds. That index travels in the action's data, so a new
// kind needs both arrays, the menu loop's bound of 5 and the range check in pasteValues changed
// together.
const char* const kPasteTexts[] = {"paste value", "paste row (3 values)", "paste column (3 values)",
                                   "paste UB matrix (9 values)", "paste transposed UB matrix (9 values)"};
const ubcalc::Paste kPasteKinds[] = {ubcalc::Paste::Value, ubcalc::Paste::Row, ubcalc::Paste::Column,
                                     ubcalc::Paste::Matrix, ubcalc::Paste::Transposed};

} // namespace

UB_window::UB_window(QWidget* parent) : QDialog(parent), ui(new Ui::UB_window)
{
    ui->setupUi(this);
    connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, &UB_window::setStylesheet);
    AppHost* host = appHostOf(parent);
    // This unit cell stays in force when there is no host or no current phase, because readCell
    // then leaves cell untouched and still computes the bases from it.
    cell << 1, 1, 1, 90, 90, 90;
    readCell();
    if (host) {
        // Both start equal: followModel takes over a later model matrix only while UB still equals
        // modelUB.
        UB = modelUB = host->currentOrientation();
        windowlife::follow(this, host->modelNotifier(), &UB_window::followModel);
    }
    Eigen::Vector3d z, x;
    // The zero tolerance makes this an exact test: only a matrix whose nine elements are all 0
    // counts as unset and leaves the direction boxes as they are.
    if (!UB.isZero(0.0) && ubcalc::startDirections(UB, z, x)) {
        ui->vec1H->setValue(z.x());
        ui->vec1K->setValue(z.y());
        ui->vec1L->setValue(z.z());
        ui->vec2H->setValue(x.x());
        ui->vec2K->setValue(x.y());
        ui->vec2L->setValue(x.z());
    }
    // Connected after the boxes have been filled above, so the suggested directions do not count
    // as typed. Otherwise OK would recalculate the matrix from them even if nobody had touched a
    // box.
    for (QDoubleSpinBox* box : {ui->vec1H, ui->vec1K, ui->vec1L, ui->vec2H, ui->vec2K, ui->vec2L})
        connect(box, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, [this] { directionsTyped = true; });
    for (QComboBox* type : {ui->vec1type, ui->vec2type})
        connect(type, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this] { directionsTyped = true; });
    ui->UB_table->setRowCount(3);
    ui->UB_table->setColumnCount(3);
    ui->UB_table->horizontalHeader()->hide();
    ui->UB_table->verticalHeader()->hide();
    ui->UB_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    ui->UB_table->verticalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // Every cell gets an item here. The text keeps seven significant digits, so 0.123456789
    // appears as 0.1234568, and that is the number getUB reads back.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            ui->UB_table->setItem(r, c, new QTableWidgetItem(QStringLiteral("%1").arg(UB(r, c), 0, 'g', 7)));
    // Taken from the finished table rather than from UB, so followModel compares text with text
    // and rounding or number format cannot look like an edit.
    modelTexts = tableTexts();
    const QChar delta(0x0394);
    ui->omegaLabel->setText(delta + QString(QChar(0x03c9)) + QStringLiteral(" :"));
    ui->chiLabel->setText(delta + QString(QChar(0x03c7)) + QStringLiteral(" :"));
    ui->phiLabel->setText(delta + QString(QChar(0x03c6)) + QStringLiteral(" :"));
    ui->UB_table->setContextMenuPolicy(Qt::CustomContextMenu);
    // The slot's name lacks the on_object_signal pattern by which setupUi connects the button, box
    // and slider slots, so it needs its own connect.
    connect(ui->UB_table, &QWidget::customContextMenuRequested, this, &UB_window::on_customTableContextMenuRequested);
    const bool faces = host && !host->phaseList().empty() && !host->phaseList().front()->absorption.planes.empty();
    if (faces) {
        buildSampleView();
    } else {
        // No crystal to show: the window is the left column alone.
        delete ui->sampleColumn;
        ui->sampleColumn = nullptr;
        resize(50, 550);
    }
}

// Takes the current phase's cell. An index that is negative or past the list keeps the previous
// cell; the two bases are recomputed either way, so they match cell after every call.
void UB_window::readCell()
{
    if (AppHost* host = appHostOf(parentWidget())) {
        const PhaseView phases = host->phaseList();
        const int current = host->currentPhase();
        if (current >= 0 && std::size_t(current) < phases.size()) {
            const std::array<double, 6> c = phases[std::size_t(current)]->cell();
            for (int i = 0; i < 6; ++i)
                cell(i) = c[size_t(i)];
        }
    }
    ubcalc::latticeBases(cell, directBasis, reciprocalBasis);
}

QStringList UB_window::tableTexts() const
{
    QStringList texts;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            texts << (ui->UB_table->item(r, c) ? ui->UB_table->item(r, c)->text() : QString());
    return texts;
}

void UB_window::followModel(const ModelChange& change)
{
    AppHost* host = appHostOf(parentWidget());
    if (!host) return;
    readCell();
    if (change.has(ModelChange::Orientation)) {
        // A matrix the person works on (typed, pasted, computed, turned) stays; one that only shows the
        // model's follows it.
        const Eigen::Matrix3d now = host->currentOrientation();
        // UB differs from modelUB after a calculation or refinement, while typing, pasting and
        // turning change only the texts, so both tests are needed. With an omega offset of 5, for
        // instance, UB still equals modelUB but the table does not match modelTexts, and the
        // turned matrix is kept.
        if (UB == modelUB && tableTexts() == modelTexts && now != modelUB) {
            UB = now;
            setUB(UB);
            modelTexts = tableTexts();
        }
        // Updated even when the table was left alone. UB then differs from modelUB, and the window
        // stays detached from the model for as long as they differ.
        modelUB = now;
    }
    // The crystal's faces come from the first phase, so only a change there needs them rebuilt;
    // for other changes the stored sample is drawn again at the current offsets.
    if (change.touchesPhase(0))
        initialize();
    else
        redraw();
}

UB_window::~UB_window()
{
    // An animation may still be on the stack, inside its processEvents call, when the window is
    // destroyed. The actors go now, before the base class destructor takes down the child widgets.
    ++animation;
    if (view) view->scene.deleteAllActors();
    delete ui;
}

void UB_window::buildSampleView()
{
    AppHost* host = appHostOf(parentWidget());
    const App_settings defaults;
    const App_settings& p = host ? host->preferences() : defaults;
    view = makePreferredView(ui->bgrFrame, p, QStringLiteral("ucplot"));
    view->setMinimumSize(300, 300);
    placeView(ui->verticalLayout, view);
    ui->exportButton->setFocusPolicy(Qt::NoFocus);
    ui->exportButton->setToolTip(tr("export plot"));
    // Colours are set before the first drawing. At this point drawings is still 0, so
    // setStylesheet does not redraw a sample that initialize has yet to build.
    setStylesheet(p.themeColor, p.darkMode);
    initialize();
}

void UB_window::setUB(const Eigen::Matrix3d& M)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            QTableWidgetItem* item = ui->UB_table->item(r, c);
            if (!item) ui->UB_table->setItem(r, c, item = new QTableWidgetItem);
            item->setText(ubcalc::cellText(M(r, c)));
        }
}

Eigen::Matrix3d UB_window::getUB() const
{
    Eigen::Matrix3d M;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            const QTableWidgetItem* item = ui->UB_table->item(r, c);
            bool ok = false;
            const double v = item ? item->text().toDouble(&ok) : 0.0;
            M(r, c) = ok && std::isfinite(v) ? v : 0.0;
        }
    return M;
}

void UB_window::takeRefined(const Eigen::Matrix3d& M)
{
    UB = M;
    setUB(M);
    redraw();
}

samplescene::Show UB_window::shown() const
{
    samplescene::Show s;
    s.frame = ui->BLframe->isChecked();
    s.direct = ui->directAxes->isChecked();
    s.reciprocal = ui->reciprocalAxes->isChecked();
    s.edges = ui->edges->isChecked();
    s.faces = ui->faces->isChecked();
    return s;
}

void UB_window::initialize()
{
    if (!view) return;
    AppHost* host = appHostOf(parentWidget());
    if (!host || host->phaseList().empty()) return;
    const AbsorptionCorrection& shape = host->phaseList().front()->absorption;
    // The record's planes were placed with the model's matrix: that matrix brings them back into the
    // crystal frame, whatever this window's table holds. Without one only the axes are drawn.
    QString why;
    samplescene::crystalFromPlanes(shape.planes, shape.viewMatrix, host->preferences().instrument.trans,
                                   host->currentOrientation(), ubcalc::busingLevy(cell), sample, &why);
    // Set on success too: why starts empty on each call, so a reason shown by an earlier attempt
    // does not linger.
    view->setToolTip(why);
    drawSample(Eigen::Matrix3d::Identity(), samplescene::Beams());
}

// R carries the goniometer turn and UB is used without offsets. Passing the table's already turned
// matrix instead would apply the offsets twice.
void UB_window::drawSample(const Eigen::Matrix3d& R, const samplescene::Beams& beams)
{
    if (!view) return;
    AppHost* host = appHostOf(parentWidget());
    const App_settings defaults;
    const App_settings& p = host ? host->preferences() : defaults;
    const Eigen::Matrix3d B = ubcalc::busingLevy(cell);
    // G = R T U; no crystal is placed while the matrix is unset or singular.
    Eigen::Matrix3d G = Eigen::Matrix3d::Zero();
    // Multiplying UB by the inverse of B removes the cell and leaves the pure orientation U. The
    // inverse is taken only after the invertibility test has passed.
    const Eigen::FullPivLU<Eigen::Matrix3d> lu(B);
    if (lu.isInvertible() && UB.allFinite() && Eigen::FullPivLU<Eigen::Matrix3d>(UB).isInvertible())
        G = R * p.instrument.trans * UB * lu.inverse();
    drawn = samplescene::draw(sample, directBasis, reciprocalBasis, G, R, shown(), beams);
    // Tells setStylesheet that there is a picture to redraw when the theme changes.
    ++drawings;

    GLScene& scene = view->scene;
    scene.deleteAllActors();
    const double e = drawn.cellEdge;
    view->setcell(e, e, e, 90, 90, 90);
    for (const samplescene::Arrow& a : drawn.arrows)
        GLSpin(a.name, &scene, 0.5 * a.vector, a.vector, a.radius, a.head1, a.head2, a.colour, true, QString(),
               p.darkMode, p.objectResolution);
    for (const samplescene::Rod& r : drawn.rods)
        scene.addActor(new GLBond(QString(), &scene, r.centre, r.axis, r.radius, r.colour, r.colour, false, r.resolution));
    for (const samplescene::Polygon& f : drawn.polygons)
        scene.addActor(new GLPlane(QString(), &scene, false, f.position, f.corners, Eigen::Vector3d(0, 0, -100),
                                   f.colour, 100));
    view->update();
}

void UB_window::redraw()
{
    if (!view) return;
    AppHost* host = appHostOf(parentWidget());
    const Instrument in = host ? host->preferences().instrument : Instrument();
    drawSample(ubcalc::goniometer(in, ui->omegaOffset->value(), ui->chiOffset->value(), ui->phiOffset->value()),
               samplescene::Beams());
}

void UB_window::animateReflection(const Eigen::Vector4d& angles, const Eigen::Vector3d& kf)
{
    if (!view) return;
    AppHost* host = appHostOf(parentWidget());
    if (!host) return;
    std::vector<samplescene::Frame> frames;
    if (!samplescene::reflectionFrames(host->preferences().instrument, angles, kf, samplescene::drawingSize(sample),
                                       ui->animate->isChecked(), frames))
        return;
    // Each run takes its own number. A reflection started from within processEvents raises the
    // counter, so the older loop finds a different value when control returns to it and stops.
    const int mine = ++animation;
    const QPointer<UB_window> alive(this);
    // Each frame is painted before the next: events go through, so a closed window or a newer reflection
    // ends this one. (Other drawings only schedule a repaint: no events run inside a slot or the constructor.)
    for (const samplescene::Frame& f : frames) {
        drawSample(f.R, f.beams);
        view->repaint();
        QCoreApplication::processEvents();
        // The pointer is tested first because animation is a member: once the window is destroyed,
        // reading it would touch freed memory.
        if (!alive || animation != mine) return;
    }
}

void UB_window::on_BLframe_clicked(bool) { redraw(); }
void UB_window::on_directAxes_clicked(bool) { redraw(); }
void UB_window::on_reciprocalAxes_clicked(bool) { redraw(); }
void UB_window::on_edges_clicked(bool) { redraw(); }
void UB_window::on_faces_clicked(bool) { redraw(); }

bool UB_window::exportPicture(const QString& fileName, int zoom, QString* why, bool* cancelled)
{
    if (!view) return false;
    AppHost* host = appHostOf(parentWidget());
    const App_settings defaults;
    const windowlife::Calculation hold(*this); // the view drawn is this window's
    return viewexport::exportView(this, *view, host ? host->preferences() : defaults, viewexport::Texts(), fileName,
                                  zoom, why, cancelled, [&hold] { return hold.stopAsked(); });
}

void UB_window::on_exportButton_clicked()
{
    if (!view) return;
    AppHost* host = appHostOf(parentWidget());
    QString name;
    int zoom = 1;
    if (!viewexport::askTarget(this, host ? host->openDirectory() : QString(), &name, &zoom)) return;
    QString why;
    bool cancelled = false;
    // A cancelled export also returns false, but the person asked for it, so no warning appears.
    if (!exportPicture(name, zoom, &why, &cancelled) && !cancelled) messages::warn(this, why);
}

void UB_window::setStylesheet(const QString& theme, bool dark)
{
    if (!view) return;
    AppHost* host = appHostOf(parentWidget());
    const App_settings defaults;
    const App_settings& p = host ? host->preferences() : defaults;
    view->setClearcolor(dark ? p.darkFrame : p.lightFrame);
    view->textColor = dark ? p.darkText : p.lightText;
    // Only these four themes take a separate dark icon. Purple in dark mode looks for
    // Purple/icon_export_hover_dark.png; a theme outside the list uses icon_export_hover.png in
    // both modes.
    const bool darkIcon = dark && QStringList{"Purple", "Red", "Yellow", "Graphite"}.contains(theme);
    const QString icon = QStringLiteral(":/resources/icons/") + theme + QStringLiteral("/icon_export_hover") +
                         (darkIcon ? QStringLiteral("_dark") : QString()) + QStringLiteral(".png");
    // Without the icon the button keeps its word: an empty square would not say what it does.
    if (QFile::exists(icon)) {
        ui->exportButton->setText(QString());
        ui->exportButton->setFixedSize(28, 28);
        ui->exportButton->setIcon(QIcon(icon));
        ui->exportButton->setIconSize(QSize(27, 27));
    }
    if (drawings > 0) redraw(); // the labels take the mode's colour
}

void UB_window::on_getUB_clicked()
{
    calcUBWindow = new calcUB_window(this);
    if (windowTitle().contains(QLatin1String("Cryocradle")))
        calcUBWindow->setWindowTitle(QStringLiteral("Calculate UB matrix"));
    calcUBWindow->show();
    calcUBWindow->raise();
    calcUBWindow->activateWindow();
}

// Shows the refusal itself, so callers only return on false and must not use M or report the
// reason again.
bool UB_window::fromDirections(Eigen::Matrix3d* M)
{
    AppHost* host = appHostOf(parentWidget());
    const QString geometry = host ? host->preferences().instrument.scattGeom : QString();
    const ubcalc::Direction z{Eigen::Vector3d(ui->vec1H->value(), ui->vec1K->value(), ui->vec1L->value()),
                              ui->vec1type->currentIndex() == 1};
    const ubcalc::Direction x{Eigen::Vector3d(ui->vec2H->value(), ui->vec2K->value(), ui->vec2L->value()),
                              ui->vec2type->currentIndex() == 1};
    QString why;
    if (ubcalc::fromOrientation(cell, z, x, geometry, *M, &why)) return true;
    messages::warn(this, why);
    return false;
}

void UB_window::on_calcUB_clicked()
{
    Eigen::Matrix3d M;
    if (!fromDirections(&M)) return;
    directionsTyped = false;
    UB = M;
    setUB(UB);
    for (QObject* o : std::initializer_list<QObject*>{ui->omegaOffset, ui->chiOffset, ui->phiOffset, ui->omegaSlider,
                                                      ui->chiSlider, ui->phiSlider}) {
        // The new matrix is the base for offsets of 0. Unblocked, each reset would run rotateUB
        // and redraw. As the slots that keep box and slider together stay silent too, both are
        // reset explicitly.
        const QSignalBlocker quiet(o);
        if (auto* box = qobject_cast<QDoubleSpinBox*>(o)) box->setValue(0.0);
        if (auto* slider = qobject_cast<QSlider*>(o)) slider->setValue(0);
    }
    drawSample(Eigen::Matrix3d::Identity(), samplescene::Beams());
}

void UB_window::offsetsChanged()
{
    rotateUB(ui->omegaOffset->value(), ui->chiOffset->value(), ui->phiOffset->value());
}

namespace {

// The slider holds whole numbers, cut towards zero: 12.7 gives 12 and -12.7 gives -12. Without the
// blocker the slider's own slot would write 12 back into the box and the typed fraction would be
// lost.
void follow(QSlider* slider, double value)
{
    const QSignalBlocker quiet(slider);
    slider->setValue(int(std::trunc(value)));
}

// Moving the slider replaces any fraction in the box, so from 12.7 a move to 13 gives 13.0. The
// blocker keeps this to one rotation per move.
void follow(QDoubleSpinBox* box, int value)
{
    const QSignalBlocker quiet(box);
    box->setValue(value);
}

} // namespace

void UB_window::on_omegaOffset_valueChanged(double v)
{
    follow(ui->omegaSlider, v);
    offsetsChanged();
}

void UB_window::on_chiOffset_valueChanged(double v)
{
    follow(ui->chiSlider, v);
    offsetsChanged();
}

void UB_window::on_phiOffset_valueChanged(double v)
{
    follow(ui->phiSlider, v);
    offsetsChanged();
}

void UB_window::on_omegaSlider_valueChanged(int v)
{
    follow(ui->omegaOffset, v);
    offsetsChanged();
}

void UB_window::on_chiSlider_valueChanged(int v)
{
    follow(ui->chiOffset, v);
    offsetsChanged();
}

void UB_window::on_phiSlider_valueChanged(int v)
{
    follow(ui->phiOffset, v);
    offsetsChanged();
}

// Always turns the stored UB and never saves the result there, so offsets are absolute: omega 5
// followed by omega 8 gives a turn of 8, not 13. UB has to stay unturned for this to hold.
void UB_window::rotateUB(double omega, double chi, double phi)
{
    AppHost* host = appHostOf(parentWidget());
    if (!host) return;
    setUB(ubcalc::withOffsets(UB, host->preferences().instrument, omega, chi, phi));
    if (view) drawSample(ubcalc::goniometer(host->preferences().instrument, omega, chi, phi), samplescene::Beams());
}

void UB_window::on_customTableContextMenuRequested(const QPoint& point)
{
    // popup returns at once and pasteValues runs later, so the clicked point is kept for finding
    // the target cell then.
    menuPoint = point;
    const int n = int(ubcalc::clipboardNumbers(QApplication::clipboard()->text()).size());
    auto* menu = new QMenu(ui->UB_table);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (int i = 0; i < 5; ++i) {
        QAction* a = menu->addAction(QLatin1String(kPasteTexts[i]));
        a->setData(i);
        a->setEnabled(ubcalc::pasteAllowed(kPasteKinds[i], n));
        connect(a, &QAction::triggered, this, &UB_window::pasteValues);
    }
    menu->popup(ui->UB_table->viewport()->mapToGlobal(point));
}

void UB_window::pasteValues()
{
    const auto* action = qobject_cast<QAction*>(sender());
    if (!action) return;
    const int kind = action->data().toInt();
    if (kind < 0 || kind > 4) return;
    const QModelIndex at = ui->UB_table->indexAt(menuPoint);
    // Read again at the click, since the clipboard may have changed while the menu was open.
    const std::vector<double> values = ubcalc::clipboardNumbers(QApplication::clipboard()->text());
    // Changes the table only. The new text no longer matches modelTexts, which keeps followModel
    // from overwriting it, and OK picks it up through getUB.
    for (const ubcalc::PastedCell& c : ubcalc::pasteCells(kPasteKinds[kind], values, at.row(), at.column()))
        ui->UB_table->item(c.row, c.column)->setText(QString::number(c.value, 'g', 6));
}

void UB_window::on_buttonBox_accepted()
{
    AppHost* host = appHostOf(parentWidget());
    if (!host) return;
    // Directions typed since the last calculation are what OK takes: the matrix of them, at the offsets.
    if (directionsTyped) {
        Eigen::Matrix3d fresh;
        // The message has been shown, and the dialog stays open with the directions still marked
        // as typed, so the next OK tries them again.
        if (!fromDirections(&fresh)) return;
        UB = fresh;
        directionsTyped = false;
        // Must come before getUB: it writes the fresh matrix, turned by the current offsets, into
        // the table that is read next.
        rotateUB(ui->omegaOffset->value(), ui->chiOffset->value(), ui->phiOffset->value());
    }
    const Eigen::Matrix3d M = getUB();
    QString why;
    // a refusal has shown its message already
    if (host->changeOrientation(nullptr, &M, &why)) accept();
}

// OK, Cancel, Esc and the title bar's close (through QDialog::closeEvent) all end here; a dialog hidden
// this way gets no close event, so the animation stops and the main window forgets it here.
void UB_window::done(int result)
{
    // A frame loop waiting in processEvents sees the changed number and returns instead of drawing
    // on into a hidden dialog.
    ++animation;
    if (AppHost* host = appHostOf(parentWidget())) host->forgetToolWindow(this);
    QDialog::done(result);
}

void UB_window::closeEvent(QCloseEvent* event)
{
    ++animation;
    if (AppHost* host = appHostOf(parentWidget())) host->forgetToolWindow(this);
    QDialog::closeEvent(event);
}
