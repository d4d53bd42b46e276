/*
 * Builds and keeps the list of patterns of a batch run. patternFromModel joins one file's measured
 * data to a copy of the model pattern, and setExcludedRegions then splits the points into fitted
 * and excluded ones. PatternSeries holds each pattern and its result in one entry, so sorting
 * cannot part them. The sort text is searched for the same key words in sort, rowLabel, xValue and
 * defaultXLabel, so a new key has to be added to all of them. outcomeOf turns the end of a run
 * into the outcome that decides whether its record is handed on.
 */
#include "batch_series.h"

#include <algorithm>
#include <limits>

namespace batchfit {

QString outcomeText(Outcome o)
{
    switch (o) {
    case Outcome::Converged: return QStringLiteral("converged");
    case Outcome::Stopped: return QStringLiteral("stopped");
    case Outcome::Failed: return QStringLiteral("not refined");
    case Outcome::NotRun: break;
    }
    return QStringLiteral("not run");
}

// Failure is tested before the stop request: a run that was stopped but has no values is Failed,
// while one stopped with usable values is Stopped and still counts as refined.
Outcome outcomeOf(const fitresults& fit, bool stopRequested)
{
    // A run that failed (an uncertainty that is no number, a step it could not take) keeps nothing.
    if (fit.iterations < 0 || fit.values.size() == 0 || fit.end == FitEnd::Refused || fit.end == FitEnd::Failed)
        return Outcome::Failed;
    return stopRequested ? Outcome::Stopped : Outcome::Converged;
}

QString shownFileName(const QString& path)
{
    // Without a slash lastIndexOf gives -1, so mid starts at 0 and keeps the whole text;
    // "data/run1.dat  " becomes "run1.dat".
    QString name = path.mid(path.lastIndexOf('/') + 1);
    while (!name.isEmpty() && name.back().isSpace())
        name.chop(1);
    return name;
}

// Starts from the whole model, so whatever is not overwritten below, the excluded regions among
// it, stays the model's. A further measured field of PowderPattern has to be copied here too, or
// the result would carry the model's data under another file's name.
std::unique_ptr<PowderPattern> patternFromModel(const PowderPattern& model, const PowderPattern& read)
{
    auto p = std::make_unique<PowderPattern>(model);
    p->file = read.file;
    p->type = read.type;
    p->Tsamp = read.Tsamp;
    p->Treg = read.Treg;
    p->Tset = read.Tset;
    p->monitor = read.monitor;
    p->composition = read.composition;
    p->x = read.x;
    p->y = read.y;
    p->sigma = read.sigma;
    p->xVec = read.xVec;
    p->yVec = read.yVec;
    p->sigmaVec = read.sigmaVec;
    p->xDataSets = read.xDataSets;
    p->countsDataSets = read.countsDataSets;
    p->sigmaDataSets = read.sigmaDataSets;
    p->constantStep = read.constantStep;
    p->stepSize = read.stepSize;
    p->fullXRange = read.fullXRange;
    p->fullYRange = read.fullYRange;
    // The included and excluded lists copied from the model describe the model's points, so they
    // are rebuilt, and only once x, y and sigma are those of the file.
    setExcludedRegions(*p);
    return p;
}

namespace {
struct Segment
{
    QVector<double> x, y, s;
    void add(const PowderPattern& p, int i)
    {
        x << p.x[i];
        y << p.y[i];
        s << (i < p.sigma.size() ? p.sigma[i] : 0.0);
    }
};

// Points strictly between lower and upper, with the last point at or below lower before them and the
// first point at or above upper after them (when those exist and when the stretch is not the pattern end).
Segment stretch(const PowderPattern& p, double lower, double upper, bool openBelow, bool openAbove)
{
    Segment seg;
    const int n = p.x.size();
    int first = 0;
    while (first < n && p.x[first] <= lower)
        ++first;
    int last = first;
    while (last < n && p.x[last] < upper)
        ++last; // one past the last inner point
    // Without an inner point the segment stays empty, so boundary points are not drawn on their
    // own.
    if (first == last) return seg;
    if (openBelow && first > 0) seg.add(p, first - 1);
    for (int i = first; i < last; ++i)
        seg.add(p, i);
    if (openAbove && last < n) seg.add(p, last);
    return seg;
}
} // namespace

// With x = 10, 20, 25, 30, 40 and one region from 20 to 30, the drawn segments are {10, 20} and
// {30, 40}, the excluded one is {25}, the index rows are (0, 0) and (4, 4), and the residual
// vectors get length 2: 20 and 30 are drawn but not fitted.
void setExcludedRegions(PowderPattern& p)
{
    const int n = p.x.size();
    p.includedX.clear();
    p.includedY.clear();
    p.includedSigma.clear();
    p.excludedX.clear();
    p.excludedY.clear();
    p.excludedSigma.clear();
    std::vector<std::pair<int, int>> rows;
    const auto& regions = p.excludedRegions;
    const double inf = std::numeric_limits<double>::infinity();
    // n regions leave up to n + 1 stretches around them, so the loop runs once more than there are
    // regions; the infinite bounds open the first and the last stretch.
    for (int r = 0; r <= regions.size(); ++r) {
        const double lower = r == 0 ? -inf : regions[r - 1].upper;
        const double upper = r == regions.size() ? inf : regions[r].lower;
        // Fitted points lie strictly between the bounds (a point on a bound counts as excluded).
        int first = 0;
        while (first < n && !(p.x[first] > lower))
            ++first;
        int last = first;
        while (last < n && p.x[last] < upper)
            ++last;
        // Neither a segment nor a row is added for a stretch without fitted points, so segments
        // and rows keep matching one to one.
        if (last == first) continue;
        const Segment seg = stretch(p, lower, upper, r > 0, r < regions.size());
        p.includedX << seg.x;
        p.includedY << seg.y;
        p.includedSigma << seg.s;
        rows.emplace_back(first, last - 1);
    }
    // Each region adds one entry, an empty one where no point lies inside, so the excluded lists
    // keep the number and order of the regions.
    for (const PowderPattern::Range& reg : regions) {
        Segment seg;
        for (int i = 0; i < n; ++i)
            if (p.x[i] > reg.lower && p.x[i] < reg.upper) seg.add(p, i);
        p.excludedX << seg.x;
        p.excludedY << seg.y;
        p.excludedSigma << seg.s;
    }
    // A row holds the first and the last index, both included, hence the + 1 in the count. Without
    // any fitted point there are zero rows and the residual vectors are empty.
    p.includedRanges.resize(Eigen::Index(rows.size()), 2);
    Eigen::Index fitted = 0;
    for (size_t r = 0; r < rows.size(); ++r) {
        p.includedRanges(Eigen::Index(r), 0) = rows[r].first;
        p.includedRanges(Eigen::Index(r), 1) = rows[r].second;
        fitted += rows[r].second - rows[r].first + 1;
    }
    p.weightedResiduals = Eigen::VectorXd::Zero(fitted);
    p.yCalcIncluded = Eigen::VectorXd::Zero(fitted);
    p.sigmaIncluded = Eigen::VectorXd::Zero(fitted);
}

// The pointers are borrowed. Sorting and appending move only the owning unique_ptr, so they stay
// valid until the entries are dropped.
std::vector<PowderPattern*> PatternSeries::patterns() const
{
    std::vector<PowderPattern*> out;
    for (const SeriesEntry& e : entries_)
        out.push_back(e.pattern.get());
    return out;
}

void PatternSeries::append(std::unique_ptr<PowderPattern> p)
{
    entries_.push_back(SeriesEntry{std::move(p), PatternResult{}});
}

void PatternSeries::clearResults()
{
    for (SeriesEntry& e : entries_)
        e.result = PatternResult{};
}

QStringList PatternSeries::sortChoices() const
{
    // A value below 1e-6 counts as missing. A temperature is offered only when no pattern lacks
    // it, while doping allows one such pattern, since a series may hold one with composition 0: 0,
    // 0.1, 0.2 is offered, 0, 0, 0.2 is not.
    auto countBelow = [this](double PowderPattern::*member) {
        return std::count_if(entries_.begin(), entries_.end(),
                             [member](const SeriesEntry& e) { return (*e.pattern).*member < 1e-6; });
    };
    QStringList out{QStringLiteral("file name ascending"), QStringLiteral("file name descending")};
    if (countBelow(&PowderPattern::Tsamp) == 0) out << "Tsamp ascending" << "Tsamp descending";
    if (countBelow(&PowderPattern::Treg) == 0) out << "Treg ascending" << "Treg descending";
    if (countBelow(&PowderPattern::Tset) == 0) out << "Tset ascending" << "Tset descending";
    if (countBelow(&PowderPattern::composition) <= 1) out << "doping ascending" << "doping descending";
    return out;
}

namespace {
// Member of the header value named in text, or null for the file name (or an unknown key: isKey false).
double PowderPattern::*keyMember(const QString& text, bool& isKey)
{
    isKey = true;
    if (text.contains("file name")) return nullptr;
    if (text.contains("Tsamp")) return &PowderPattern::Tsamp;
    if (text.contains("Treg")) return &PowderPattern::Treg;
    if (text.contains("Tset")) return &PowderPattern::Tset;
    if (text.contains("doping")) return &PowderPattern::composition;
    isKey = false;
    return nullptr;
}
} // namespace

// An unknown key returns before the entries are touched. Descending order is the sorted list
// reversed, so patterns with equal keys also swap places: A(5), B(5), C(10) becomes C, B, A. File
// names are compared with their full path.
bool PatternSeries::sort(const QString& choice)
{
    bool isKey = false;
    double PowderPattern::*member = keyMember(choice, isKey);
    if (!isKey) return false;
    auto less = [member](const SeriesEntry& a, const SeriesEntry& b) {
        if (!member) return a.pattern->file < b.pattern->file;
        return (*a.pattern).*member < (*b.pattern).*member;
    };
    std::stable_sort(entries_.begin(), entries_.end(), less);
    if (choice.contains("descending")) std::reverse(entries_.begin(), entries_.end());
    return true;
}

QString PatternSeries::rowLabel(int k, const QString& sortVariable) const
{
    const PowderPattern& p = pattern(k);
    const QString name = shownFileName(p.file);
    auto g = [](double v) { return QString::number(v, 'g', 6); };
    if (sortVariable.contains("Tsamp")) return name + QString(" (Tsamp = %1 K)").arg(g(p.Tsamp));
    if (sortVariable.contains("Treg")) return name + QString(" (Treg = %1 K)").arg(g(p.Treg));
    if (sortVariable.contains("Tset")) return name + QString(" (Tset = %1 K)").arg(g(p.Tset));
    if (sortVariable.contains("doping")) return name + QString(" (x = %1)").arg(g(p.composition));
    return name;
}

double PatternSeries::xValue(int k, const QString& sortVariable) const
{
    // File order has no physical value, so the patterns are numbered from 1 as they stand in the
    // list; row 0 is drawn at x = 1.
    if (sortVariable.contains("file")) return k + 1;
    const PowderPattern& p = pattern(k);
    if (sortVariable.contains("Tsamp")) return p.Tsamp;
    if (sortVariable.contains("Treg")) return p.Treg;
    if (sortVariable.contains("Tset")) return p.Tset;
    if (sortVariable.contains("doping")) return p.composition;
    return 0.0;
}

QString defaultXLabel(const QString& sortVariable)
{
    if (sortVariable.contains("file")) return QStringLiteral("pattern");
    for (const char* key : {"Tsamp", "Treg", "Tset"})
        if (sortVariable.contains(key)) return QString::fromLatin1(key);
    if (sortVariable.contains("doping")) return QStringLiteral("x");
    return QString();
}

std::vector<int> PatternSeries::refinedIndices() const
{
    std::vector<int> out;
    for (int k = 0; k < size(); ++k)
        if (result(k).refined()) out.push_back(k);
    return out;
}

std::vector<ErrorPos> PatternSeries::refinedRecords() const
{
    std::vector<ErrorPos> out;
    for (int k : refinedIndices())
        out.push_back(result(k).record);
    return out;
}

// Paths must match exactly. A pattern is given away once, so a file that was stored twice and
// loaded twice pairs its first record with the first copy and its second with the next.
std::vector<int> pairByFileName(const std::vector<ErrorPos>& records, const PatternSeries& series)
{
    std::vector<int> out(records.size(), -1);
    std::vector<bool> taken(size_t(series.size()), false);
    for (size_t i = 0; i < records.size(); ++i)
        for (int k = 0; k < series.size(); ++k)
            if (!taken[size_t(k)] && series.pattern(k).file == records[i].fileName) {
                out[i] = k;
                taken[size_t(k)] = true;
                break;
            }
    return out;
}

} // namespace batchfit
