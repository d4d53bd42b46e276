/*
 * Lets a person build, view, save and delete user-defined elements. Each edit of a coefficient
 * field redraws its curve, and an accepted weighted sum fills the same fields and draws both
 * curves itself. Saving and deleting work on a copy of the host's map and hand that copy back, so
 * the dialog keeps no records of its own. The list is rebuilt from the map after each such change,
 * and selecting an entry shows its values and curves. Closing compares the new record's fields
 * with a stored snapshot and asks first if they differ.
 */
#include "manage_ff.h"
#include "app/window_life.h"

#include "ui_manage_ff.h"

#include "element_lists.h"
#include "ff_curves.h"
#include "ff_plot.h"
#include "lincombi.h"

#include "app/app_host.h"
#include "app/document/model_change.h"
#include "widgets/app_settings.h"
#include "widgets/messages.h"
#include "widgets/model_replaced.h"
#include "widgets/theme.h"
#include "widgets/theme_notifier.h"

#include <QCloseEvent>
#include <QMessageBox>
#include <QSignalBlocker>
#include <cctype>
#include <cmath>

namespace {

// Points into the host's live map, or is null when the widget has no host, so callers test it
// first. The map is const here: a change goes through changeUserElements with an altered copy.
const std::map<std::string, Element>* userOf(QWidget* w)
{
    AppHost* host = appHostOf(w);
    return host ? &host->userElements() : nullptr;
}

// Leaves out non-finite points, so a curve that is NaN throughout becomes an empty graph. y[i]
// belongs to grid point s[i], hence y must not be longer than the grid.
void draw(QCPGraph* g, const std::vector<double>& y, Qt::PenStyle style, const QString& name)
{
    const std::vector<double> s = ffcurves::grid();
    QVector<double> qy;
    QVector<double> qs;
    for (std::size_t i = 0; i < y.size(); ++i)
        if (std::isfinite(y[i])) {
            qs << s[i];
            qy << y[i];
        }
    // The last argument tells QCustomPlot that the keys are already sorted. Dropping points keeps
    // their order, so this holds as long as the grid ascends.
    g->setData(qs, qy, true);
    g->setLineStyle(QCPGraph::lsLine);
    g->setPen(QPen(QColor(255, 0, 0, 255), 2, style));
    g->setName(name);
}

} // namespace

// The order matters: both graphs of each plot must exist before refill(), because adding the first
// list entry changes the current index, and that slot draws into graphs 0 and 1 of the delete
// plot.
Manage_ff::Manage_ff(QWidget* parent) : QDialog(parent), ui(new Ui::Manage_ff)
{
    ui->setupUi(this);
    connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, &Manage_ff::setStylesheet);
    resize(567, 320);
    QLabel* add[] = {ui->label_a1, ui->label_a2, ui->label_a3, ui->label_a4,
                     ui->label_b1, ui->label_b2, ui->label_b3, ui->label_b4};
    QLabel* del[] = {ui->label_a1b, ui->label_a2b, ui->label_a3b, ui->label_a4b,
                     ui->label_b1b, ui->label_b2b, ui->label_b3b, ui->label_b4b};
    // The first four labels are a1 to a4, the rest b1 to b4: i = 5 is past the a's and 5 % 4 + 1 =
    // 2, which gives b with subscript 2.
    for (int i = 0; i < 8; ++i) {
        const QString t = QStringLiteral("%1<sub>%2</sub> =").arg(i < 4 ? 'a' : 'b').arg(i % 4 + 1);
        add[i]->setText(t);
        del[i]->setText(t);
    }
    for (CustomPlotZoom* p : {ui->addplot, ui->deleteplot}) {
        p->addGraph();
        p->addGraph();
    }
    refill();
    AppHost* host = appHostOf(parent);
    if (host) dark = host->preferences().darkMode;
    // The list is the model's: a file read or another window may change its elements.
    if (host)
        windowlife::follow(this, host->modelNotifier(), [this](const ModelChange& c) {
            // Other model changes are ignored, since a rebuild resets the list and redraws the
            // record on show.
            if (c.has(ModelChange::UserElements)) refill();
        });
    for (CustomPlotZoom* p : {ui->addplot, ui->deleteplot})
        if (host)
            ffplot::setUp(p, QStringLiteral("(magnetic) form factor"), 0, true, host->preferences(), this);
    // With an empty map refill() adds nothing and the index stays at -1, so the selection slot,
    // which otherwise decides whether the imaginary part is visible, has not run.
    if (ui->comboBox->count() == 0) {
        ui->delete_sclimag->hide();
        ui->delete_labelimag->hide();
    }
    // Taken last, when the fields have their starting values: an untouched window then equals its
    // snapshot and closes without a question.
    savedForm = addForm();
}

