/*
 * Shows the record of one chosen element key in spin boxes and draws its curves, optionally on top
 * of earlier ones. A new key or another tab leads to the same slot, which looks the record up,
 * fills the fields and then draws from what the fields hold, so that order matters. The names,
 * graph counts and two curve lists grow and shrink together, one entry per drawn pair, and the
 * ASCII export reads them rather than the plot.
 */
#include "formfactor_list.h"
#include "app/window_life.h"

#include "ui_formfactor_list.h"

#include "ff_curves.h"
#include "ff_plot.h"

#include "app/app_host.h"
#include "app/document/model_change.h"
#include "model/atominfo.h"
#include "model/magmode.h"
#include "widgets/messages.h"
#include "widgets/theme_notifier.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QInputDialog>
#include <QMenu>
#include <algorithm>
#include <cmath>

namespace {
// The static empty map gives the returned reference something that outlives the call when there is
// no host.
const std::map<std::string, Element>& userOf(QWidget* w)
{
    static const std::map<std::string, Element> none;
    AppHost* host = appHostOf(w);
    return host ? host->userElements() : none;
}

// The element keys of the shown phase's magnetic sites, in site order.
QStringList shownMagneticIons(AppHost* host)
{
    QStringList keys;
    if (!host) return keys;
    const PhaseView phases = host->phaseList();
    const int i = host->currentPhase();
    if (i < 0 || i >= int(phases.size()) || !phases[std::size_t(i)]) return keys;
    const MagMode& p = *phases[std::size_t(i)];
    for (int site : p.magneticSites)
        if (site >= 0 && site < int(p.sites.size()) && p.sites[std::size_t(site)])
            keys << QString::fromStdString(p.sites[std::size_t(site)]->label);
    return keys;
}
} // namespace

Formfactor_list::Formfactor_list(QWidget* parent) : QDialog(parent), ui(new Ui::Formfactor_list)
{
    ui->setupUi(this);
    connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, &Formfactor_list::setStylesheet);
    QLabel* xl[] = {ui->label_a1, ui->label_a2, ui->label_a3, ui->label_a4,
                    ui->label_b1, ui->label_b2, ui->label_b3, ui->label_b4};
    // The index runs through a1 to a4, then b1 to b4: i = 5 gives the letter b and the subscript 5
    // % 4 + 1 = 2.
    for (int i = 0; i < 8; ++i)
        xl[i]->setText(QStringLiteral("%1<sub>%2</sub> = ").arg(i < 4 ? 'a' : 'b').arg(i % 4 + 1));
    AppHost* host = appHostOf(parent);
    if (host)
        ffplot::setUp(ui->ffplot, QStringLiteral("(magnetic) form factor"), -0.05, true, host->preferences(),
                      this);
    // Filling the chooser selects its first key and draws it, which is why the plot is set up
    // before.
    sortBy(elementlists::Order::ElementName);
    // The list's first keys (AC, AC3) hold no data: open on something worth reading instead.
    const QString start = elementlists::startKey(
        elementlists::keys(elementlists::Order::ElementName, userOf(parent)), shownMagneticIons(host),
        [parent](const QString& key) {
            const Element e = ffcurves::lookup(key.toStdString(), userOf(parent));
            return e.atomicNumber > 0 || e.scatteringLength != std::complex<double>(0, 0);
        });
    if (!start.isEmpty() && start != ui->comboBox->currentText()) ui->comboBox->setCurrentText(start);
    ui->comboBox->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->comboBox, &QWidget::customContextMenuRequested, this,
            &Formfactor_list::on_customContextMenuRequested);
    // The selections above ran the slot that enables this button, so it is switched off after them
    // and stays off until the next selection or tab change.
    ui->exportButton->setEnabled(false);
    // The user-defined keys are the model's: the list follows each change of them in its order.
    if (host)
        windowlife::follow(this, host->modelNotifier(), [this](const ModelChange& c) {
            if (!c.has(ModelChange::UserElements)) return;
            // Kept because the refill empties the chooser; if the key is gone afterwards, the
            // refilled list's own selection stands.
            const QString shown = ui->comboBox->currentText();
            for (elementlists::Order o : {elementlists::Order::ElementName, elementlists::Order::AtomicNumber,
                                          elementlists::Order::Alphabetic})
                if (elementlists::orderName(o) == sortMode) sortBy(o);
            if (ui->comboBox->findText(shown) >= 0) ui->comboBox->setCurrentText(shown);
        });
}

Formfactor_list::~Formfactor_list()
{
    delete ui;
}

// The mode is stored before the chooser is touched, since emptying and filling it change the
// current index and run the selection slot from inside this call.
void Formfactor_list::sortBy(elementlists::Order order)
{
    sortMode = elementlists::orderName(order);
    ui->comboBox->clear();
    ui->comboBox->addItems(elementlists::keys(order, userOf(parentWidget())));
}

