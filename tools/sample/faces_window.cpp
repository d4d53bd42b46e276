/*
 * Runs the dialog in which a crystal's faces are drawn over its photographs, edited in a table and
 * stored in the crystal's record on acceptance. A face lives both in the view's planes and as a
 * table row, and the same position must mean the same face in both. Distances are millimetres in
 * table and record but scene units in the view, with modelScale between them. An edit changes the
 * plane, rewrites its row from the plane and recalculates the edges. Playback, step buttons and
 * turns change the photograph by moving the horizontal slider. Signals are blocked where code
 * fills widgets, so their slots do not take it for user input.
 */
#include "faces_window.h"

#include "ui_faces_window.h"

#include "crystal_frames.h"
#include "model/regularfile.h"
#include "widgets/messages.h"
#include "widgets/theme.h"

#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QImageReader>
#include <QMenu>
#include <QSettings>
#include <QSignalBlocker>
#include <QSurfaceFormat>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <set>

namespace {

// The item has no parent here; the table takes ownership when the caller passes it to setItem.
QTableWidgetItem* centred(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

// Six significant digits without trailing zeros: 0.5 shows as "0.5", and 12345.67 as "12345.7".
QString number(double v)
{
    return QString::number(v, 'g', 6);
}

} // namespace

// The order of the steps matters: theme colours before the buttons that use them, labUB before the
// view matrix, the stored settings before the scale, and the scale, view matrix and photographs
// before the faces. The host is kept as a reference and must outlive the window.
Faces_window::Faces_window(FacesHost& host, QString caller, std::function<void()> onAccepted, QWidget* parent)
    : QDialog(parent), ui(new Ui::Faces_window), host(host), caller(std::move(caller)), onAccepted(std::move(onAccepted))
{
    ui->setupUi(this);
    // The view draws its lines with the fixed-function state beside its shaders.
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setSamples(host.multiSamples());
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setOption(QSurfaceFormat::DeprecatedFunctions);
    // The format has to reach the view before it is first shown, because its OpenGL context is
    // created from it.
    ui->widget->setFormat(format);
    ui->widget->setMinimumWidth(408);
    setMinimumWidth(760);

    QSettings settings;
    settings.beginGroup(QStringLiteral("Quorvex"));
    const bool dark = settings.value(QStringLiteral("view/darkMode"), false).toBool();
    const QString accent = settings.value(QStringLiteral("view/themeColor"), QStringLiteral("Blue")).toString();
    // Set before themeButtons, which builds the border colour into the style sheets of the
    // rotation buttons.
    colorButtonBorder = dark ? QColor(100, 100, 100) : QColor(205, 205, 205);
    themeButtons(accent, dark);

    ui->chilabel->setText(QString(QChar(0x03C7)) + QStringLiteral(" = "));
    ui->philabel->setText(QString(QChar(0x03C6)) + QStringLiteral(" = "));
    ui->chioffsetlabel->setText(QString(QChar(0x03C7)) + QStringLiteral(": "));
    ui->right->setToolTip(QStringLiteral("in Busing & Levy reference"));
    ui->up->setToolTip(QStringLiteral("in Busing & Levy reference"));
    ui->tableWidget->setColumnCount(5);
    ui->tableWidget->setHorizontalHeaderLabels({"h", "k", "l", "d", "used"});
    ui->tableWidget->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    ui->tableWidget->verticalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->tableWidget->verticalHeader(), &QWidget::customContextMenuRequested, this, &Faces_window::rowMenu);
    connect(ui->tableWidget, &QTableWidget::cellClicked, this, &Faces_window::cellClicked);
    connect(ui->tableWidget, &QTableWidget::cellChanged, this, &Faces_window::cellChanged);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    ui->widget->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->widget, &QWidget::customContextMenuRequested, this, &Faces_window::viewMenu);
    connect(&playTimer, &QTimer::timeout, this, &Faces_window::nextPlaybackFrame);
    {
        // Position 0 in the middle stands for the value of the chosen cell, so the range must stay
        // symmetric about it.
        const QSignalBlocker block(ui->paramSlider);
        ui->paramSlider->setRange(-50, 50);
        ui->paramSlider->setValue(0);
    }
    resetSlider(false);

    GLWidget2* view = ui->widget;
    // addPlane makes just the table row; the drawn face must take the same position in the view's
    // planes, or rows and faces no longer match.
    view->faceDrawn = [this](const Plane& f) { addPlane(f.hkl, f.constant); };
    view->facePicked = [this](int row) { setActivePlane(row); };
    view->modelChanged = [this](const facesmodel::Intersections& x) { showIntersections(x); };

    resize(settings.value(QStringLiteral("FCsize"), QSize(1037, 723)).toSize());
    move(settings.value(QStringLiteral("FCpos"), QPoint(200, 200)).toPoint());
    settings.endGroup();

    const Instrument in = host.instrument();
    // Takes Miller indices to the instrument's axes. It must be known before setViewmatrix and
    // restoreFaces, which form face normals from it.
    labUB = in.trans * host.orientationMatrix();
    view->labUB = labUB;

    const AbsorptionCorrection& c = host.crystal();
    GLWidget2::Colours& k = view->colours;
    // Starts from the default colours, with the background following the dark mode; stored colours
    // replace them one by one further down. k refers to the view's own set, so the assignments
    // take effect there directly.
    k = GLWidget2::Colours();
    k.background = dark ? Qt::black : Qt::white;
    {
        const QSignalBlocker b1(ui->lowerAngle), b2(ui->upperAngle), b3(ui->spinBox), b4(ui->horizontalSlider);
        ui->lowerAngle->setValue(-175);
        ui->upperAngle->setValue(175);
        ui->spinBox->setValue(-175);
        // Without photographs the range of -175 to 175 degrees is walked in 70 steps of 5 degrees,
        // which is also the fallback in on_horizontalSlider_valueChanged.
        ui->horizontalSlider->setRange(0, 70);
    }
    view->frameStep = 5;
    view->reset(-175, 175, -175, 1);
    // The sense of 1 passed to reset is a placeholder until this call works out the real one from
    // the instrument and the axis boxes.
    setViewmatrix();
    view->rotateBy(view->currentAngle, 0, 0);
    const bool stored = !c.crystalFramesPath.isEmpty();
    if (stored) {
        // A stored axis text that the box does not offer gives -1 and leaves the box as it was.
        const int r = ui->right->findText(c.frameRight), u = ui->up->findText(c.frameUp);
        if (r >= 0) ui->right->setCurrentIndex(r);
        if (u >= 0) ui->up->setCurrentIndex(u);
        // The box takes whole degrees, so a stored chi of 54.7 becomes 55.
        ui->spinBox_2->setValue(int(std::lround(c.frameChi)));
        ui->xoffset->setValue(c.xoffset);
        ui->yoffset->setValue(c.yoffset);
        ui->zoffset->setValue(c.zoffset);
        ui->xoffset_camera->setValue(c.xoffset_camera);
        ui->yoffset_camera->setValue(c.yoffset_camera);
        ui->chioffset->setValue(c.chioffset);
        ui->circleRadius->setValue(c.circleRadius);
        // A stored zoom of 0 would make modelScale 0, and the distances in the table are found by
        // dividing by it.
        ui->zoom->setValue(std::max(c.zoom, facesmodel::kMinZoom));
        // Same order as colourOf and the button arrays, since the loop below pairs them by
        // position.
        const RgbaColor* stored6[] = {&c.crosshairColor, &c.edgeColor,          &c.selectedEdgeColor,
                                      &c.planeColor,     &c.selectedPlaneColor, &c.bgrColor};
        // A colour missing from the record keeps its default.
        for (int i = 0; i < 6; ++i)
            if (stored6[i]->isValid()) colourOf(i) = QColor(stored6[i]->red, stored6[i]->green, stored6[i]->blue);
        ui->planeAlpha->setValue(c.planeAlpha);
        ui->selectedPlaneAlpha->setValue(c.selectedPlaneAlpha);
    }
    // Read back from the box rather than left to its slot, since a box set to the value it already
    // shows sends no signal. A zoom of 5 gives 1 scene unit per mm.
    modelScale = ui->zoom->value() / 5;
    view->modelScale = modelScale;
    view->circleRadius = ui->circleRadius->value();
    QToolButton* buttons[] = {ui->crosshairColor, ui->edgeColor, ui->selectedEdgeColor,
                              ui->planeColor,     ui->selectedPlaneColor, ui->bgrColor};
    for (int i = 0; i < 6; ++i)
        setButtonColour(buttons[i], colourOf(i));
    // A stored series that cannot be read leaves the default range; its message says why.
    if (stored) loadFrames({c.crystalFramesPath});
    // Comes last because loadFrames empties the table and may change the view matrix, and the
    // faces are placed with that matrix and modelScale.
    restoreFaces(c);
}

