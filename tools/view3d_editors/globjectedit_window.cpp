/*
 * Runs the form in which one guide to the eye is created or edited. The constructor fills the
 * widgets from the edited guide or from the type's presets, then hides the rows the type has no
 * use for. Colours and point boxes are kept in members, which readForm joins with the values of
 * the other widgets. OK has guideform turn that form into a guide for the list window, which must
 * still know its phase. The context menus copy picked atoms or a spin into the three boxes of one
 * row.
 */
#include "globjectedit_window.h"
#include "ui_globjectedit_window.h"

#include "guidestotheeye_window.h"

#include "app/app_host.h"
#include "model/magmode.h"
#include "widgets/app_settings.h"
#include "widgets/customwidgets.h"
#include "widgets/messages.h"

#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QSpacerItem>

namespace {

// Takes a row out of sight: its widgets hidden, its spacers without size.
void hideRow(QLayout* row)
{
    // Only the row's direct items are handled; widgets in a layout nested inside it would stay
    // visible.
    for (int i = 0; i < row->count(); ++i) {
        QLayoutItem* item = row->itemAt(i);
        if (QWidget* w = item->widget()) w->hide();
        if (QSpacerItem* s = item->spacerItem()) s->changeSize(0, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    // A spacer's new size takes effect only once its layout is invalidated.
    row->invalidate();
}

// `index` counts all items of the layout, labels and boxes included, so the numbers keepRows
// passes depend on the item order in the form. An item of another kind is left alone, but the
// index must exist, as the item is used unchecked.
void hideSpacer(QLayout* row, int index)
{
    if (QSpacerItem* s = row->itemAt(index)->spacerItem())
        s->changeSize(0, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
}

Eigen::Vector3d triple(const QDoubleSpinBox* x, const QDoubleSpinBox* y, const QDoubleSpinBox* z)
{
    return Eigen::Vector3d(x->value(), y->value(), z->value());
}

void setTriple(QDoubleSpinBox* x, QDoubleSpinBox* y, QDoubleSpinBox* z, const Eigen::Vector3d& v)
{
    x->setValue(v.x());
    y->setValue(v.y());
    z->setValue(v.z());
}

// The alpha is dropped, so a button shows the plain colour whatever the opacity box holds.
QColor qcolor(const RgbaColor& c) { return QColor(c.red, c.green, c.blue); }

} // namespace

GLObjectEdit_window::GLObjectEdit_window(QWidget* parent, bool isNew, QString type, int id)
    : QDialog(parent), type(std::move(type)), id(id), isNew(isNew), host(appHostOf(parent)),
      list(qobject_cast<GuidesToTheEye_window*>(parent)), ui(new Ui::GLObjectEdit_window)
{
    ui->setupUi(this);
    // `this->type` is needed: the parameter of the same name was moved from in the initializer
    // list.
    setWindowTitle((isNew ? QStringLiteral("New ") : QStringLiteral("Edit ")) + this->type);
    // Null for a new guide, without a list window or when the id is not found; the form then
    // starts from the type's presets.
    const GuideToTheEye* edited = list && !isNew ? list->guideOfId(id) : nullptr;
    const guideform::Form form = edited ? guideform::formOf(*edited) : guideform::newForm(this->type);
    const guideform::TypeRows* rows = guideform::rowsOf(this->type);
    // The three columns must exist before fillForm, which puts a box into each cell of the rows it
    // adds.
    if (rows && rows->points) {
        ui->pointsTable->setColumnCount(3);
        ui->pointsTable->setHorizontalHeaderLabels({QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")});
        ui->pointsTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    }
    fillForm(form);
    // A plane needs at least three points; the spin box raises a smaller count by itself.
    if (rows && rows->points) ui->points->setMinimum(3);
    // A type without an entry in the table gets the rows of a sphere, which does have one, so the
    // dereference holds.
    keepRows(rows ? *rows : *guideform::rowsOf(QStringLiteral("sphere")));
    // A sphere's radius is on the atoms' size scale: 10 draws 0.25 angstrom, as an atom of size 10.
    if (this->type == QLatin1String("sphere")) ui->radius->setSuffix(QStringLiteral(" \u00d7 0.025 \u212b"));
    for (QLabel* caption : {ui->positionLabel, ui->directionLabel, ui->direction2Label}) {
        caption->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(caption, &QWidget::customContextMenuRequested, this,
                &GLObjectEdit_window::customContextMenuRequested);
    }
    QHeaderView* header = ui->pointsTable->verticalHeader();
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QWidget::customContextMenuRequested, this, &GLObjectEdit_window::table_customContextMenuRequested);
    resize(100, 100);
}

GLObjectEdit_window::~GLObjectEdit_window() { delete ui; }

// Rows are only hidden here, never brought back, so this suits one call per dialog, whose type is
// fixed at construction. The captions of hidden rows are written too.
void GLObjectEdit_window::keepRows(const guideform::TypeRows& r)
{
    ui->positionLabel->setText(QString::fromLatin1(r.positionCaption));
    ui->directionLabel->setText(QString::fromLatin1(r.directionCaption));
    ui->direction2Label->setText(QString::fromLatin1(r.direction2Caption));
    ui->coneRadiusLabel->setText(QString::fromLatin1(r.coneRadiusCaption));
    ui->coneLengthLabel->setText(QString::fromLatin1(r.coneLengthCaption));
    ui->colorLabel->setText(QString::fromLatin1(r.colourCaption));
    ui->colorGradient->setText(QString::fromLatin1(r.gradientCaption));
    const struct
    {
        bool keep;
        QLayout* row;
    } rows[] = {{r.position, ui->positionLayout}, {r.direction, ui->directionLayout},
                {r.direction2, ui->direction2Layout}, {r.radius, ui->radiusLayout},
                {r.cone, ui->coneLayout}, {r.phase, ui->phaseLayout},
                {r.points, ui->pointsLayout}, {r.points, ui->pointsLayout2},
                {r.text, ui->textLayout}};
    for (const auto& row : rows)
        if (!row.keep) hideRow(row.row);
    // The cone row holds two values. A "sine" keeps the first, captioned as its cycles, and loses
    // the second.
    if (r.cone && !r.coneLength) {
        ui->coneLengthLabel->hide();
        ui->coneLength->hide();
        hideSpacer(ui->coneLayout, 2);
    }
    if (!r.colour2) {
        ui->color2Label->hide();
        ui->color2->hide();
        hideSpacer(ui->colorLayout, 2);
    }
    if (!r.alpha) {
        ui->alphaLabel->hide();
        ui->alpha->hide();
        hideSpacer(ui->colorLayout, 5);
    }
    ui->colorGradient->setVisible(r.gradient);
}

// setValue fits each number to its box's range and decimals, so readForm may return a slightly
// different form from the one put in. An empty point list leaves the table as it is.
void GLObjectEdit_window::fillForm(const guideform::Form& f)
{
    setTriple(ui->posX, ui->posY, ui->posZ, f.position);
    setTriple(ui->dirX, ui->dirY, ui->dirZ, f.direction);
    setTriple(ui->dir2X, ui->dir2Y, ui->dir2Z, f.direction2);
    ui->radius->setValue(f.radius);
    ui->coneRadius->setValue(f.coneRadius);
    ui->coneLength->setValue(f.coneLength);
    ui->phase->setValue(f.phase);
    ui->text->setText(f.text);
    ui->textSize->setValue(f.textSize);
    ui->alpha->setValue(f.alpha);
    ui->colorGradient->setChecked(f.gradient);
    colour1 = f.colour1;
    colour2 = f.colour2;
    paintColours();
    if (!f.points.empty()) {
        ui->points->setValue(int(f.points.size()));
        on_points_valueChanged(ui->points->value()); // also when the count is unchanged
        // The spin box may have capped the count, so the loop also stops at the rows that exist;
        // further points are left out.
        for (std::size_t i = 0; i < f.points.size() && i < pointX.size(); ++i)
            setTriple(pointX[i], pointY[i], pointZ[i], f.points[i]);
    }
}

// Hidden rows are read as well, with whatever fillForm put there; guideform::guideOf takes just
// the fields its type uses.
guideform::Form GLObjectEdit_window::readForm() const
{
    guideform::Form f;
    f.position = triple(ui->posX, ui->posY, ui->posZ);
    f.direction = triple(ui->dirX, ui->dirY, ui->dirZ);
    f.direction2 = triple(ui->dir2X, ui->dir2Y, ui->dir2Z);
    f.radius = ui->radius->value();
    f.coneRadius = ui->coneRadius->value();
    f.coneLength = ui->coneLength->value();
    f.phase = ui->phase->value();
    for (std::size_t i = 0; i < pointX.size(); ++i)
        f.points.push_back(triple(pointX[i], pointY[i], pointZ[i]));
    f.text = ui->text->text();
    f.textSize = ui->textSize->value();
    f.colour1 = colour1;
    f.colour2 = colour2;
    f.alpha = ui->alpha->value();
    f.gradient = ui->colorGradient->isChecked();
    return f;
}

void GLObjectEdit_window::paintColours()
{
    const bool dark = host && host->preferences().darkMode;
    ui->color1->setStyleSheet(Color_window::buttonStyle(qcolor(colour1), dark));
    ui->color2->setStyleSheet(Color_window::buttonStyle(qcolor(colour2), dark));
}

// Keeps the table's rows, the three pointer vectors and pointCount equal in length. Going from 3
// to 5 adds boxes at rows 3 and 4 and leaves the values of the first three rows alone; going back
// to 3 skips the loop and cuts the vectors.
void GLObjectEdit_window::on_points_valueChanged(int n)
{
    n = std::max(0, n);
    // This comes first: new rows must exist before boxes go into them, and removed rows take their
    // boxes with them, since the table owns its cell widgets.
    ui->pointsTable->setRowCount(n);
    QStringList numbers;
    for (int i = 1; i <= n; ++i)
        numbers << QString::number(i);
    ui->pointsTable->setVerticalHeaderLabels(numbers);
    for (int r = pointCount; r < n; ++r) {
        CustomDoubleSpinBox* boxes[3];
        for (int c = 0; c < 3; ++c) {
            auto* box = new CustomDoubleSpinBox(ui->pointsTable);
            box->setRange(-99.999, 99.999);
            box->setDecimals(3);
            box->setSingleStep(0);
            box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            box->setButtonSymbols(QAbstractSpinBox::NoButtons);
            ui->pointsTable->setCellWidget(r, c, box);
            boxes[c] = box;
        }
        pointX.push_back(boxes[0]);
        pointY.push_back(boxes[1]);
        pointZ.push_back(boxes[2]);
    }
    // The pointers from `n` on belong to boxes that went with their rows, so they must be dropped
    // before readForm or pointsMenu uses them.
    if (std::size_t(n) < pointX.size()) {
        pointX.resize(std::size_t(n));
        pointY.resize(std::size_t(n));
        pointZ.resize(std::size_t(n));
    }
    pointCount = n;
}

// show() returns at once, so no colour is known here; colorChosen takes it later and tells the two
// buttons apart by pointer.
void GLObjectEdit_window::on_color1_clicked()
{
    colorWindow = new Color_window(this, ui->color1, QStringLiteral("guideToTheEyeWindow"));
    colorWindow->show();
    colorWindow->raise();
    colorWindow->activateWindow();
}

void GLObjectEdit_window::on_color2_clicked()
{
    colorWindow = new Color_window(this, ui->color2, QStringLiteral("guideToTheEyeWindow"));
    colorWindow->show();
    colorWindow->raise();
    colorWindow->activateWindow();
}

// The alpha of `colour` is ignored, as opacity has its own box. A button that is neither of the
// two changes nothing.
void GLObjectEdit_window::colorChosen(QToolButton* button, const QColor& colour, const QString&, const QString&)
{
    const RgbaColor chosen(colour.red(), colour.green(), colour.blue());
    if (button == ui->color1) colour1 = chosen;
    if (button == ui->color2) colour2 = chosen;
    paintColours();
}

// The phase is looked up at each OK, not remembered from opening, because the phase list can
// change while the dialog is open. Each failure before the last step leaves the typed values in
// place.
void GLObjectEdit_window::accept()
{
    const int at = list ? list->phaseIndex() : -1;
    if (!host || at < 0) {
        messages::warn(this, QStringLiteral("The phase of this guide was deleted; nothing was changed."));
        return;
    }
    GuideToTheEye guide;
    QString why;
    if (!guideform::guideOf(type, readForm(), *host->phaseList()[std::size_t(at)], guide, &why)) {
        messages::warn(this, why);
        return;
    }
    const bool done = isNew ? list->addGuide(guide, &id, &why) : list->changeGuide(id, guide, &why);
    if (!done) {
        // the model refused (its reason shown already when empty here) or the guide is gone
        if (!why.isEmpty()) messages::warn(this, why);
        // Only an edited guide that no longer exists closes the dialog, as no retry could reach
        // it.
        if (list->guideOfId(id) || isNew) return; // stays open: the user may try again
        QDialog::reject();
        return;
    }
    // From here on the guide exists in the list, so a further accept would change it instead of
    // adding a second one.
    isNew = false;
    QDialog::accept();
}

// Builds a menu that frees itself on closing, since popup() does not wait for it. The three target
// boxes are captured by pointer, so a choice writes straight into the row the menu was opened for.
QMenu* GLObjectEdit_window::copyMenu(QWidget* parent, const std::vector<guideform::Copy>& entries,
                                     std::array<QDoubleSpinBox*, 3> target)
{
    if (entries.empty()) return nullptr;
    // Without a host the selection is empty and each entry ends up disabled.
    const AppHost::ViewSelection now = host ? host->structureSelection() : AppHost::ViewSelection{};
    auto* menu = new QMenu(parent);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (guideform::Copy entry : entries) {
        QAction* a = menu->addAction(guideform::copyText(entry));
        a->setEnabled(guideform::copyAllowed(entry, now.atoms.size(), now.spins.size()));
        connect(a, &QAction::triggered, this, [this, entry, target] {
            // The selection as it is when the entry is chosen.
            const AppHost::ViewSelection s = host ? host->structureSelection() : AppHost::ViewSelection{};
            // Checked a second time because the enabled state dates from when the menu was built.
            if (!guideform::copyAllowed(entry, s.atoms.size(), s.spins.size())) return;
            const Eigen::Vector3d v = guideform::copiedValues(entry, s.atoms, s.spins);
            for (int i = 0; i < 3; ++i)
                target[std::size_t(i)]->setValue(v[i]);
        });
    }
    return menu;
}

QMenu* GLObjectEdit_window::captionMenu(QLabel* caption)
{
    using guideform::CaptionRow;
    if (caption == ui->positionLabel)
        return copyMenu(caption, guideform::copyEntries(type, CaptionRow::Position), {ui->posX, ui->posY, ui->posZ});
    if (caption == ui->directionLabel)
        return copyMenu(caption, guideform::copyEntries(type, CaptionRow::Direction), {ui->dirX, ui->dirY, ui->dirZ});
    if (caption == ui->direction2Label)
        return copyMenu(caption, guideform::copyEntries(type, CaptionRow::Direction2),
                        {ui->dir2X, ui->dir2Y, ui->dir2Z});
    return nullptr;
}

QMenu* GLObjectEdit_window::pointsMenu(int row)
{
    // logicalIndexAt gives -1 below the last row, which ends here without a menu.
    if (row < 0 || std::size_t(row) >= pointX.size()) return nullptr;
    const std::size_t r = std::size_t(row);
    return copyMenu(ui->pointsTable->verticalHeader(),
                    guideform::copyEntries(type, guideform::CaptionRow::PointsTable), {pointX[r], pointY[r], pointZ[r]});
}

void GLObjectEdit_window::customContextMenuRequested(const QPoint& pos)
{
    // sender() is set only while a signal is being delivered, so a direct call finds no caption
    // and does nothing.
    auto* caption = qobject_cast<QLabel*>(sender());
    if (QMenu* menu = caption ? captionMenu(caption) : nullptr) menu->popup(caption->mapToGlobal(pos));
}

void GLObjectEdit_window::table_customContextMenuRequested(const QPoint& pos)
{
    QHeaderView* header = ui->pointsTable->verticalHeader();
    // The position is the viewport's, as for every scroll area.
    if (QMenu* menu = pointsMenu(header->logicalIndexAt(pos))) menu->popup(header->viewport()->mapToGlobal(pos));
}