void Formfactor_list::showRecord(const Element& e)
{
    ui->atomNum->setValue(e.atomicNumber);
    ui->scl->setValue(e.scatteringLength.real());
    ui->absCs->setValue(e.absorptionCrossSection);
    ui->incCs->setValue(e.incScatteringCrossSection);
    const bool imag = std::fabs(e.scatteringLength.imag()) > 0;
    ui->imaglabel->setVisible(imag);
    ui->sclimag->setVisible(imag);
    ui->sclimag->setValue(imag ? e.scatteringLength.imag() : 0.0);
    // One row per radial integral, in the order of the sets below; the position of a box in its
    // row is the index of its coefficient, so D is index 6.
    QDoubleSpinBox* j[4][7] = {{ui->A, ui->a, ui->B, ui->b, ui->C, ui->c, ui->D},
                               {ui->Aj2, ui->aj2, ui->Bj2, ui->bj2, ui->Cj2, ui->cj2, ui->Dj2},
                               {ui->Aj4, ui->aj4, ui->Bj4, ui->bj4, ui->Cj4, ui->cj4, ui->Dj4},
                               {ui->Aj6, ui->aj6, ui->Bj6, ui->bj6, ui->Cj6, ui->cj6, ui->Dj6}};
    const Element::Coefficients7* sets[4] = {&e.magneticFormFactor, &e.j2Coefficients, &e.j4Coefficients,
                                             &e.j6Coefficients};
    for (int l = 0; l < 4; ++l)
        for (int i = 0; i < 7; ++i)
            j[l][i]->setValue((*sets[l])[i]);
    QDoubleSpinBox* x[9] = {ui->a1, ui->a2, ui->a3, ui->a4, ui->b1, ui->b2, ui->b3, ui->b4, ui->c1};
    for (int i = 0; i < 9; ++i)
        x[i]->setValue(e.xrayFormFactor[i]);
}

// Draws the pair for the current tab and either appends it to the curve lists or replaces their
// last entry. The coefficients come from the spin boxes, so rounding to their decimals shows in
// the curves, and showRecord must have run for the same record.
void Formfactor_list::addPair(const QString& key, const Element& e)
{
    const int tab = ui->tabWidget->currentIndex();
    // The curves of the values as the fields show them.
    QDoubleSpinBox* j[4][7] = {{ui->A, ui->a, ui->B, ui->b, ui->C, ui->c, ui->D},
                               {ui->Aj2, ui->aj2, ui->Bj2, ui->bj2, ui->Cj2, ui->cj2, ui->Dj2},
                               {ui->Aj4, ui->aj4, ui->Bj4, ui->bj4, ui->Cj4, ui->cj4, ui->Dj4},
                               {ui->Aj6, ui->aj6, ui->Bj6, ui->bj6, ui->Cj6, ui->cj6, ui->Dj6}};
    Element::Coefficients7 mc;
    // The clamp keeps the row valid for a tab index outside 0 to 3: -1, which Qt reports for no
    // current tab, becomes row 0.
    for (int i = 0; i < 7; ++i)
        mc[i] = j[std::clamp(tab, 0, 3)][i]->value();
    QDoubleSpinBox* xb[9] = {ui->a1, ui->a2, ui->a3, ui->a4, ui->b1, ui->b2, ui->b3, ui->b4, ui->c1};
    Element::Coefficients9 xc;
    for (int i = 0; i < 9; ++i)
        xc[i] = xb[i]->value();
    // Tabs after the first stand for l > 0, whose approximation carries the factor s^2: tab 2
    // takes the Aj4 row and multiplies by s^2.
    const std::vector<double> m = ffcurves::jlCurve(mc, tab > 0), xr = ffcurves::xrayCurve(xc),
                              xn = ffcurves::normalisedXrayCurve(xc);

    if (keepNext || curveNames.isEmpty()) {
        // The colour moves on only after Keep, so a pair that replaces another takes over its
        // colour.
        if (keepNext) ++colorIndex;
    } else { // replace the last pair
        // The last pair's graphs are the last ones added, so they are removed from the end; their
        // number, 1 or 2, must be read before it is popped.
        for (int g = 0; g < pairGraphs.back(); ++g)
            ui->ffplot->removeGraph(ui->ffplot->graphCount() - 1);
        pairGraphs.pop_back();
        curveNames.removeLast();
        magneticCurves.pop_back();
        xrayCurves.pop_back();
    }
    const QColor colour = elementlists::curveColour(colorIndex);
    const std::vector<double> s = ffcurves::grid();
    const QVector<double> qs(s.begin(), s.end());
    QCPGraph* gx = ui->ffplot->addGraph();
    gx->setData(qs, QVector<double>(xn.begin(), xn.end()), true);
    gx->setLineStyle(QCPGraph::lsLine);
    gx->setPen(QPen(colour, 2, Qt::DashLine));
    gx->setName(key + QStringLiteral(" xrayff/e"));
    int graphs = 1;
    // Decided by the record's j0 coefficients whichever tab is open; without them the pair has the
    // X-ray graph alone.
    if (ffcurves::magnetic(e)) {
        QCPGraph* gm = ui->ffplot->addGraph();
        gm->setData(qs, QVector<double>(m.begin(), m.end()), true);
        gm->setLineStyle(QCPGraph::lsLine);
        gm->setPen(QPen(colour, 2, Qt::SolidLine));
        gm->setName(key + QStringLiteral(" magff ") + ui->tabWidget->tabText(tab));
        graphs = 2;
    }
    pairGraphs.push_back(graphs);
    curveNames << key;
    // The raw X-ray curve is stored although the normalised one is drawn, because the table export
    // writes raw values. The magnetic curve is stored even when no graph was added, which keeps
    // the lists the same length.
    xrayCurves.push_back(xr);
    magneticCurves.push_back(m);
}