// The timer is a member and so lives longer than ui, which its slot reads; it is stopped before ui
// is deleted.
Faces_window::~Faces_window()
{
    playTimer.stop();
    delete ui;
}

// Numbers the six colours: 0 crosshair, 1 edge, 2 selected edge, 3 plane, 4 selected plane, 5
// background. The button arrays, the dialog titles and the stored colours follow the same order.
// An index outside it is clamped, so -1 gives the crosshair and 9 the background. The reference
// points into the view, so writing to it changes what is drawn at the next repaint.
QColor& Faces_window::colourOf(int which)
{
    GLWidget2::Colours& k = ui->widget->colours;
    QColor* all[] = {&k.crosshair, &k.edge, &k.selectedEdge, &k.plane, &k.selectedPlane, &k.background};
    return *all[std::clamp(which, 0, 5)];
}

void Faces_window::setButtonColour(QToolButton* button, const QColor& colour)
{
    button->setStyleSheet(QStringLiteral("QToolButton{ background: %1; border: 1px solid %2; border-radius: 4px;} "
                                         "QToolButton:pressed { border-width: 2px;}")
                              .arg(colour.name(), colorButtonBorder.name()));
}

void Faces_window::update_GLwidget()
{
    ui->widget->update();
}

// which must be 0 to 5, as it indexes both arrays directly. The dialog is not modal: show()
// returns at once, and the dialog deletes itself when closed.
void Faces_window::openColour(int which)
{
    static const char* const titles[] = {"Set crosshair color",  "Set edge color",          "Set selected edge color",
                                         "Set plane color",      "Set selected plane color", "Set background color"};
    QToolButton* buttons[] = {ui->crosshairColor, ui->edgeColor, ui->selectedEdgeColor,
                              ui->planeColor,     ui->selectedPlaneColor, ui->bgrColor};
    auto* dialog = new Color_window(this, buttons[which], QStringLiteral("faceswindow"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QString::fromLatin1(titles[which]));
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

// The button tells which colour is meant: its position in the array is the index for colourOf. A
// button that is not among the six changes no colour.
void Faces_window::colorChosen(QToolButton* button, const QColor& colour, const QString&, const QString&)
{
    QToolButton* buttons[] = {ui->crosshairColor, ui->edgeColor, ui->selectedEdgeColor,
                              ui->planeColor,     ui->selectedPlaneColor, ui->bgrColor};
    for (int i = 0; i < 6; ++i)
        if (buttons[i] == button) {
            colourOf(i) = colour;
            setButtonColour(button, colour);
        }
    update_GLwidget();
}

// Brings the record's faces into the view and the table. Each record row holds h, k, l, the
// distance in mm and, if there is a fifth column, the frame angle, which is otherwise taken as 0.
void Faces_window::restoreFaces(const AbsorptionCorrection& c)
{
    if (c.faces.rows() == 0 || c.faces.cols() < 4) return;
    GLWidget2* view = ui->widget;
    for (Eigen::Index i = 0; i < c.faces.rows(); ++i) {
        const Eigen::Vector3d hkl(c.faces(i, 0), c.faces(i, 1), c.faces(i, 2));
        const int angle = c.faces.cols() >= 5 ? int(c.faces(i, 4)) : 0;
        Plane f(Eigen::Vector3d(1, 0, 0), 0.0);
        // A row whose normal cannot be formed is left out of both the planes and the table, which
        // keeps their positions in step.
        if (!facesmodel::faceFromRow(hkl, c.faces(i, 3), angle, modelScale, labUB, viewMatrix, f)) continue;
        view->planes.push_back(f);
        // A plane's constant is minus its distance in scene units. With modelScale 2, a distance
        // of 0.12 mm gives -0.24, which addPlane divides back to 0.12.
        addPlane(hkl, -c.faces(i, 3) * modelScale);
    }
    // One calculation after the last face is enough, since the corners depend on all faces
    // together.
    view->calcIntersections();
    view->update();
}

// Appends a row for a face with the given indices and plane constant (scene units, negative for a
// positive distance). The used cell stays empty until showIntersections fills it.
void Faces_window::addPlane(const Eigen::Vector3d& hkl, double constant)
{
    QTableWidget* t = ui->tableWidget;
    // Without the block, setting the first cell would run cellChanged, which reads the h, k and l
    // cells before all three exist.
    const QSignalBlocker block(t);
    const int row = t->rowCount();
    t->insertRow(row);
    for (int c = 0; c < 3; ++c)
        t->setItem(row, c, centred(number(facesmodel::r2(hkl(c)))));
    t->setItem(row, 3, centred(number(facesmodel::r2(-constant / modelScale))));
    t->setItem(row, 4, centred(QString()));
}

// Makes the row show what the plane really holds, so after a refused edit the old numbers come
// back. The row must have a plane and its first four items.
void Faces_window::writeRow(int row)
{
    const Plane& f = ui->widget->planes[std::size_t(row)];
    // Writing the cells would otherwise start cellChanged, which itself ends in writeRow, and
    // would feed the rounded numbers back into the plane.
    const QSignalBlocker block(ui->tableWidget);
    for (int c = 0; c < 3; ++c)
        ui->tableWidget->item(row, c)->setText(number(facesmodel::r2(f.hkl(c))));
    ui->tableWidget->item(row, 3)->setText(number(facesmodel::r2(-f.constant / modelScale)));
}

// Up to two rows the column is left blank; from three on it says yes or no. The texts matter
// beyond display: on_buttonBox_accepted stores the faces whose cell reads "yes".
void Faces_window::showIntersections(const facesmodel::Intersections& x)
{
    QTableWidget* t = ui->tableWidget;
    const QSignalBlocker block(t);
    // Bounded by both lengths, because the table and the list of closed faces need not have the
    // same size at the moment of the call.
    for (int row = 0; row < t->rowCount() && std::size_t(row) < x.closed.size(); ++row)
        if (QTableWidgetItem* item = t->item(row, 4))
            item->setText(t->rowCount() > 2 ? (x.closed[std::size_t(row)] ? "yes" : "no") : QString());
}

void Faces_window::resetSlider(bool enabled)
{
    // Going back to the middle must not count as a move of the slider, which would edit the active
    // face.
    const QSignalBlocker block(ui->paramSlider);
    ui->paramSlider->setValue(0);
    ui->paramSlider->setEnabled(enabled);
}

// Makes a face active from the view, or none when the row is outside the table, such as the -1 of
// a click beside every face.
void Faces_window::setActivePlane(int row)
{
    if (row < 0 || row >= ui->tableWidget->rowCount()) {
        ui->tableWidget->clearSelection();
        activePlane = activeColumn = -1;
        resetSlider(false);
    } else {
        const QSignalBlocker block(ui->tableWidget);
        ui->tableWidget->selectRow(row);
        // Called directly, as selecting a row in code emits no cellClicked. Column 0 puts the
        // slider on the h index.
        cellClicked(row, 0);
    }
    ui->widget->activePlane = activePlane;
    ui->widget->update();
}

// Remembers the cell and its value as the centre of the slider's range. In the used column the
// slider is disabled, as there is no number to change.
void Faces_window::cellClicked(int row, int column)
{
    activePlane = row;
    activeColumn = column;
    const QTableWidgetItem* item = ui->tableWidget->item(row, column);
    selectedValue = item ? item->text().toDouble() : 0.0;
    resetSlider(column >= 0 && column <= 3);
    ui->widget->activePlane = activePlane;
    ui->widget->update();
}

// Takes over a number typed into the table. The used column and rows without a plane are ignored.
void Faces_window::cellChanged(int row, int column)
{
    std::vector<Plane>& planes = ui->widget->planes;
    if (row < 0 || std::size_t(row) >= planes.size() || column < 0 || column > 3) return;
    QTableWidget* t = ui->tableWidget;
    selectedValue = t->item(row, column)->text().toDouble();
    resetSlider(true);
    Plane& f = planes[std::size_t(row)];
    if (column < 3) {
        const Eigen::Vector3d hkl(t->item(row, 0)->text().toDouble(), t->item(row, 1)->text().toDouble(),
                                  t->item(row, 2)->text().toDouble());
        // A refused turn, as for (0 0 0), leaves the face as it was; after the message writeRow
        // puts its old indices back into the cells.
        if (!facesmodel::turnFace(f, hkl, labUB, viewMatrix))
            messages::warn(this, QStringLiteral("The indices (%1 %2 %3) give no face normal.")
                                    .arg(hkl.x()).arg(hkl.y()).arg(hkl.z()));
    } else {
        // The cell is in mm while moveFace takes scene units: 0.1 typed at modelScale 2 moves the
        // face to 0.2.
        facesmodel::moveFace(f, selectedValue * modelScale);
    }
    writeRow(row);
    ui->widget->calcIntersections();
    ui->widget->update();
}

// The new value is reckoned from selectedValue, not from the face's present one, so the steps of
// one drag do not add up. For an index cell holding 1 the slider runs from 0.5 to 1.5; for a
// distance it runs from 0 to twice the cell.
void Faces_window::on_paramSlider_valueChanged(int v)
{
    std::vector<Plane>& planes = ui->widget->planes;
    // After a delete or a click beside every face no face is active: the slider edits nothing.
    if (activePlane < 0 || std::size_t(activePlane) >= planes.size() || activeColumn < 0 || activeColumn > 3) {
        resetSlider(false);
        return;
    }
    Plane& f = planes[std::size_t(activePlane)];
    const double value = facesmodel::sliderValue(activeColumn, selectedValue, modelScale, v);
    if (activeColumn < 3) {
        // The other two indices come from the face, not from the cells, which are rounded to two
        // decimals.
        Eigen::Vector3d hkl = f.hkl;
        hkl(activeColumn) = value;
        facesmodel::turnFace(f, hkl, labUB, viewMatrix);
    } else {
        // sliderValue already answers in scene units, so modelScale is not applied again here.
        facesmodel::moveFace(f, value);
    }
    writeRow(activePlane);
    ui->widget->calcIntersections();
    ui->widget->update();
}

void Faces_window::rowMenu(const QPoint& pos)
{
    QHeaderView* header = ui->tableWidget->verticalHeader();
    const int row = header->logicalIndexAt(pos);
    if (row < 0) return; // below the last row
    // deletePlane takes its rows from the selection, so the row under the pointer has to be
    // selected before the menu opens.
    ui->tableWidget->selectRow(row);
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("Delete"), this, &Faces_window::deletePlane);
    menu->popup(header->mapToGlobal(pos));
}

// Deletes the rows selected across their full width; a selection of single cells deletes nothing.
// The set drops rows that appear in more than one range.
void Faces_window::deletePlane()
{
    QTableWidget* t = ui->tableWidget;
    std::set<int> rows;
    for (const QTableWidgetSelectionRange& r : t->selectedRanges())
        if (r.leftColumn() == 0 && r.rightColumn() == t->columnCount() - 1)
            for (int row = r.topRow(); row <= r.bottomRow(); ++row)
                rows.insert(row);
    std::vector<Plane>& planes = ui->widget->planes;
    {
        const QSignalBlocker block(t);
        // From the last row to the first, so that the remaining numbers stay valid: of rows 1 and
        // 3, removing 1 first would turn 3 into 2.
        for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
            t->removeRow(*it);
            if (std::size_t(*it) < planes.size()) planes.erase(planes.begin() + *it);
        }
    }
    // The active row may name no face now.
    activePlane = activeColumn = -1;
    ui->widget->activePlane = -1;
    resetSlider(false);
    ui->widget->calcIntersections();
    ui->widget->update();
}

