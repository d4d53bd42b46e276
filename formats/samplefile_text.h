#pragma once

// Text forms shared by the sample-file writers and readers (internal to the sample-file code).

#include "model/errorpos.h"
#include "samplefile.h"
#include "samplefile_model.h"

#include <QByteArray>
#include <QString>
#include <tinyxml2.h>

#include <complex>
#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace samplefile {

template <class T> long long ll(T v)
{
    return static_cast<long long>(v);
}

// The shortest %g-style text that reads back to the same double (0.3, 90, 0.0001, 1e-05, 5.12345678,
// 1.234567e+06); a value that is not finite is written 0 so that every file the writer produces can be
// read back.
QByteArray num(double value);
// The value rounded to the nearest multiple of 10^-decimals (halves away from zero), then as num().
QByteArray rounded(double value, int decimals);
// All 17 significant digits, so that the double reads back bit for bit.
QByteArray full(double value);
QByteArray integer(long long value);
const char* boolean(bool value);
QByteArray utf8(const QString& text);
// Real part, and "+" imaginary part "i" when the imaginary part exceeds 1e-6 in magnitude.
QByteArray complexText(std::complex<double> value);

// The first entry (row, column) at which a square C is no covariance a run gives: a number that is not
// finite, or C(i, j) and C(j, i) further apart than the rounding of an inverse leaves them (a millionth of
// the larger of them and sqrt(C(i, i) C(j, j))). (-1, -1) when there is none.
std::pair<Eigen::Index, Eigen::Index> covarianceFault(const Eigen::MatrixXd& C);
// The most refined entries whose covariance the file keeps: a million numbers of about twenty digits.
constexpr int kMaxCovarianceEntries = 1000;

// Uncertainty of fit parameter i as rounded for display, or 0 for a parameter that was not refined
// (also for a position beyond the stored result, as after the model changed since the fit). A refined
// parameter whose uncertainty the run could not give is written kUndefinedEsd.
QByteArray esd(const ErrorPos& fit, long long i);
// No uncertainty is negative: a stored one below 0 reads as undefined (files of earlier versions wrote
// -10 there).
constexpr double kUndefinedEsd = -1.0;
double storedEsd(double text);

// Streaming writer on tinyxml2::XMLPrinter with the attribute forms above.
class Writer
{
public:
    Writer();
    void open(const char* name);
    void open(const QByteArray& name) { open(name.constData()); }
    void close();
    void attr(const char* name, const QByteArray& value);
    void attr(const QByteArray& name, const QByteArray& value) { attr(name.constData(), value); }
    void attr(const char* name, const char* value);
    void attrNum(const char* name, double value) { attr(name, num(value)); }
    void attrNum(const QByteArray& name, double value) { attr(name.constData(), num(value)); }
    void attrInt(const char* name, long long value) { attr(name, integer(value)); }
    void attrInt(const QByteArray& name, long long value) { attr(name.constData(), integer(value)); }
    void attrBool(const char* name, bool value) { attr(name, boolean(value)); }
    void attrText(const char* name, const QString& value) { attr(name, utf8(value)); }
    QByteArray result() const;

private:
    tinyxml2::XMLPrinter printer_;
    // The printer keeps the name pointers of open elements until they are closed.
    std::deque<QByteArray> names_;
};

// Readers: the typed queries of tinyxml2; the target is left unchanged when the attribute is absent or
// does not parse, and for a null element.
void readDouble(const tinyxml2::XMLElement* e, const char* name, double& target);
void readInt(const tinyxml2::XMLElement* e, const char* name, int& target);
void readBool(const tinyxml2::XMLElement* e, const char* name, bool& target);
bool readText(const tinyxml2::XMLElement* e, const char* name, QString& target);
bool has(const tinyxml2::XMLElement* e, const char* name);
double doubleOr(const tinyxml2::XMLElement* e, const char* name, double fallback);
int intOr(const tinyxml2::XMLElement* e, const char* name, int fallback);
bool boolOr(const tinyxml2::XMLElement* e, const char* name, bool fallback);
QString textOr(const tinyxml2::XMLElement* e, const char* name, const QString& fallback = QString());
const tinyxml2::XMLElement* child(const tinyxml2::XMLElement* e, const char* name);
inline const tinyxml2::XMLElement* child(const tinyxml2::XMLElement* e, const QByteArray& name)
{
    return child(e, name.constData());
}
// Element children of e in document order, whatever their names (first with the given name, when given).
std::vector<const tinyxml2::XMLElement*> children(const tinyxml2::XMLElement* e, const char* first = nullptr);

// Element name of phase i: the plain name for the first phase, name_phase<i+1> after it.
QByteArray phaseElementName(const char* plain, int phase);

// "name%1" with the number in decimal.
QByteArray numbered(const char* name, long long n);

// The n of a name "stem<n>" (decimal, no sign, no leading zero), or 0 when the name is no such name.
long long numberAfter(const char* name, const char* stem);
// The children stem1 ... stem<count> of e (entry n-1 the first child named stem<n>, null when absent),
// found in one walk over the children: asked for one by one, a long list is walked once per name.
std::vector<const tinyxml2::XMLElement*> numberedChildren(const tinyxml2::XMLElement* e, const char* stem,
                                                          int count);

// The counts the reader accepts; a file announcing more is refused rather than allocated.
constexpr int kMaxPhases = 1000;
constexpr int kMaxSites = kMaxPhaseSites;
constexpr int kMaxListEntries = 1000000;
// The batch files whose values one fitParameter (and sigmaParameter) element holds.
constexpr std::size_t kBatchFilesPerElement = 100;

} // namespace samplefile