void Formfactor_list::on_comboBox_currentIndexChanged(const QString& key)
{
    const Element e = ffcurves::lookup(key.toStdString(), userOf(parentWidget()));
    showRecord(e);
    addPair(key, e);
    ui->ffplot->legend->setVisible(true);
    ui->ffplot->replot();
    keepNext = false;
    ui->exportButton->setEnabled(true);
}

void Formfactor_list::on_tabWidget_currentChanged(int)
{
    // After Keep, this overlays the same key's curve for another tab, for instance j0 and j2
    // together.
    on_comboBox_currentIndexChanged(ui->comboBox->currentText());
}

void Formfactor_list::on_keep_clicked()
{
    keepNext = true;
}

// The lists are emptied with the graphs, because addPair takes an empty name list to mean that
// there is no pair to remove.
void Formfactor_list::on_clear_clicked()
{
    ui->ffplot->clearGraphs();
    pairGraphs.clear();
    curveNames.clear();
    magneticCurves.clear();
    xrayCurves.clear();
    colorIndex = 0;
    ui->ffplot->legend->setVisible(false);
    ui->ffplot->replot();
    ui->exportButton->setEnabled(false);
}

bool Formfactor_list::exportAscii(const QString& fileName, QString* why)
{
    return ffcurves::writeText(
        fileName, ffcurves::browserTable(ui->ffplot->xAxis->label(), curveNames, xrayCurves, magneticCurves),
        why);
}

bool Formfactor_list::exportPdf(const QString& fileName, QString* why)
{
    return ffplot::savePdf(ui->ffplot, fileName, why);
}

void Formfactor_list::on_exportButton_clicked()
{
    bool ok = false;
    const QString format = QInputDialog::getItem(this, tr("Export plot"), tr("Format:"),
                                                 {tr("PDF"), tr("ASCII")}, 0, false, &ok);
    if (!ok) return;
    const bool pdf = format == tr("PDF");
    AppHost* host = appHostOf(parentWidget());
    const QString name =
        QFileDialog::getSaveFileName(this, tr("Save plot..."), host ? host->lastDirectory() : QString(),
                                     pdf ? QStringLiteral("*.pdf") : QStringLiteral("*.dat"));
    if (name.isEmpty()) return;
    QString why;
    if (!(pdf ? exportPdf(name, &why) : exportAscii(name, &why))) messages::warn(this, why);
}

void Formfactor_list::on_customContextMenuRequested(const QPoint& pos)
{
    QMenu menu(this);
    const QString byNumber = tr("Sort by atomic number"), byName = tr("Sort by element name"),
                  alpha = tr("Sort alphabetically");
    QStringList entries;
    if (sortMode == QLatin1String("elementName"))
        entries = QStringList{byNumber, alpha};
    else if (sortMode == QLatin1String("atomicNumber"))
        entries = QStringList{byName, alpha};
    else
        entries = QStringList{byNumber, byName};
    for (const QString& e : entries)
        connect(menu.addAction(e), &QAction::triggered, this, &Formfactor_list::sortElements);
    // exec blocks until the menu closes, so the local menu and its actions live through the slot
    // of the chosen entry.
    menu.exec(ui->comboBox->mapToGlobal(pos));
}

// Finds the order from the text of the action that sent the signal, so these strings must match
// those of the context menu; other text sorts alphabetically. A direct call has no sender and does
// nothing.
void Formfactor_list::sortElements(bool)
{
    auto* action = qobject_cast<QAction*>(sender());
    if (!action) return;
    const QString t = action->text();
    if (t == tr("Sort by atomic number"))
        sortBy(elementlists::Order::AtomicNumber);
    else if (t == tr("Sort by element name"))
        sortBy(elementlists::Order::ElementName);
    else
        sortBy(elementlists::Order::Alphabetic);
}

void Formfactor_list::setStylesheet(const QString&, bool dark)
{
    ffplot::recolour(ui->ffplot, dark);
}

void Formfactor_list::closeEvent(QCloseEvent* event)
{
    if (AppHost* host = appHostOf(parentWidget())) host->forgetToolWindow(this);
    event->accept();
}