// Collects the fields as displayed text, so two values that a spin box shows alike count as equal.
// The combination text is included: typing there alone already makes the form differ from the
// snapshot.
QStringList Manage_ff::addForm() const
{
    QStringList fields = {ui->newsymbol->text(), ui->addSymbol->text(), ui->lincombi->text(),
                          ui->add_atomNum->text()};
    for (const QDoubleSpinBox* b : {ui->add_scl, ui->add_sclimag, ui->add_absCs, ui->add_incCs, ui->A, ui->a,
                                    ui->B, ui->b, ui->C, ui->c, ui->D, ui->a1, ui->a2, ui->a3, ui->a4, ui->b1,
                                    ui->b2, ui->b3, ui->b4, ui->c1})
        fields << b->text();
    return fields;
}

Manage_ff::~Manage_ff()
{
    delete ui;
}

// Rebuilds the list in the map's key order and tries to keep the selection. clear() and the first
// addItem() both change the index, so the selection slot runs during the rebuild, once with an
// empty text.
void Manage_ff::refill()
{
    const QString shown = ui->comboBox->currentText();
    ui->comboBox->clear();
    if (const std::map<std::string, Element>* user = userOf(parentWidget()))
        for (auto it = user->begin(); it != user->end(); ++it)
            ui->comboBox->addItem(QString::fromStdString(it->first));
    // findText gives -1 when the record shown before has been deleted; the selection then stays on
    // the first entry, if there is one.
    if (const int at = ui->comboBox->findText(shown); at >= 0) ui->comboBox->setCurrentIndex(at);
}

// Draws from its arguments and not from the fields, so a fitted combination can be plotted with
// its full precision. The coefficients are packed in the order A, a, B, b, C, c, D, the same as in
// a stored record.
void Manage_ff::plot_add(double A, double a, double B, double b, double C, double c, double D)
{
    Element::Coefficients7 k;
    k << A, a, B, b, C, c, D;
    draw(ui->addplot->graph(0), ffcurves::jlCurve(k, false), Qt::SolidLine, QStringLiteral("magff"));
    ui->addplot->replot();
}

// Draws the X-ray curve relative to its value at the first grid point, so that it starts at 1 and
// fits the magnetic curve's axis: with a first value of 26, a value of 13 is drawn at 0.5.
void Manage_ff::plotx_add(double a1, double a2, double a3, double a4, double b1, double b2, double b3,
                          double b4, double c)
{
    Element::Coefficients9 k;
    k << a1, a2, a3, a4, b1, b2, b3, b4, c;
    // With every coefficient 0 the normalised curve is 0/0: nothing is drawn.
    std::vector<double> y = ffcurves::xrayCurve(k);
    const double f0 = y.front();
    for (double& v : y)
        v /= f0;
    draw(ui->addplot->graph(1), y, Qt::DashLine, QStringLiteral("xrayff/e"));
    ui->addplot->replot();
}

// Reads all seven fields again, which is why the slots below can ignore the value they are given.
void Manage_ff::replotMagnetic()
{
    plot_add(ui->A->value(), ui->a->value(), ui->B->value(), ui->b->value(), ui->C->value(), ui->c->value(),
             ui->D->value());
}

void Manage_ff::replotXray()
{
    plotx_add(ui->a1->value(), ui->a2->value(), ui->a3->value(), ui->a4->value(), ui->b1->value(),
              ui->b2->value(), ui->b3->value(), ui->b4->value(), ui->c1->value());
}

