#pragma once

#include "model/multipoles.h"

#include <QString>
#include <array>
#include <complex>
#include <functional>
#include <utility>
#include <vector>

class CustomPlotZoom;
class GLWidget;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QSpinBox;
class QTabWidget;
class QWidget;
class Element;

// The form that edits one form-factor model, shared by the model editor and the fit window's form-factor
// tab: both forms carry the same object names, the fit window adds a fit flag beside most values. Calling
// order: formOf(ui) once after setupUi (the fit flags set by the caller), then show/read and the drawing
// functions with that form.
namespace mpform {

constexpr int coefficientCount = 26;         // C00, C00', then the orders 1..4 by increasing m
constexpr double editorOrbitalShrink = 1.04; // the orbital surface's size in the model editor
constexpr double fitOrbitalShrink = 1.2;     // and in the fit window

struct Form
{
    QComboBox* expansionType = nullptr;
    QComboBox* orbitalType = nullptr;
    QComboBox* radialType = nullptr;
    QComboBox* plotType = nullptr;
    QComboBox* magatom = nullptr;
    std::array<QDoubleSpinBox*, 3> weights{}; // wJ2, wJ4, wJ6
    std::array<QDoubleSpinBox*, coefficientCount> coefficients{};
    QDoubleSpinBox* theta = nullptr;
    QDoubleSpinBox* phi = nullptr;
    QDoubleSpinBox* chi = nullptr;
    std::array<QSpinBox*, 6> slaterN{}; // C00, C00', orders 1..4
    std::array<QDoubleSpinBox*, 6> slaterZ{};
    QSpinBox* orbitalN = nullptr;
    QSpinBox* orbitalNsp = nullptr;
    QDoubleSpinBox* orbitalZ = nullptr;
    QDoubleSpinBox* orbitalZsp = nullptr;
    std::array<QDoubleSpinBox*, 7> orbitals{}; // rows g .. a
    std::array<QDoubleSpinBox*, 7> phases{};
    std::array<QLabel*, 7> orbitalLabels{};
    std::array<QLabel*, 7> phaseLabels{};
    QLabel* slaterNLabel = nullptr;
    QLabel* slaterZLabel = nullptr;
    QLabel* slaterNspLabel = nullptr;
    QLabel* slaterZspLabel = nullptr;
    QTabWidget* pages = nullptr;             // the expansion pages
    std::array<QCheckBox*, 5> shownOrders{}; // l = 0 .. 4
    QCheckBox* weightedSum = nullptr;
    QCheckBox* colourScale = nullptr;
    CustomPlotZoom* plot = nullptr;

