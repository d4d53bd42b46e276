#pragma once

// Shared pieces of the data-set readers and writers: the main window's defaults a reader needs, the
// per-set values written into every record, words of a line, numbers that must parse, and labels.

#include "rawdata.h"

#include <Eigen/Core>
#include <QByteArray>
#include <QString>
#include <QStringList>

class MagMode;

// What the readers take from the main window. The phases are not owned and may be null (no star check).
struct MainValues
{
    double wavelength = 0;
    Eigen::Matrix3d orientationMatrix = Eigen::Matrix3d::Zero();
    Eigen::Vector3d verticalSampleAxis = Eigen::Vector3d(0, 0, 1);
    double p0 = 1.0;
    double cellEfficiency = 1.0;
    Eigen::Matrix3d axisTransform = Eigen::Matrix3d::Identity(); // the instrument's T
    QString source = QStringLiteral("neutron");
    const MagMode* currentPhase = nullptr; // star check of polarimetry lists
    const MagMode* firstPhase = nullptr;   // star of intensity lists, angles of flipping-ratio lists
};

// The per-set values of a polarisation set, the same in every record.
struct SetValues
{
    double wavelength = 0;
    Eigen::Matrix3d UB = Eigen::Matrix3d::Zero();
    Eigen::Vector3d verticalAxis = Eigen::Vector3d::Zero();
    double polarization = 1.0;
    double cellEfficiency = 1.0;
    double weight = 1.0;
};

// Outcome of a reader or writer: ok, or a message naming the line that stopped it (0: the file as a whole).
struct Outcome
{
    bool ok = false;
    int line = 0;
    QString message;
};

namespace datasets {

// The unit vertical axis T * UB^-1 * (0, 0, 1); false with a message for a singular matrix.
bool verticalAxisFromUB(const Eigen::Matrix3d& T, const Eigen::Matrix3d& UB, Eigen::Vector3d& axis,
                        QString* why);

// Per-set values of a polarimetry list: a wavelength below 1e-6 in magnitude is a fresh load and takes
// the main window's values (cell efficiency carrying the sign of p0); anything else is a reload and
// keeps the given ones. False with a message when the main window's matrix is singular.
bool polarisationSetValues(double lambda, const Eigen::Matrix3d& UB, const Eigen::Vector3d& verticalAxis,
                           double p0, double cellEfficiency, double weight, const MainValues& main,
                           SetValues& out, bool& fresh, QString* why);

// Writes the per-set values into every record.
void applySetValues(Dataset& set, const SetValues& values);

// The words of a line split at runs of white space.
QStringList words(const QString& line);
// The lines of a file, without their line feeds (and carriage returns); a last line without a line
// feed counts, a final line feed opens no extra line.
QStringList lines(const QByteArray& bytes);

// The same lines looked at one at a time: the file's bytes are held once (shared, not copied) and a
// line becomes text only while a reader looks at it, so a large file costs its bytes and nothing per
// line. A reader walks forward and steps back a little; each step costs the length of the lines
// passed over.
class Lines
{
public:
    explicit Lines(const QByteArray& bytes);
    int size() const { return count_; }
    bool isEmpty() const { return count_ == 0; }
    QString operator[](int i) const; // 0 <= i < size()
    QString first() const { return (*this)[0]; }

private:
    QByteArray bytes_;
    int count_ = 0;
    mutable int line_ = 0;  // the line the cursor stands on
    mutable int start_ = 0; // its first byte
};
// A finite number, or false.
bool number(const QString& word, double& value);
// The whole word reads as a number that is not finite ("inf", "nan", "1e999"): no word to pass over.
bool nonFinite(const QString& word);
// An integer word (a real with an integral value is accepted), or false.
bool integer(const QString& word, int& value);
// "line N: text".
QString atLine(int line, const QString& text);
Outcome refuse(int line, const QString& text);
// Whether an uncertainty written with that many decimals reads back positive, as every reader asks; the
// writers refuse a record that would not (record counts from 1, what names the quantity).
bool readsBackPositive(double sigma, int decimals);
Outcome refuseUnwritableUncertainty(size_t record, double sigma, int decimals, const QString& what);
// What a load shows for a refused file: "<path>: " and the outcome's message, which names its line already.
QString loadMessage(const QString& path, const Outcome& o);

// The part of a path after its last slash, trailing blanks removed.
QString baseName(const QString& path);
// Labels of the data-set lists: "int" (intensities), "FR" (flipping ratios), "SNP" (polarimetry).
QString datasetLabel(const QString& kind, const Rawdata& first);
// The calibration-chooser text of a record, "(h k l)".
QString hklText(const Rawdata& r);

} // namespace datasets