void Faces_window::viewMenu(const QPoint& pos)
{
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("Adjust size"), this, &Faces_window::adjustViewSize);
    menu->popup(ui->widget->mapToGlobal(pos));
}

// Shrinks the window along the view's longer side, 5 pixels a step, until the view is square (the picture
// is undistorted and clicks land where drawn only then). One direction only: alternating would shrink the
// window step by step down to its minimum.
void Faces_window::adjustViewSize()
{
    // How far the view is from square: 612 by 600 gives 0.02, a tall view a negative value, and a
    // height of 0 counts as square.
    const auto excess = [this] {
        const QSize s = ui->widget->size();
        return s.height() > 0 ? double(s.width()) / s.height() - 1 : 0.0;
    };
    const double start = excess();
    if (std::abs(start) <= 0.001) return;
    const bool wide = start > 0;
    for (int step = 0; step < 400; ++step) {
        const QSize before = ui->widget->size();
        if (wide) resize(width() - 5, height());
        else resize(width(), height() - 5);
        // Gives the view its new size at once; otherwise the size read below would still be the
        // old one and the loop would end after its first step.
        if (layout()) layout()->activate();
        const double r = excess();
        // Ends when the excess reaches or passes zero, since 5 pixel steps seldom hit it exactly:
        // 602 by 600 goes to 597 by 600 and stops. An unchanged view size means it cannot shrink
        // further.
        if ((wide && r <= 0.001) || (!wide && r >= -0.001) || ui->widget->size() == before) return;
    }
}

