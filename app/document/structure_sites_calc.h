#pragma once

// What the site and spin tables compute, without widgets: the record a typed label gives, the magnetic
// test of a label, the record attributes that travel with a row when rows are inserted or deleted, and
// which old spin-table row each magnetic site takes its values from after a rebuild.
//
// Calling order in the window: siteRecord on every label edit, labelIsMagnetic over all rows for the spin
// table, spinRowSources to carry the spin rows over.

#include "model/atominfo.h"
#include "model/magmode.h"
#include "tables/elementtables.h"

#include <Eigen/Dense>
#include <QMap>
#include <QPair>
#include <QString>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace sitecalc {

using ElementMap = std::map<std::string, Element>;

// A site built from its label as the structure editor builds one: the label upper-cased, the element
// found in the built-in table (preferred when its scattering length is non-zero) or in the user-defined
// ones. Returns false, and leaves only label, position, occupancy and B set, when neither table holds
// an element with a scattering length.
bool buildSite(const std::string& label, const Eigen::Vector3d& position, double occupancy, double B,
               const ElementMap& userDefined, AtomInfo& site);
// The entry buildSite takes for an upper-case key: the built-in one when its scattering length is not zero,
// else the user-defined one when its is not; null when neither.
const Element* siteElement(const std::string& key, const ElementMap& userDefined);

// Element-table key of a typed label: every byte upper-cased ("fe" -> "FE", "mfe3" -> "MFE3").
std::string elementKey(const QString& label);

// The entry of `key`, or the empty record when the table has none.
Element builtInElement(const std::string& key);
Element userElement(const ElementMap& userDefined, const std::string& key);

// A label is recognised when the built-in or the user-defined entry has a non-zero coherent scattering
// length (real or imaginary part).
bool labelIsRecognised(const QString& label, const ElementMap& userDefined);

// Magnetic: the norm of the seven <j0> coefficients of the built-in or the user-defined entry exceeds 0.001.
bool labelIsMagnetic(const QString& label, const ElementMap& userDefined);

// One flag per row of `count`: set where `rows` lists it (entries outside 0..count-1 are left out). A look-up
// per row in one pass where a search of `rows` per row would be quadratic in big models.
std::vector<char> flagsOfRows(const std::vector<int>& rows, std::size_t count);

// Site rows whose labels are magnetic, ascending.
std::vector<int> magneticRows(const std::vector<QString>& labels, const ElementMap& userDefined);
// The magnetic rows of the phase's site table: those whose labels are magnetic, and those the phase lists as
// magnetic whose record still carries the row's label (a site made magnetic elsewhere stays so until its
// label is retyped). The one rule of the spin table and the commit.
std::vector<int> magneticRows(const std::vector<QString>& labels, const ElementMap& userDefined,
                              const MagMode& phase);

// The record the label check builds for `row`: label = key, position = the typed coordinates made exact
// fractions (0.33333 -> 1/3), element data from the built-in entry (the user-defined one when the built-in
// has no scattering length; <j2>..<j6> always from the built-in entry), and, when `previous` is given, its
// refinement flags, moment parameters, tensors, restriction code and form-factor model. Null when the label
// is not recognised.
std::unique_ptr<AtomInfo> siteRecord(const QString& label, const Eigen::Vector3d& typed, double occupancy,
                                     double B, int row, const ElementMap& userDefined,
                                     const AtomInfo* previous);

// The attributes a record keeps when its label is retyped (see siteRecord).
void carryPreviousAttributes(const AtomInfo& from, AtomInfo& to);

// After an insert or delete the row emptied keeps its record but loses its displacement tensor.
void clearAnisotropy(AtomInfo& site);

// For each entry of `newSites` (magnetic site indices after a rebuild) the spin-table row it takes values
// from: its position in `oldSites`, or -1 when it is new there or that row is not among the `rowsShown`
// rows that existed (after a phase switch the old list belongs to the phase and the rows to another).
std::vector<int> spinRowSources(const std::vector<int>& oldSites, const std::vector<int>& newSites,
                                int rowsShown);

// Text of a spin-table row label: the site label with one blank before and one after it.
QString spinRowLabel(const QString& siteLabel);

// ---- Wyckoff positions

// A site moved onto one member of a Wyckoff position. M is the member's matrix (column i: the coefficients
// of x, y, z in coordinate i, a zero column a fixed coordinate), t its translation. Coordinates that the
// member fixes take their values, the others follow from the typed x, y, z as the free parameters; the
// result is wrapped into the cell.
// focus is the coordinate box (0, 1, 2) that stays free (the first whose parameter some coordinate equals
// up to sign), or -1 when every coordinate is fixed.
struct WyckoffMove
{
    Eigen::Vector3d position;
    int focus = -1;
};
WyckoffMove moveOntoMember(const Eigen::Vector3d& typed, const Eigen::Matrix3d& M, const Eigen::Vector3d& t);

// Title of a position's submenu: multiplicity then letter ("4a").
QString wyckoffTitle(const MagneticSpaceGroups::WyckoffPosition& position);

// ---- anisotropic displacement

// Equivalent isotropic B of a beta tensor: 4/3 sum_jk beta_jk (a_j . a_k), the columns of A being the
// direct cell vectors (Hamilton, Acta Cryst. 12 (1959) 609).
double equivalentB(const Eigen::Matrix3d& A, const Eigen::Matrix3d& beta);

// Direct cell vectors of a phase as the columns of one matrix.
Eigen::Matrix3d directBasis(const MagMode& phase);

// After site `site` of phase `current` switched its displacement model: removes the links between its
// displacement and another site's in every phase ("B%1" when it became anisotropic, "anisotropic B%1" when
// it became isotropic), and splits a link of all its atomic parameters into position and occupation links.
void switchDisplacementLinks(const std::vector<MagMode*>& phases, int current, int site, bool nowAnisotropic);

// ---- display options of sites

// Which rows a display menu entry reaches.
enum class SiteGroup { All, NonMagnetic, Magnetic, SameLabel, Split, None };
enum class DisplayMenu { Color, AtomSize, SpinSize };
SiteGroup entryGroup(DisplayMenu menu, const QString& text);

// Another site's record lies within 1e-6 (fractional) of this row's record; false for a row without one.
bool hasSplitPartner(const std::vector<AtomInfo*>& sites, int row);

// Rows of a group seen from row `source`: labels compared as typed, split partners by their records.
std::vector<int> rowsOfGroup(SiteGroup group, int source, const std::vector<QString>& labels,
                             const std::vector<int>& magneticSites, const std::vector<AtomInfo*>& sites);

} // namespace sitecalc
