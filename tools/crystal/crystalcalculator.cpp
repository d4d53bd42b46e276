/*
 * Runs the crystal calculator dialog: it reads the boxes and tables, has crystalcalc compute the
 * results, writes them back and marks the chosen geometry in the main structure view. takeModel
 * copies the lattice and orientation into members, geometry() packs them into one snapshot, and
 * the Calculate handler uses that snapshot for both numbers and markers. A model change refreshes
 * only the results that depend on it. The context menus find the widget they belong to through the
 * parent chain from action to menu to label or table, so those parents must be kept.
 */
#include "crystalcalculator.h"
#include "app/window_life.h"

#include "tools/crystal/crystal_host.h"
#include "ui_crystalcalculator.h"

#include "app/app_host.h"
#include "app/document/model_change.h"
#include "model/magmode.h"
#include "view3d/glbond.h"
#include "view3d/glsphere.h"
#include "view3d/glspin.h"
#include "view3d/glwidget.h"
#include "widgets/app_settings.h"
#include "widgets/messages.h"

#include <QAction>
#include <QCloseEvent>
#include <QHeaderView>
#include <QMenu>
#include <QTableWidgetItem>
#include <cmath>

using crystalcalc::Frame;

namespace {

// A selector text that is not one of the frame names leaves the preset, so it counts as "direct".
// The box must not be null, which rules out the position rows of rowOf.
Frame frameOf(const QComboBox* box)
{
    Frame f = Frame::Direct;
    crystalcalc::frameFromName(box->currentText(), &f);
    return f;
}

const Eigen::Vector4d red(1, 0, 0, 1);

} // namespace

CrystalCalculator::CrystalCalculator(QWidget* parent, std::unique_ptr<CrystalHost> crystalHost)
    : QDialog(parent), ui(new Ui::CrystalCalculator), app(appHostOf(parent)), host(std::move(crystalHost))
{
    ui->setupUi(this);
    ui->label_distance->setText(QStringLiteral("Distance (") + QChar(0x212B) + QStringLiteral("):"));

    // All five tables start as the identity with an item in each cell. The first calculation
    // therefore reads valid numbers, and later code that uses the items of the result tables
    // without a null check relies on this.
    for (QTableWidget* t : {ui->mat, ui->mat1, ui->mat2, ui->mat3, ui->invmat}) {
        t->setRowCount(3);
        t->setColumnCount(3);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                t->setItem(r, c, new QTableWidgetItem(crystalcalc::entryText(r == c ? 1.0 : 0.0)));
        t->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
        t->verticalHeader()->setSectionResizeMode(QHeaderView::Stretch);
        t->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(t, &QWidget::customContextMenuRequested, this, &CrystalCalculator::on_customTableContextMenuRequested);
    }
    // The two lists run in parallel: the position of a name in the menu is the index of its
    // matrix.
    for (const crystalcalc::PointOperator& op : crystalcalc::pointOperators()) {
        operatorNames << op.symbol;
        operatorMatrices << op.matrix;
    }
    for (QLabel* l : {ui->label_pos1, ui->label_pos2, ui->label_vecpos1, ui->label_vecpos2, ui->label_vecpos3,
                      ui->label_vec1, ui->label_vec2, ui->label_cvec1, ui->label_cvec2, ui->label_cross}) {
        l->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(l, &QWidget::customContextMenuRequested, this, &CrystalCalculator::customContextMenuRequested);
    }

    // The axes and matrices must be in place before the first calculation reads them through
    // geometry(). That calculation also draws, so with both hosts present, opening the window
    // already puts markers into the main view.
    takeModel();
    on_pushButton_clicked();
    resize(20, 20);
    // Subscribed last, when the widgets and the first results exist, so that followModel finds a
    // complete window.
    if (app) windowlife::follow(this, app->modelNotifier(), &CrystalCalculator::followModel);
}