// Changes how many scene units make a millimetre. The faces keep their place on the photograph, so
// their distances in mm change instead: 0.2 mm at zoom 5 (scale 1) reads 0.1 mm at zoom 10 (scale
// 2).
void Faces_window::on_zoom_valueChanged(double zoom)
{
    const double old = modelScale;
    modelScale = std::max(zoom, facesmodel::kMinZoom) / 5;
    ui->widget->modelScale = modelScale;
    QTableWidget* t = ui->tableWidget;
    // The planes already lie where they should, so the new texts must not reach cellChanged, which
    // would move them.
    const QSignalBlocker block(t);
    for (int row = 0; row < t->rowCount(); ++row)
        if (QTableWidgetItem* item = t->item(row, 3))
            item->setText(number(facesmodel::rescaledDistance(item->text().toDouble(), old, modelScale)));
    ui->widget->update();
}

void Faces_window::on_planeAlpha_valueChanged(int a)
{
    ui->widget->colours.planeAlpha = a;
    ui->widget->update();
}

void Faces_window::on_selectedPlaneAlpha_valueChanged(int a)
{
    ui->widget->colours.selectedPlaneAlpha = a;
    ui->widget->update();
}

void Faces_window::on_crosshair_clicked(bool checked)
{
    for (QWidget* w : {static_cast<QWidget*>(ui->label_4), static_cast<QWidget*>(ui->label_6),
                       static_cast<QWidget*>(ui->crosshairColor), static_cast<QWidget*>(ui->circleRadius)})
        w->setEnabled(checked);
    ui->widget->showCrosshair = checked;
    ui->widget->update();
}