// These slots have no connect() call: setupUi links them by name, on_<object>_<signal>. Renaming a
// field or a slot on one side only breaks the link at run time, not at compile time. Case counts,
// as A and a are different fields.
void Manage_ff::on_A_valueChanged(double)
{
    replotMagnetic();
}
void Manage_ff::on_a_valueChanged(double)
{
    replotMagnetic();
}
void Manage_ff::on_B_valueChanged(double)
{
    replotMagnetic();
}
void Manage_ff::on_b_valueChanged(double)
{
    replotMagnetic();
}
void Manage_ff::on_C_valueChanged(double)
{
    replotMagnetic();
}
void Manage_ff::on_c_valueChanged(double)
{
    replotMagnetic();
}
void Manage_ff::on_D_valueChanged(double)
{
    replotMagnetic();
}
void Manage_ff::on_a1_valueChanged(double)
{
    replotXray();
}
void Manage_ff::on_a2_valueChanged(double)
{
    replotXray();
}
void Manage_ff::on_a3_valueChanged(double)
{
    replotXray();
}
void Manage_ff::on_a4_valueChanged(double)
{
    replotXray();
}
void Manage_ff::on_b1_valueChanged(double)
{
    replotXray();
}
void Manage_ff::on_b2_valueChanged(double)
{
    replotXray();
}
void Manage_ff::on_b3_valueChanged(double)
{
    replotXray();
}
void Manage_ff::on_b4_valueChanged(double)
{
    replotXray();
}
void Manage_ff::on_c1_valueChanged(double)
{
    replotXray();
}

// Shows the record stored under the text. An empty or unknown text, as while the list is being
// cleared, leaves a default-constructed Element, so the fields do not keep the values of the
// record shown before.
void Manage_ff::on_comboBox_currentIndexChanged(const QString& text)
{
    const std::map<std::string, Element>* user = userOf(parentWidget());
    Element e;
    if (user)
        if (const auto u = user->find(text.toUtf8().toStdString()); u != user->end()) e = u->second;
    ui->delete_scl->setValue(e.scatteringLength.real());
    ui->delete_sclimag->setValue(e.scatteringLength.imag());
    // An imaginary part below 1e-6 in size is treated as absent: -0.2 shows the field, 1e-7 hides
    // it together with its label.
    const bool imag = std::fabs(e.scatteringLength.imag()) >= 1e-6;
    ui->delete_labelimag->setVisible(imag);
    ui->delete_sclimag->setVisible(imag);
    ui->delete_absCs->setValue(e.absorptionCrossSection);
    ui->delete_incCs->setValue(e.incScatteringCrossSection);
    ui->deleteSymbol->setText(QString::fromStdString(e.element));
    ui->delete_atomNum->setValue(e.atomicNumber);
    QDoubleSpinBox* j[7] = {ui->A_2, ui->a_2, ui->B_2, ui->b_2, ui->C_2, ui->c_2, ui->D_2};
    QDoubleSpinBox* x[9] = {ui->a1_2, ui->a2_2, ui->a3_2, ui->a4_2, ui->b1_2,
                            ui->b2_2, ui->b3_2, ui->b4_2, ui->c1_2};
    // The curves use the values read back from the boxes, after their rounding and range limits,
    // so plot and fields agree.
    Element::Coefficients7 jc;
    Element::Coefficients9 xc;
    for (int i = 0; i < 7; ++i) {
        j[i]->setValue(e.magneticFormFactor[i]);
        jc[i] = j[i]->value();
    }
    for (int i = 0; i < 9; ++i) {
        x[i]->setValue(e.xrayFormFactor[i]);
        xc[i] = x[i]->value();
    }
    draw(ui->deleteplot->graph(0), ffcurves::jlCurve(jc, false), Qt::SolidLine, QString());
    std::vector<double> y = ffcurves::xrayCurve(xc);
    // Scaled to start at 1, as in plotx_add; a first value of 0 gives non-finite points, which
    // draw() drops.
    const double f0 = y.front();
    for (double& v : y)
        v /= f0;
    draw(ui->deleteplot->graph(1), y, Qt::DashLine, QString());
    ui->deleteplot->replot();
}