void CrystalCalculator::takeModel()
{
    // With no phase loaded the axes keep the values they had.
    if (app && !app->phaseList().empty()) {
        const int i = app->currentPhase();
        // A current phase outside the list, such as -1, falls back to the first phase.
        const MagMode* phase = app->phaseList()[std::size_t(i >= 0 && i < int(app->phaseList().size()) ? i : 0)];
        directAxes = phase->realBasisVectors;
        reciprocalAxes = phase->reciprocalBasisVectors;
    }
    if (host) {
        orientationMatrix = host->orientationMatrix();
        instrumentTransformation = host->instrumentTransformation();
    }
    // T acts after UB, so the product takes h straight to the Busing-Levy frame. It has to be
    // formed again whenever either factor is read anew.
    instrumentOrientationMatrix = instrumentTransformation * orientationMatrix;
}

// The results that depend on the lattice and the orientation are computed again; the matrix tabs depend on
// neither, and the main view, drawn again by the change, takes the markers at the next Calculate.
void CrystalCalculator::followModel()
{
    // The copies must be refreshed before geometry() packs them. Calling the Calculate handler
    // here would also read the matrix tables, with a message for each bad entry, and redraw the
    // main view.
    takeModel();
    showGeometryResults(geometry());
}

CrystalCalculator::~CrystalCalculator()
{
    // The form object is held by a plain pointer and has to be deleted by hand; the widgets it
    // points to are children of the dialog.
    delete ui;
}

crystalcalc::Geometry CrystalCalculator::geometry() const
{
    // Returned by value, so one calculation works on the same axes throughout, even if the members
    // are refreshed meanwhile.
    return crystalcalc::geometryOf(directAxes, reciprocalAxes, orientationMatrix, instrumentTransformation);
}

Eigen::Vector3d CrystalCalculator::valueOf(const Row& row) const
{
    return {row.boxes[0]->value(), row.boxes[1]->value(), row.boxes[2]->value()};
}

// Bad cells do not stop the calculation: each brings one message and counts as 0. For the name
// "1", a bad text in row 2, column 3 is reported as M1 with subscript 23.
Eigen::Matrix3d CrystalCalculator::readTable(QTableWidget* table, const QString& name)
{
    QStringList texts;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            texts << (table->item(r, c) ? table->item(r, c)->text() : QString());
    std::vector<std::pair<int, int>> bad;
    const Eigen::Matrix3d m = crystalcalc::matrixFromTexts(texts, &bad);
    for (const auto& [r, c] : bad)
        messages::warn(this, tr("Please enter a valid number for M%1<sub>%2%3</sub>").arg(name).arg(r).arg(c));
    return m;
}

// The cells receive rounded text, so a matrix read back from a table has only the six digits
// shown.
void CrystalCalculator::writeTable(QTableWidget* table, const Eigen::Matrix3d& m)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            if (!table->item(r, c)) table->setItem(r, c, new QTableWidgetItem);
            table->item(r, c)->setText(crystalcalc::entryText(m(r, c)));
        }
}

// The order matters: drawMarkers reads the cross product from its boxes, so showGeometryResults
// has to fill them first, or the third arrow would show the previous result.
void CrystalCalculator::on_pushButton_clicked()
{
    const crystalcalc::Geometry g = geometry();
    showGeometryResults(g);

    const Eigen::Matrix3d m = readTable(ui->mat, QStringLiteral("1"));
    const Eigen::Matrix3d m1 = readTable(ui->mat1, QStringLiteral("2"));
    const Eigen::Matrix3d m2 = readTable(ui->mat2, QStringLiteral("3"));
    // Acting on column vectors, the product applies m2 first and then m1.
    const Eigen::Matrix3d product = m1 * m2;
    writeTable(ui->mat3, product);
    Eigen::Matrix3d inv;
    // When the matrix is singular, inv stays unset, so everything below that uses it depends on
    // this flag.
    const bool regular = crystalcalc::inverse(m, &inv);
    if (regular) {
        writeTable(ui->invmat, inv);
    } else {
        // Words replace the numbers so that the inverse of an earlier matrix is not left standing
        // as if it belonged to this one.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                ui->invmat->item(r, c)->setText(tr("singular"));
    }
    ui->mat->setToolTip(crystalcalc::operatorSymbol(m));
    ui->mat1->setToolTip(crystalcalc::operatorSymbol(m1));
    ui->mat2->setToolTip(crystalcalc::operatorSymbol(m2));
    // The symbols of the product and the inverse are looked up from the computed matrices, before
    // the rounding to six digits in their tables.
    ui->mat3->setToolTip(crystalcalc::operatorSymbol(product));
    ui->invmat->setToolTip(regular ? crystalcalc::operatorSymbol(inv) : QStringLiteral("NaO"));

    drawMarkers(g);
}