void Faces_window::on_circleRadius_valueChanged(double r)
{
    ui->widget->circleRadius = r;
    ui->widget->update();
}

void Faces_window::on_hidePlanes_clicked(bool checked)
{
    ui->widget->hidePlanes = checked;
    ui->widget->update();
}

void Faces_window::on_hideModel_clicked(bool checked)
{
    ui->widget->hideModel = checked;
    ui->widget->update();
}

// The rotation buttons in the mode's colours and the photo player's buttons as the accent's pictures.
void Faces_window::themeButtons(const QString& accent, bool dark)
{
    const QColor background = dark ? QColor(49, 51, 55) : QColor(255, 255, 255);
    const QColor text = dark ? QColor(255, 255, 255) : QColor(0, 0, 0);
    const QString rotation = QStringLiteral("QToolButton{ background: %1; border: 1px solid %2; border-radius: 4px; "
                                            "color: %3} QToolButton:pressed { border-width: 2px;}")
                                 .arg(background.name(), colorButtonBorder.name(), text.name());
    for (QToolButton* b : {ui->plus90, ui->plus180, ui->minus90, ui->minus180})
        b->setStyleSheet(rotation);
    // Just these four accents use separate pictures in dark mode: Red takes icon_play_dark.png
    // there, Blue keeps icon_play.png.
    const bool darkSuffix = dark && QStringList{"Purple", "Red", "Yellow", "Graphite"}.contains(accent);
    const QString suffix = darkSuffix ? QStringLiteral("_dark") : QString();
    const struct
    {
        QPushButton* button;
        const char* icon;
        const char* tip;
        bool disabledBackground;
    } media[] = {{ui->playPushButton, "play", "Play", true},
                 {ui->playbackPushButton, "playback", "Play backwards", true},
                 {ui->stopPushButton, "stop", "Stop", true},
                 {ui->nextFramePushButton, "next", "Next photograph", false},
                 {ui->previousFramePushButton, "previous", "Previous photograph", false}};
    for (const auto& m : media) {
        m.button->setFocusPolicy(Qt::NoFocus);
        m.button->setText(QString());
        m.button->setFixedSize(32, 32);
        m.button->setIcon(QIcon(QStringLiteral(":/resources/icons/") + theme::knownAccent(accent) + "/icon_" +
                                QLatin1String(m.icon) + suffix + ".png"));
        m.button->setIconSize(QSize(27, 27));
        m.button->setToolTip(tr(m.tip));
        if (m.disabledBackground)
            m.button->setStyleSheet(QStringLiteral("QPushButton:disabled {    background: %1;}").arg(background.name()));
    }
    ui->stopPushButton->setEnabled(false);
}