    // The fit flags: null in a form without them (each value is then edited alone).
    std::array<QCheckBox*, 3> weightFits{};
    std::array<QCheckBox*, coefficientCount> coefficientFits{};
    std::array<QCheckBox*, 6> slaterZFits{};
    std::array<QCheckBox*, 2> orbitalZFits{};
    std::array<QCheckBox*, 7> orbitalFits{};
    std::array<QCheckBox*, 7> phaseFits{};
};

// The widgets of a Designer form by their object names (both forms' generated classes have them).
template <class Ui> Form formOf(const Ui& ui, QTabWidget* pages)
{
    Form f;
    f.expansionType = ui.expansionType;
    f.orbitalType = ui.orbitalType;
    f.radialType = ui.radialType;
    f.plotType = ui.plotType;
    f.magatom = ui.magatom;
    f.weights = {ui.wJ2, ui.wJ4, ui.wJ6};
    f.coefficients = {ui.C00,  ui.Cp00, ui.C1m1, ui.C10,  ui.C11, ui.C2m2, ui.C2m1, ui.C20, ui.C21,
                      ui.C22,  ui.C3m3, ui.C3m2, ui.C3m1, ui.C30, ui.C31,  ui.C32,  ui.C33, ui.C4m4,
                      ui.C4m3, ui.C4m2, ui.C4m1, ui.C40,  ui.C41, ui.C42,  ui.C43,  ui.C44};
    f.theta = ui.localtheta;
    f.phi = ui.localphi;
    f.chi = ui.localchi;
    f.slaterN = {ui.Sn0, ui.Sn0p, ui.Sn1, ui.Sn2, ui.Sn3, ui.Sn4};
    f.slaterZ = {ui.SZ0, ui.SZ0p, ui.SZ1, ui.SZ2, ui.SZ3, ui.SZ4};
    f.orbitalN = ui.orbSn;
    f.orbitalNsp = ui.orbSnsp;
    f.orbitalZ = ui.orbSZ;
    f.orbitalZsp = ui.orbSZsp;
    f.orbitals = {ui.orbG, ui.orbF, ui.orbE, ui.orbD, ui.orbC, ui.orbB, ui.orbA};
    f.phases = {ui.orbPhG, ui.orbPhF, ui.orbPhE, ui.orbPhD, ui.orbPhC, ui.orbPhB, ui.orbPhA};
    f.orbitalLabels = {ui.orbGlabel, ui.orbFlabel, ui.orbElabel, ui.orbDlabel,
                       ui.orbClabel, ui.orbBlabel, ui.orbAlabel};
    f.phaseLabels = {ui.orbPhGlabel, ui.orbPhFlabel, ui.orbPhElabel, ui.orbPhDlabel,
                     ui.orbPhClabel, ui.orbPhBlabel, ui.orbPhAlabel};
    f.slaterNLabel = ui.orbSlaterN;
    f.slaterZLabel = ui.orbSlaterZ;
    f.slaterNspLabel = ui.orbSlaterNsp;
    f.slaterZspLabel = ui.orbSlaterZsp;
    f.pages = pages;
    f.shownOrders = {ui.showmono, ui.showdi, ui.showquadru, ui.showoctu, ui.showhexadeca};
    f.weightedSum = ui.wsum;
    f.colourScale = ui.colorScale;
    f.plot = ui.ffplot;
    return f;
}

// The 26 coefficients of the model in the order of Form::coefficients.
std::vector<double*> coefficientsOf(Multipoles& m);
// The cell of coefficient i (that order) in the flag table CsFlags: row l + m, column l (C00' row 1).
std::pair<int, int> flagCell(int i);

// The model into the form: values, and the fit flags where the form has them.
void show(const Form& f, const Multipoles& m);
// The form into the model (values, flags where present); the combined tables are not rebuilt.
void read(const Form& f, Multipoles& m);
// The model the curves and the surface evaluate: a zero model with the fields of the chosen kind only
// (orbital: the reference phase, index 6, is 0) and its combined table built.
Multipoles formModel(const Form& f, bool orbital);

// The pages of the chosen expansion enabled (the others disabled), the shell choosers shown for orbitals.
void expansionPages(const Form& f);
// The rows of the chosen shell shown with their (l, m) captions; the reference row's phase is 0 and
// locked, hidden rows lose their fit flags. Layout only: the boxes it resets emit nothing.
void shellRows(const Form& f);

// Graph 0: <j0> of the element, named after the label; the y range fits it with 0 and 1 and a margin.
void plotJ0(const Form& f, const Element& e);
// Graphs 1 and 2 emptied and out of the legend (the spherical model has no model curve).
void clearModelCurves(const Form& f);
// The form factors of the edited model along the form's direction, or false and why.
using FormFactors = std::function<bool(std::vector<std::complex<double>>* out, QString* why)>;
// Graphs 1 and 2 by kind and plot type: the radial sum of the element, or the model curves of the form
// factors (nothing drawn when there are none); the y range only grows to hold them.
void plotModelCurves(const Form& f, const Element& e, const FormFactors& factors);
// The text table of the curves into the file; false and why when nothing was written.
bool saveModelTable(const Form& f, const Element& e, const FormFactors& factors, const QString& fileName,
                    QString* why);

// The density surfaces of the multipole or orbital model in the view's scene (the scene untouched for
// the other kinds), then a repaint; the orbital amplitudes are scaled by 1 / (shrink * their norm).
void drawDensity(const Form& f, GLWidget& view, double orbitalShrink);
// The view rendered in zoom x zoom tiles (a progress dialog over `parent` can cancel) and saved as PNG;
// false and why when nothing was saved.
bool exportDensityPicture(GLWidget& view, QWidget* parent, const QString& fileName, int zoom, QString* why);

} // namespace mpform