// Fills the distance, both angles and the cross product whichever tab is in front, while
// drawMarkers looks at the current tab only. It touches no matrix table, which lets followModel
// use it alone.
void CrystalCalculator::showGeometryResults(const crystalcalc::Geometry& g)
{
    const Row pos1 = rowOf(ui->label_pos1), pos2 = rowOf(ui->label_pos2);
    ui->distance->setValue(crystalcalc::distance(g, valueOf(pos1), valueOf(pos2)));

    const Row vec1 = rowOf(ui->label_vec1), vec2 = rowOf(ui->label_vec2);
    ui->angle->setValue(crystalcalc::angleBetween(g, valueOf(vec1), frameOf(vec1.frame), valueOf(vec2),
                                                  frameOf(vec2.frame)));
    ui->angle2->setValue(crystalcalc::vertexAngle(g, valueOf(rowOf(ui->label_vecpos1)),
                                                  valueOf(rowOf(ui->label_vecpos2)), valueOf(rowOf(ui->label_vecpos3))));

    // The third row is mixed: its frame selector is an input, the frame the product is written in,
    // while its three boxes are outputs and are overwritten.
    const Row c1 = rowOf(ui->label_cvec1), c2 = rowOf(ui->label_cvec2), c3 = rowOf(ui->label_cross);
    const Eigen::Vector3d cross = crystalcalc::crossProduct(g, valueOf(c1), frameOf(c1.frame), valueOf(c2),
                                                            frameOf(c2.frame), frameOf(c3.frame));
    for (int i = 0; i < 3; ++i)
        c3.boxes[std::size_t(i)]->setValue(cross[i]);
}