// Works out the view matrix and the sense of rotation from the axis boxes, chi and the instrument,
// and hands both to the view. labUB must be current, since faces already present are turned with
// it.
void Faces_window::setViewmatrix()
{
    const Instrument in = host.instrument();
    Eigen::Matrix3d V;
    // The same axis chosen twice frames nothing: the last good matrix stays.
    if (!facesmodel::viewMatrixFor(ui->right->currentText(), ui->up->currentText(), ui->spinBox_2->value(), in.chisense, V))
        return;
    viewMatrix = V;
    ui->widget->viewMatrix = V;
    ui->widget->rotationSense = facesmodel::rotationSenseFor(in.trans, V, in.phisense);
    // The crystal is its faces' indices and distances: in the new frame they lie as the record will
    // compute them from the same axes and chi.
    std::vector<Plane>& planes = ui->widget->planes;
    if (planes.empty()) return;
    // Keeps the indices and the distance of each face and renews its normal. Corners and edges are
    // then out of date, hence the calculation after the loop.
    for (Plane& f : planes)
        facesmodel::turnFace(f, f.hkl, labUB, V);
    ui->widget->calcIntersections();
    ui->widget->update();
}

// The order of the arguments is the three offsets, chi, then the two camera offsets, unlike the
// values array in on_buttonBox_accepted, where chi comes last of the six.
void Faces_window::passOffsets()
{
    ui->widget->setOffsets(ui->xoffset->value(), ui->yoffset->value(), ui->zoffset->value(), ui->chioffset->value(),
                           ui->xoffset_camera->value(), ui->yoffset_camera->value());
}

void Faces_window::on_loadFrames_clicked()
{
    const QStringList files = QFileDialog::getOpenFileNames(this, QStringLiteral("Open file"), host.crystal().crystalFramesPath,
                                                            QStringLiteral("Image files (*.bmp *.jpg *.info)"));
    // A cancelled file dialog gives an empty list, which loadFrames turns down without a message.
    loadFrames(files);
}

// Opens a series either from one .info index or from two or more photographs, for which an index
// is written first. All checks come before the first change to the table or the view, so a refused
// series leaves both as they were. Returns true once the new series is shown.
bool Faces_window::loadFrames(const QStringList& fileNames)
{
    if (fileNames.isEmpty()) return false;
    // A pipe or device is refused before anything opens it: opening one waits for a writer.
    const auto openable = [this](const QString& f) {
        const QString refusal = regularfile::notRegular(f);
        if (!refusal.isEmpty()) {
            messages::error(this, refusal);
            return false;
        }
        QFile file(f);
        if (!file.open(QIODevice::ReadOnly)) {
            messages::error(this, QStringLiteral("Could not open file %1").arg(f));
            return false;
        }
        return true;
    };
    for (const QString& f : fileNames)
        if (!openable(f)) return false;
    crystalframes::Series s;
    QString indexPath, why;
    if (fileNames.size() == 1) {
        if (!fileNames.front().endsWith(QLatin1String(".info"))) {
            messages::error(this, QStringLiteral("Select at least 2 image files!"));
            return false;
        }
        indexPath = fileNames.front();
        if (!crystalframes::readIndex(indexPath, s, &why)) {
            messages::error(this, why);
            return false;
        }
        // The index may name files that are gone or are no regular files, so each gets the same
        // test as the files chosen by hand.
        for (const QString& f : s.files)
            if (!openable(f)) return false;
    } else {
        // Chosen photographs carry no angles of their own: range and chi come from the boxes and
        // are written to the index, through which the series can be opened again.
        s.files = fileNames;
        s.lower = ui->lowerAngle->value();
        s.upper = ui->upperAngle->value();
        s.chi = ui->spinBox_2->value();
        QByteArray text;
        indexPath = crystalframes::indexPathFor(fileNames.front());
        if (!crystalframes::indexText(host.instrument().name, s.chi, s.lower, s.upper, s.files, ui->right->currentText(),
                                      ui->up->currentText(), text, &why) ||
            !crystalframes::writeIndex(indexPath, text, &why)) {
            messages::error(this, why);
            return false;
        }
        crystalframes::cameraWords(ui->right->currentText(), ui->up->currentText(), s.camera, s.source);
    }
    // The first photograph stands for the whole series: its size alone sets the aspect below. The
    // reader gives the size without decoding the picture.
    const QSize size = QImageReader(s.files.front()).size();
    if (!size.isValid() || size.width() <= 0 || size.height() <= 0) {
        messages::error(this, QStringLiteral("The image %1 cannot be read.").arg(s.files.front()));
        return false;
    }
    int step = 0;
    if (!crystalframes::angleStep(s.lower, s.upper, int(s.files.size()), step, &why)) {
        messages::error(this, why);
        return false;
    }
    // Opening the series already on record, as the constructor does, leaves the crystal unchanged.
    if (host.crystal().crystalFramesPath != indexPath &&
        !host.changeCrystal([&indexPath](AbsorptionCorrection& a) { a.crystalFramesPath = indexPath; }, &why)) {
        messages::warn(this, why);
        return false;
    }

    // Everything is known to be good: now the faces go, in the table and in the view.
    stopPlayback();
    {
        const QSignalBlocker block(ui->tableWidget);
        ui->tableWidget->setRowCount(0);
    }
    activePlane = activeColumn = -1;
    resetSlider(false);
    GLWidget2* view = ui->widget;
    {
        const QSignalBlocker b1(ui->lowerAngle), b2(ui->upperAngle), b3(ui->spinBox_2), b4(ui->spinBox);
        ui->lowerAngle->setValue(s.lower);
        ui->upperAngle->setValue(s.upper);
        ui->spinBox_2->setValue(s.chi);
        ui->spinBox->setValue(s.lower);
    }
    QString right, up;
    // If the words of the series name no axes, the choices in the boxes stay.
    if (crystalframes::axesFromWords(s.camera, s.source, right, up)) {
        const QSignalBlocker b1(ui->right), b2(ui->up);
        ui->right->setCurrentText(right);
        ui->up->setCurrentText(up);
    }
    view->frameFiles = s.files;
    // The half width of the view in scene units for a half height of 1: 640 by 480 pixels gives
    // about 1.33.
    view->aspect = double(size.width()) / size.height();
    view->frameStep = step;
    firstFrameAngle = s.lower;
    view->reset(s.lower, s.upper, s.lower, view->rotationSense);
    view->activePlane = -1;
    const Instrument in = host.instrument();
    // Fetched again, so that the series is shown with the host's present orientation matrix and
    // not the one from when the window opened.
    labUB = in.trans * host.orientationMatrix();
    view->labUB = labUB;
    // Runs after the boxes hold the series' chi and axes, because it reads them from there.
    setViewmatrix();
    {
        const QSignalBlocker block(ui->horizontalSlider);
        ui->horizontalSlider->setRange(0, int(s.files.size()) - 1);
        ui->horizontalSlider->setValue(0);
    }
    // The slider was set with its signals blocked, so the first photograph has to be shown
    // explicitly.
    view->setTexture(0);
    view->rotateBy(view->currentAngle, 0, 0);
    return true;
}