void Manage_ff::on_save_clicked()
{
    saveNewElement(true);
}

// Checks the key, builds the whole record, then offers the host a changed copy of the map. False
// means nothing was stored, and settleHeldWork() relies on that to keep the window open.
bool Manage_ff::saveNewElement(bool tell)
{
    const std::map<std::string, Element>* user = userOf(parentWidget());
    if (!user) return false;
    const std::string key = elementlists::normalisedSymbol(ui->newsymbol->text());
    if (key.empty()) {
        QMessageBox::warning(this, tr("Save new element"), tr("The new element has no symbol: type one first."));
        return false;
    }
    // Tests the normalised key, the same string the record is stored under. Without this check the
    // assignment to elements[key] below could replace an existing record.
    if (!elementlists::keyFree(key, *user)) {
        QMessageBox::warning(this, tr("Save new element"), tr("Symbol already exists!"));
        return false;
    }
    Element e;
    e.atomicNumber = ui->add_atomNum->value();
    e.element = ui->addSymbol->text().toStdString();
    e.scatteringLength = {ui->add_scl->value(), ui->add_sclimag->value()};
    e.absorptionCrossSection = ui->add_absCs->value();
    e.incScatteringCrossSection = ui->add_incCs->value();
    QDoubleSpinBox* j[7] = {ui->A, ui->a, ui->B, ui->b, ui->C, ui->c, ui->D};
    QDoubleSpinBox* x[9] = {ui->a1, ui->a2, ui->a3, ui->a4, ui->b1, ui->b2, ui->b3, ui->b4, ui->c1};
    for (int i = 0; i < 7; ++i)
        e.magneticFormFactor[i] = j[i]->value();
    for (int i = 0; i < 9; ++i)
        e.xrayFormFactor[i] = x[i]->value();
    // Anomalous dispersion has no fields of its own. It comes from the accepted combination or
    // else from the built-in element named in the base symbol field; a symbol not in the table
    // leaves the default.
    if (combinationAccepted) {
        e.anomalousDispersion = mixDispersion;
    } else {
        std::string symbol = ui->addSymbol->text().toStdString();
        // Table keys are upper case. The cast is needed because std::toupper is undefined for a
        // negative char other than EOF.
        for (char& c : symbol)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        const auto it = ElementTables::_table.find(symbol);
        if (it != ElementTables::_table.end()) e.anomalousDispersion = it->second.anomalousDispersion;
    }
    // The live map stays untouched here. If the host refuses the copy, the snapshot is not renewed
    // either, and the record still counts as unsaved.
    std::map<std::string, Element> elements = *user;
    elements[key] = e;
    if (!appHostOf(parentWidget())->changeUserElements(elements)) return false;
    // Moves the snapshot only after the host has accepted, so closing the window no longer asks
    // about this record.
    savedForm = addForm();
    if (tell) QMessageBox::warning(this, tr("Save new element"), tr("New symbol saved!"));
    refill();
    return true;
}

// True means the window may close. After No the fields still differ from the snapshot, so the
// callers remember the answer in closeAsked, or the question would come again.
bool Manage_ff::settleHeldWork()
{
    if (!holdsNewElement()) return true;
    QMessageBox box(QMessageBox::Warning, tr("New element not saved"),
                    tr("The new element typed in this window is not saved among the user-defined elements."),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
    box.setInformativeText(tr("Do you want to save it, as Save does? No drops it with this window; Cancel "
                              "keeps the window open."));
    box.setDefaultButton(QMessageBox::Yes);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return saveNewElement(false); // refused: said why, and the window stays with the record
    case QMessageBox::No:
        return true;
    default:
        return false;
    }
}

// Returning without calling the base keeps the dialog open. The flag is set before the base call
// so that a close event that follows does not ask a second time.
void Manage_ff::reject()
{
    if (!closeAsked && !modelreplaced::marked(*this) && !settleHeldWork()) return;
    closeAsked = true;
    QDialog::reject();
}