void CrystalCalculator::drawMarkers(const crystalcalc::Geometry& g)
{
    if (!host || !app) return;
    // Rebuilding the scene first removes the markers of the last calculation, which would
    // otherwise pile up. It also empties the selection, so atoms or spins to be copied have to be
    // copied before Calculate is pressed.
    host->redrawStructure();
    GLWidget& view = host->structureView();
    GLScene* scene = &view.scene;
    const App_settings& s = app->preferences();
    const int resolution = s.objectResolution;
    // The scene origin is the centre of the plotted block (the view's cell ranges), as the picking has it.
    const Eigen::Vector3d centre((view.cellBoundaryA.lower + view.cellBoundaryA.upper) / 2,
                                 (view.cellBoundaryB.lower + view.cellBoundaryB.upper) / 2,
                                 (view.cellBoundaryC.lower + view.cellBoundaryC.upper) / 2);
    const Eigen::MatrixXd colour = red;

    // Draws a labelled sphere at a fractional position and returns its scene position, so that the
    // bonds end exactly at the spheres. It is made with new because labelActors keeps the pointer
    // after this function has returned.
    auto sphere = [&](const QString& name, const Row& row) {
        const Eigen::Vector3d p = crystalcalc::scenePosition(g, valueOf(row), centre);
        auto* s = new GLSphere(name, scene, p, 0.125, colour, false, resolution);
        s->labelOffset = Eigen::Vector3d(0.1, 0.1, 0.1);
        GLScene::insertNext(scene->labelActors, s);
        return p;
    };
    // The bond is given by its midpoint and its full vector: from (0,0,0) to (2,0,0) these are
    // (1,0,0) and (2,0,0).
    auto bond = [&](const Eigen::Vector3d& from, const Eigen::Vector3d& to) {
        GLBond(QString(), scene, (from + to) / 2, to - from, 0.06, red, red, resolution != 0, 100);
    };
    auto arrow = [&](const QString& name, const Row& row) {
        const Eigen::Vector3d d = crystalcalc::directionInPhaseFrame(g, valueOf(row), frameOf(row.frame));
        // The first test catches zero and non-number lengths, the second infinite components. A
        // diffractometer or Busing-Levy vector without an orientation matrix becomes zero and ends
        // here.
        if (!(d.norm() > 0) || !d.allFinite()) return; // no direction to draw
        // Each arrow gets length 2, so the markers show directions and not magnitudes: (0,0,5)
        // becomes (0,0,2), placed by its midpoint (0,0,1) so that it starts at the origin.
        const Eigen::Vector3d v = 2.0 * d.normalized();
        GLSpin(name, scene, v / 2, v, 0.05, 0.2, 0.45, red, true, QString(), s.darkMode, resolution);
    };
    auto origin = [&] { GLSphere(QString(), scene, Eigen::Vector3d::Zero(), 0.05, colour, false, resolution); };

    // The cases depend on the order of the tabs in the form: distance, angles, cross product. On
    // any other tab no marker is added, though the structure has been redrawn.
    switch (ui->tabWidget->currentIndex()) {
    case 0: {
        const Eigen::Vector3d p1 = sphere(QStringLiteral("p1"), rowOf(ui->label_pos1));
        const Eigen::Vector3d p2 = sphere(QStringLiteral("p2"), rowOf(ui->label_pos2));
        bond(p1, p2);
        break;
    }
    case 1:
        // Unchecked means the angle at a vertex from three positions, checked the angle between
        // two vectors.
        if (!ui->showAngle1->isChecked()) {
            const Eigen::Vector3d p1 = sphere(QStringLiteral("p1"), rowOf(ui->label_vecpos1));
            const Eigen::Vector3d p2 = sphere(QStringLiteral("p2"), rowOf(ui->label_vecpos2));
            const Eigen::Vector3d p3 = sphere(QStringLiteral("p3"), rowOf(ui->label_vecpos3));
            // Both bonds end at p2, the vertex whose angle is computed.
            bond(p1, p2);
            bond(p3, p2);
        } else {
            arrow(QStringLiteral("v1"), rowOf(ui->label_vec1));
            arrow(QStringLiteral("v2"), rowOf(ui->label_vec2));
            origin();
        }
        break;
    case 2:
        arrow(QStringLiteral("v1"), rowOf(ui->label_cvec1));
        arrow(QStringLiteral("v2"), rowOf(ui->label_cvec2));
        arrow(QStringLiteral("v3"), rowOf(ui->label_cross));
        origin();
        break;
    default: break;
    }
    view.update();
}

void CrystalCalculator::on_showAngle1_clicked(bool checked)
{
    // Keeps exactly one of the two choices on. setChecked does not emit clicked, so the two
    // handlers do not call each other.
    ui->showAngle2->setChecked(!checked);
}

void CrystalCalculator::on_showAngle2_clicked(bool checked)
{
    // drawMarkers reads showAngle1 only, so this handler has to keep that box up to date.
    ui->showAngle1->setChecked(!checked);
}