// Shows the photograph at the slider's position and its angle. With 71 photographs from -175 to
// 175 the step is 350 / 70 = 5, so position 10 stands for -125 degrees. With fewer than two
// photographs the divisor is 70, so it is at least 1 in either case.
void Faces_window::on_horizontalSlider_valueChanged(int value)
{
    GLWidget2* view = ui->widget;
    const int n = int(view->frameFiles.size());
    const int d = n >= 2 ? n - 1 : 70;
    const int step = (ui->upperAngle->value() - ui->lowerAngle->value()) / d;
    view->frameStep = step;
    view->setTexture(value);
    const QSignalBlocker block(ui->spinBox);
    ui->spinBox->setValue(value * step + firstFrameAngle);
}

// Turns by whole photographs: 90 degrees at a step of 5 moves the slider 18 places. A remainder is
// dropped, so at a step of 7 it moves 12 places, or 84 degrees. The slider stops at its ends.
void Faces_window::turnBy(int degrees)
{
    const int n = int(ui->widget->frameFiles.size());
    int step = 0;
    // Returns before the division when the range and the number of photographs give no step.
    if (!crystalframes::angleStep(ui->lowerAngle->value(), ui->upperAngle->value(), n, step, nullptr)) return;
    ui->horizontalSlider->setValue(ui->horizontalSlider->value() + degrees / step);
}

// At the last photograph it goes back to the first if loop is ticked, and otherwise stays there.
void Faces_window::on_nextFramePushButton_clicked()
{
    QSlider* s = ui->horizontalSlider;
    if (s->value() < s->maximum())
        s->setValue(s->value() + 1);
    else if (ui->loop->isChecked())
        s->setValue(s->minimum());
}

void Faces_window::on_previousFramePushButton_clicked()
{
    QSlider* s = ui->horizontalSlider;
    if (s->value() > s->minimum())
        s->setValue(s->value() - 1);
    else if (ui->loop->isChecked())
        s->setValue(s->maximum());
}

void Faces_window::on_playPushButton_clicked(bool checked)
{
    if (checked)
        startPlayback(1);
    else
        stopPlayback();
}

void Faces_window::on_playbackPushButton_clicked(bool checked)
{
    if (checked)
        startPlayback(-1);
    else
        stopPlayback();
}

void Faces_window::on_stopPushButton_clicked(bool)
{
    stopPlayback();
}

// direction is 1 forwards and -1 backwards. The running button is disabled while the other stays
// available, so pressing that one reverses the playback without a stop; start() on a running timer
// begins it anew.
void Faces_window::startPlayback(int direction)
{
    playDirection = direction;
    ui->stopPushButton->setEnabled(true);
    ui->stopPushButton->setChecked(false);
    QPushButton* running = direction > 0 ? ui->playPushButton : ui->playbackPushButton;
    QPushButton* other = direction > 0 ? ui->playbackPushButton : ui->playPushButton;
    running->setChecked(true);
    running->setEnabled(false);
    {
        const QSignalBlocker block(other);
        other->setEnabled(true);
        other->setChecked(false);
    }
    // A timer drives the frames: the window may close or go while it plays, and the timer goes with it.
    playTimer.start(facesmodel::playbackPeriod(ui->speed->currentIndex()));
}

// Also called when nothing is playing, as on loading a series or closing, and then just sets the
// buttons to their idle state.
void Faces_window::stopPlayback()
{
    playTimer.stop();
    playDirection = 0;
    ui->stopPushButton->setChecked(true);
    ui->stopPushButton->setEnabled(false);
    for (QPushButton* b : {ui->playPushButton, ui->playbackPushButton}) {
        const QSignalBlocker block(b);
        b->setEnabled(true);
        b->setChecked(false);
    }
}