void Manage_ff::on_deleteButton_clicked()
{
    const std::map<std::string, Element>* user = userOf(parentWidget());
    if (!user) return;
    // Copied before refill(), which changes the current text; the message at the end still needs
    // the deleted name.
    const std::string key = ui->comboBox->currentText().toUtf8().toStdString();
    std::map<std::string, Element> elements = *user;
    // erase() returns 0 for a key that is not in the map, such as the empty text of an empty list;
    // the host is then not called.
    if (elements.erase(key) != 1 || !appHostOf(parentWidget())->changeUserElements(elements)) return;
    refill();
    QMessageBox::warning(this, tr("Delete element"),
                         tr("Symbol %1 deleted!").arg(QString::fromStdString(key)));
}

// Runs on each change of the text. A refused text withdraws the combination's dispersion, so that
// a later save takes it from the base symbol; an accepted one is fitted at once and written to the
// fields.
void Manage_ff::on_lincombi_textChanged(const QString& text)
{
    const lincombi::Parsed p = lincombi::parse(text);
    if (!p.evaluated) return;
    if (!p.accepted) {
        ui->lincombi->setStyleSheet(theme::markStyle(theme::Mark::Bad, dark));
        ui->lincombi->setToolTip(p.why);
        mixDispersion.setZero();
        combinationAccepted = false;
        return;
    }
    ui->lincombi->setStyleSheet(theme::markStyle(theme::Mark::Good, dark));
    ui->lincombi->setToolTip(QString());
    const lincombi::Result r = lincombi::evaluate(p);
    {
        // One redraw per curve from the fitted values, not one per field.
        QDoubleSpinBox* j[7] = {ui->A, ui->a, ui->B, ui->b, ui->C, ui->c, ui->D};
        QDoubleSpinBox* x[9] = {ui->a1, ui->a2, ui->a3, ui->a4, ui->b1, ui->b2, ui->b3, ui->b4, ui->c1};
        if (r.magnetic)
            for (int i = 0; i < 7; ++i) {
                // Without the blocker each setValue would redraw a curve from a mix of new and old
                // coefficients. The scattering and cross section fields need none, since no plot
                // depends on them.
                const QSignalBlocker block(j[i]);
                j[i]->setValue(r.j0[i]);
            }
        ui->add_scl->setValue(r.scatteringRe);
        ui->add_atomNum->setValue(r.atomicNumber);
        ui->add_absCs->setValue(r.absorption);
        ui->add_incCs->setValue(r.incoherent);
        ui->add_sclimag->setValue(r.scatteringIm);
        for (int i = 0; i < 9; ++i) {
            const QSignalBlocker block(x[i]);
            x[i]->setValue(r.xray[i]);
        }
    }
    // Plots the fitted values themselves; the boxes may have rounded them.
    if (r.magnetic) plot_add(r.j0[0], r.j0[1], r.j0[2], r.j0[3], r.j0[4], r.j0[5], r.j0[6]);
    plotx_add(r.xray[0], r.xray[1], r.xray[2], r.xray[3], r.xray[4], r.xray[5], r.xray[6], r.xray[7],
              r.xray[8]);
    // Kept for saveNewElement(), which has no field to read the dispersion from.
    mixDispersion = r.dispersion;
    combinationAccepted = true;
}

void Manage_ff::setStylesheet(const QString&, bool darkMode)
{
    // Remembered as well as applied, since the combination field is marked anew with each text
    // typed.
    dark = darkMode;
    ffplot::recolour(ui->addplot, dark);
    ffplot::recolour(ui->deleteplot, dark);
    theme::restyleMarks(this, dark);
}

// Asks at most once per close, and ignoring the event keeps the window open. The host is told to
// forget the window only when the close is certain.
void Manage_ff::closeEvent(QCloseEvent* event)
{
    // A command of the main window that closes it asked first (and marked it), and so did Esc.
    if (!closeAsked && !modelreplaced::marked(*this) && !settleHeldWork()) {
        event->ignore();
        return;
    }
    closeAsked = true;
    if (AppHost* host = appHostOf(parentWidget())) host->forgetToolWindow(this);
    event->accept();
}