// Finds the boxes by comparing the label's address. Position rows have no frame selector and carry
// a null pointer, as positions are always fractional. Any label not listed gets the cross product
// row, so a new label needs its own line before the last return.
CrystalCalculator::Row CrystalCalculator::rowOf(const QLabel* label) const
{
    const Ui::CrystalCalculator& f = *ui;
    if (label == f.label_pos1) return {{f.pos1x, f.pos1y, f.pos1z}, nullptr};
    if (label == f.label_pos2) return {{f.pos2x, f.pos2y, f.pos2z}, nullptr};
    if (label == f.label_vecpos1) return {{f.vecpos1x, f.vecpos1y, f.vecpos1z}, nullptr};
    if (label == f.label_vecpos2) return {{f.vecpos2x, f.vecpos2y, f.vecpos2z}, nullptr};
    if (label == f.label_vecpos3) return {{f.vecpos3x, f.vecpos3y, f.vecpos3z}, nullptr};
    if (label == f.label_vec1) return {{f.vec1x, f.vec1y, f.vec1z}, f.vec1type};
    if (label == f.label_vec2) return {{f.vec2x, f.vec2y, f.vec2z}, f.vec2type};
    if (label == f.label_cvec1) return {{f.cvec1x, f.cvec1y, f.cvec1z}, f.cvec1type};
    if (label == f.label_cvec2) return {{f.cvec2x, f.cvec2y, f.cvec2z}, f.cvec2type};
    return {{f.cvec3x, f.cvec3y, f.cvec3z}, f.cvec3type};
}

void CrystalCalculator::customContextMenuRequested(const QPoint& pos)
{
    auto* label = qobject_cast<QLabel*>(sender());
    if (!label) return;
    // Without a host both counts are 0 and the entries that copy from the view are greyed out; the
    // cross product entry needs no view and stays enabled.
    const GLWidget* view = host ? &host->structureView() : nullptr;
    const std::size_t atoms = view ? view->selectedSpheres.size() : 0;
    const std::size_t spins = view ? view->selectedCones.size() : 0;
    // popup returns at once, so the menu must outlive this function; it lives on the heap and
    // deletes itself on closing. Its parent is the label, which is how copyValues learns the row
    // to fill.
    auto* menu = new QMenu(label);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    auto entry = [&](const QString& text, bool enabled) {
        QAction* a = menu->addAction(text);
        a->setEnabled(enabled);
        connect(a, &QAction::triggered, this, &CrystalCalculator::copyValues);
    };
    const QString text = label->text();
    // The label's text decides which entries appear, and copyValues tests the same words, so a
    // changed label text has to be matched in both places.
    if (text.contains(QLatin1String("Position"))) {
        entry(tr("copy selected atom position"), atoms == 1);
        entry(tr("copy midpoint of selected atom positions"), atoms == 2);
    } else if (text.contains(QLatin1String("Vector"))) {
        entry(tr("copy vector between two selected atoms"), atoms == 2);
        entry(tr("copy selected spin direction"), spins == 1);
    } else if (text.contains(QLatin1String("Cross"))) {
        entry(tr("copy to Angles tab"), true);
    }
    menu->popup(label->mapToGlobal(pos));
}

void CrystalCalculator::copyValues()
{
    auto* action = qobject_cast<QAction*>(sender());
    auto* menu = action ? qobject_cast<QMenu*>(action->parent()) : nullptr;
    auto* label = menu ? qobject_cast<QLabel*>(menu->parent()) : nullptr;
    if (!label) return;
    const QString text = label->text();
    const Row row = rowOf(label);
    auto write = [&](const Eigen::Vector3d& v) {
        for (int i = 0; i < 3; ++i)
            row.boxes[std::size_t(i)]->setValue(v[i]);
    };
    // Handled before the host is checked, because this copy stays inside the dialog. The frame
    // goes along with the numbers, as the components mean nothing without it.
    if (text.contains(QLatin1String("Cross"))) {
        ui->vec1x->setValue(ui->cvec3x->value());
        ui->vec1y->setValue(ui->cvec3y->value());
        ui->vec1z->setValue(ui->cvec3z->value());
        ui->vec1type->setCurrentText(ui->cvec3type->currentText());
        ui->tabWidget->setCurrentIndex(1);
        return;
    }
    if (!host) return;
    const GLWidget& view = host->structureView();
    const auto& atoms = view.selectedSpheres;
    auto fractional = [&](std::size_t i) { return view.convertToCrystalCoordinates(atoms[i]->getPos(), false); };
    if (text.contains(QLatin1String("Position"))) {
        if (atoms.size() == 1)
            write(fractional(0));
        else if (atoms.size() >= 2)
            write((fractional(0) + fractional(1)) / 2);
    } else if (text.contains(QLatin1String("Vector"))) {
        if (atoms.size() == 2) {
            // The vector runs from the first selected atom to the second. Its components are
            // fractional, so the selector must be set to "direct", or the next calculation would
            // read them in the wrong frame.
            write(fractional(1) - fractional(0));
            row.frame->setCurrentText(QStringLiteral("direct"));
        } else if (view.selectedCones.size() == 1) {
            write(view.convertToCrystalCoordinates(view.selectedCones.front()->direction, true));
            row.frame->setCurrentText(QStringLiteral("spin"));
        }
    }
}