void Faces_window::nextPlaybackFrame()
{
    QSlider* s = ui->horizontalSlider;
    // The speed is read at each frame, so a change of the box takes effect during playback.
    playTimer.setInterval(facesmodel::playbackPeriod(ui->speed->currentIndex()));
    if (playDirection > 0) {
        if (s->value() < s->maximum())
            s->setValue(s->value() + 1);
        else if (ui->loop->isChecked())
            s->setValue(s->minimum());
        else
            stopPlayback();
    } else if (playDirection < 0) {
        if (s->value() > s->minimum())
            s->setValue(s->value() - 1);
        else if (ui->loop->isChecked())
            s->setValue(s->maximum());
        else
            stopPlayback();
    } else {
        // A tick with no direction set ends the timer.
        stopPlayback();
    }
}

// Stores the closed faces with the window's settings. The record gets everything in one
// changeCrystal call; if that fails, nothing else happens and the work can go on.
void Faces_window::on_buttonBox_accepted()
{
    GLWidget2* view = ui->widget;
    QTableWidget* t = ui->tableWidget;
    std::vector<int> used;
    for (int row = 0; row < t->rowCount(); ++row)
        if (t->item(row, 4) && t->item(row, 4)->text() == QLatin1String("yes") && std::size_t(row) < view->planes.size())
            used.push_back(row);
    // The columns are h, k, l, distance in mm and frame angle, as restoreFaces reads them.
    Eigen::MatrixXd faces(Eigen::Index(used.size()), 5);
    std::vector<Plane> planes;
    for (std::size_t i = 0; i < used.size(); ++i) {
        // A copy, scaled back to mm below; the view's own faces stay in scene units for the case
        // that the window remains open. With modelScale 2, a constant of -0.24 is stored as -0.12.
        // Every length of the plane must be divided, while its indices have no length and stay.
        Plane p = view->planes[std::size_t(used[i])];
        faces.row(Eigen::Index(i)) << p.hkl.x(), p.hkl.y(), p.hkl.z(), -p.constant / modelScale, p.frameAngle;
        p.point1 /= modelScale;
        p.point2 /= modelScale;
        p.origin /= modelScale;
        p.constant /= modelScale;
        for (Eigen::Vector3d& v : p.vertices)
            v /= modelScale;
        for (Eigen::Vector3d& v : p.points)
            v /= modelScale;
        // Faces left out make gaps: used rows 0, 2, 5 and 6 become 0 to 3.
        p.index = int(i); // its row in the new face table
        planes.push_back(std::move(p));
    }
    // With too few closed faces the settings and the view matrix are still stored; just faces and
    // planes are left alone, and these two change together.
    const bool keepFaces = used.size() <= 3; // three faces close no crystal: the stored ones stay
    // Stored fully opaque, since the transparency of the faces is kept apart in the two alpha
    // values.
    auto colour = [](const QColor& c) { return RgbaColor(c.red(), c.green(), c.blue(), 255); };
    const GLWidget2::Colours k = view->colours;
    const Eigen::Matrix3d V = viewMatrix;
    // The positions are tied to the assignments below: the camera offsets are 3 and 4, and chi is
    // 5.
    const double values[] = {ui->xoffset->value(), ui->yoffset->value(), ui->zoffset->value(),
                             ui->xoffset_camera->value(), ui->yoffset_camera->value(), ui->chioffset->value(),
                             ui->circleRadius->value(), ui->zoom->value()};
    const QString right = ui->right->currentText(), up = ui->up->currentText();
    const double chi = ui->spinBox_2->value();
    QString why;
    const bool ok = host.changeCrystal(
        [&](AbsorptionCorrection& a) {
            a.viewMatrix = V;
            if (!keepFaces) {
                a.faces = faces;
                a.planes = planes;
            }
            a.xoffset = values[0];
            a.yoffset = values[1];
            a.zoffset = values[2];
            a.xoffset_camera = values[3];
            a.yoffset_camera = values[4];
            a.chioffset = values[5];
            a.circleRadius = values[6];
            a.zoom = values[7];
            a.crosshairColor = colour(k.crosshair);
            a.edgeColor = colour(k.edge);
            a.selectedEdgeColor = colour(k.selectedEdge);
            a.planeColor = colour(k.plane);
            a.selectedPlaneColor = colour(k.selectedPlane);
            a.bgrColor = colour(k.background);
            a.planeAlpha = k.planeAlpha;
            a.selectedPlaneAlpha = k.selectedPlaneAlpha;
            a.frameRight = right;
            a.frameUp = up;
            a.frameChi = chi;
        },
        &why);
    if (!ok) {
        messages::warn(this, why); // the window stays open with its faces
        return;
    }
    // Called when the record already holds the new crystal; the callback may be empty.
    if (onAccepted) onAccepted();
    accept();
    // Brings on closeEvent, which stops the playback and saves the window's size and position.
    close();
}

// The group and the two keys must match those the constructor reads.
void Faces_window::closeEvent(QCloseEvent* event)
{
    stopPlayback();
    QSettings settings;
    settings.beginGroup(QStringLiteral("Quorvex"));
    settings.setValue(QStringLiteral("FCsize"), size());
    settings.setValue(QStringLiteral("FCpos"), pos());
    settings.endGroup();
    event->accept();
}
