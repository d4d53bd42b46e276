#pragma once

// The site-symmetry table of the anisotropic displacement parameters (betas) shared by the two beta
// dialogs: which betas a code locks, which follow others and how, and which must be zero; plus the
// reading of a table of typed betas. Betas are numbered as TensorRestriction numbers components:
// 11 22 33 12 13 23. Codes are those of MagMode::getBetaConstraint (0..18); any other code restricts
// nothing here.

#include <Eigen/Dense>
#include <QString>

#include "model/tensorrestriction.h"
#include <array>
#include <vector>

namespace betatable {

enum Beta { B11 = 0, B22, B33, B12, B13, B23 };

struct Link
{
    Beta source, target;
    double factor; // target = factor × source
};

// The betas the code locks (the lower triangle is always locked besides).
std::array<bool, 6> locked(int code);
// The links of the code from `source`, in the order they are applied.
std::vector<Link> linksFrom(int code, Beta source);
// Locked betas that no link sets: symmetry forces them to zero.
std::array<bool, 6> zeroed(int code);

// Row and column (0-based) of a beta in the upper triangle, and the beta of a cell (mirrored for the
// lower triangle).
std::pair<int, int> cellOf(Beta b);
Beta betaAt(int row, int column);
// A cell the dialogs never let the user edit: the lower triangle and the locked betas.
bool lockedCell(int code, int row, int column);

// Betas of an isotropic B: (B / 4) (AᵀA)⁻¹, A the Cartesian cell vectors as columns.
Eigen::Matrix3d fromIsotropic(double B, const Eigen::Matrix3d& directBasis);

// A beta as the table shows it: 'g' format, six significant digits.
QString cellText(double value);
// The text a link target takes from the source's text: the number times the factor, or the text itself
// when it is no number (it is refused when the table is read).
QString linkedText(const QString& source, double factor);

// Nine cell texts, row by row; the betas when every text is a number in the range the model keeps
// (settingranges::siteBeta), else the first bad cell (0-based) and a message naming it.
struct Reading
{
    bool ok = false;
    Eigen::Matrix3d betas = Eigen::Matrix3d::Zero();
    int row = -1, column = -1;
    QString message;
};
Reading readTable(const std::array<QString, 9>& texts);

// The betas an OK writes: a cell whose text is still the one the dialog opened with takes the site's value
// as it is now (`now`), so a beta changed elsewhere while the dialog was open stays; the others `typed`.
Eigen::Matrix3d keptOrTyped(const std::array<QString, 9>& texts, const std::array<QString, 9>& openedTexts,
                            const Eigen::Matrix3d& typed, const Eigen::Matrix3d& now);

// The locks and ties of a site whose code names none of the patterns (TensorRestriction::unnamedCode), read
// from the site's own restriction: each locked beta is its row's combination of the free ones (zero for an
// empty row). Not known for the other codes, which the table above describes.
struct Ties
{
    bool known = false;
    std::array<bool, 6> locked{};
    Eigen::Matrix<double, 6, 6> rows = Eigen::Matrix<double, 6, 6>::Identity();
};
Ties tiesOf(int code, const TensorRestriction& restriction);
// The betas the code or the ties lock, and those of them symmetry forces to zero.
std::array<bool, 6> lockedBy(int code, const Ties& ties);
std::array<bool, 6> zeroedBy(int code, const Ties& ties);
// The betas with each locked one rewritten from the free ones by the ties (unchanged without ties).
std::array<double, 6> tiedValues(const Ties& ties, std::array<double, 6> values);

// The betas with the code's symmetry imposed on the stored values: zeroed betas 0, linked ones from
// their sources, the lower triangle from the upper.
Eigen::Matrix3d imposed(int code, Eigen::Matrix3d betas);

} // namespace betatable