void CrystalCalculator::on_customTableContextMenuRequested(const QPoint& pos)
{
    auto* table = qobject_cast<QTableWidget*>(sender());
    if (!table) return;
    auto* menu = new QMenu(table);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The two result tables offer to copy their contents into an input table; the input tables
    // offer the point operations.
    if (table == ui->mat3 || table == ui->invmat) {
        for (int i = 1; i <= 3; ++i)
            connect(menu->addAction(tr("copy to matrix %1").arg(i)), &QAction::triggered, this,
                    &CrystalCalculator::copyMatrix);
    } else {
        // The menu must hold these names alone and in list order, because setMatrixOperator uses
        // the position of the action as the index. A separator or heading among them would shift
        // the matrices.
        for (const QString& name : operatorNames)
            connect(menu->addAction(name), &QAction::triggered, this, &CrystalCalculator::setMatrixOperator);
    }
    // A table reports the position relative to its viewport, not to its outer frame with the
    // headers, so the viewport does the conversion.
    menu->popup(table->viewport()->mapToGlobal(pos));
}

void CrystalCalculator::setMatrixOperator()
{
    auto* action = qobject_cast<QAction*>(sender());
    auto* menu = action ? qobject_cast<QMenu*>(action->parent()) : nullptr;
    auto* table = menu ? qobject_cast<QTableWidget*>(menu->parent()) : nullptr;
    if (!table) return;
    // Looked up by position because symbols repeat: "2 x,0,0" stands at index 2 for orthogonal
    // axes and at index 6 for hexagonal ones.
    const int i = int(menu->actions().indexOf(action));
    if (i < 0 || i >= operatorMatrices.size()) return;
    writeTable(table, operatorMatrices[i]);
}

void CrystalCalculator::copyMatrix()
{
    auto* action = qobject_cast<QAction*>(sender());
    auto* menu = action ? qobject_cast<QMenu*>(action->parent()) : nullptr;
    auto* source = menu ? qobject_cast<QTableWidget*>(menu->parent()) : nullptr;
    if (!source) return;
    const QString text = action->text();
    QTableWidget* target = text.contains('1') ? ui->mat1 : text.contains('2') ? ui->mat2 : ui->mat;
    // The copy is taken from the texts shown, not from the computed matrix, so 1/3 arrives as
    // 0.333333. A text that is no number is reported and copied as 0.
    QStringList texts;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            texts << source->item(r, c)->text();
    std::vector<std::pair<int, int>> bad;
    const Eigen::Matrix3d m = crystalcalc::matrixFromTexts(texts, &bad);
    for (const auto& [r, c] : bad)
        messages::warn(this, tr("Please enter a valid number for M<sub>%1%2</sub>").arg(r).arg(c));
    writeTable(target, m);
}

void CrystalCalculator::closeEvent(QCloseEvent* event)
{
    // The application is told before the close is accepted, and the close is never refused.
    if (app) app->forgetToolWindow(this);
    event->accept();
}
