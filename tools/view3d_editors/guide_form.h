#pragma once

#include "model/guidetotheeye.h"
#include "model/rgbacolor.h"

#include <Eigen/Dense>
#include <QString>
#include <QStringList>
#include <vector>

class MagMode;

// What the guide editor shows and reads, without widgets: the rows each guide type keeps, their captions
// and new-guide values, and the mapping between the form's values and a GuideToTheEye.
namespace guideform {

// The eleven types, in the order the list window offers them.
const QStringList& types();

// The rows of the editor a type keeps, their captions and what a new guide of the type shows.
struct TypeRows
{
    QString type;
    bool position, direction, direction2, radius, cone, coneLength, phase, points, text;
    bool colour2, alpha, gradient;
    const char* positionCaption;
    const char* directionCaption;
    const char* direction2Caption;
    const char* coneRadiusCaption;
    const char* coneLengthCaption;
    const char* colourCaption;
    const char* gradientCaption;
};
// The row of `type`; null for a type that is none of the eleven.
const TypeRows* rowsOf(const QString& type);

// The editor's values.
struct Form
{
    Eigen::Vector3d position = Eigen::Vector3d::Zero();
    Eigen::Vector3d direction = Eigen::Vector3d(0, 0, 1);
    Eigen::Vector3d direction2 = Eigen::Vector3d::Zero();
    double radius = 10, coneRadius = 0, coneLength = 0, phase = 0;
    std::vector<Eigen::Vector3d> points;
    QString text;
    int textSize = 13;
    RgbaColor colour1, colour2; // opaque; the alpha is `alpha`
    int alpha = 255;
    bool gradient = false;
};

// The form of a new guide of `type`: colour 1 blue, colour 2 red and the type's defaults.
Form newForm(const QString& type);
// The form that shows `guide`.
Form formOf(const GuideToTheEye& guide);
// The guide the form describes, positions in fractional coordinates of `phase`'s cell. False, with the
// reason, for a "plane" whose points lie in no one plane and a "box" with an edge 0; nothing is built then.
bool guideOf(const QString& type, const Form& form, const MagMode& phase, GuideToTheEye& guide, QString* why);

// The row text of the list window: "sphere at (0.5 0.25 0)", "hkl plane (1 1 0)".
QString entryText(const GuideToTheEye& guide);
// The message for a failed plane check: the first three points define no plane (`offPlane` empty) or
// the listed points lie off it.
QString planeMessage(const std::vector<int>& offPlane);

// Pixel size of a font description ("family,pointSize,pixelSize,..."), -1 when it gives none; and the
// description of the application font at a pixel size (at least 1).
int fontPixelSize(const QString& font);
QString fontOfPixelSize(int pixels);

// ---- the right-click menus of the row captions and of the points table's row header, which copy from
// the selection of the main structure view (atoms as fractional positions, spins as directions along the
// cell axes, in the order they were picked)
enum class CaptionRow { Position, Direction, Direction2, PointsTable };
enum class Copy { AtomPosition, AtomMidpoint, SpinDirection };
// The entries a caption offers for a type, in menu order; none for the position of an "hkl plane".
std::vector<Copy> copyEntries(const QString& type, CaptionRow row);
QString copyText(Copy entry);
// Whether the selection allows the entry: exactly one atom, exactly two, exactly one spin arrow.
bool copyAllowed(Copy entry, std::size_t atoms, std::size_t spins);
// The three values the entry writes: the atom, the midpoint of the first two atoms, the first spin.
Eigen::Vector3d copiedValues(Copy entry, const std::vector<Eigen::Vector3d>& atoms,
                             const std::vector<Eigen::Vector3d>& spins);

} // namespace guideform
