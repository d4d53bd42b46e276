#pragma once

// The series of a batch refinement without widgets: patterns made from the model pattern with one file's
// measured data each, their order (file name or a header value), the x value of each pattern in the
// parameter plot, and one result slot per pattern, so a result moves with its pattern whatever reorders
// or refills the list.

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "model/errorpos.h"
#include "model/fitresults.h"
#include "model/powderpattern.h"

namespace batchfit {

// How one pattern's refinement ended. Only Converged and Stopped results carry refined values (Converged
// also where the fit ended with a value held at its range's end, which fit.end and the log name); a refused
// pattern (the engine returns iterations -1 and no values) or a failed run is Failed.
enum class Outcome { NotRun, Converged, Stopped, Failed };

QString outcomeText(Outcome o);

struct PatternResult
{
    Outcome outcome = Outcome::NotRun;
    fitresults fit;
    ErrorPos record;
    bool refined() const { return outcome == Outcome::Converged || outcome == Outcome::Stopped; }
};

// The outcome of one run from what the engine returned and whether the user stopped it.
Outcome outcomeOf(const fitresults& fit, bool stopRequested);

struct SeriesEntry
{
    std::unique_ptr<PowderPattern> pattern;
    PatternResult result;
};

// A copy of the model pattern with the measured points, file name, format and header values of read.
std::unique_ptr<PowderPattern> patternFromModel(const PowderPattern& model, const PowderPattern& read);

// File name as a list row shows it: the part after the last slash, trailing blanks cut.
QString shownFileName(const QString& path);

struct LoadReport
{
    int loaded = 0;
    QStringList unreadable; // shown names of the files the reader refused, each with its reason
    QStringList notices;    // shown names of the files read with something to tell, each with its notice
    bool cancelled = false;
};

class PatternSeries
{
public:
    int size() const { return int(entries_.size()); }
    bool empty() const { return entries_.empty(); }
    PowderPattern& pattern(int k) { return *entries_.at(size_t(k)).pattern; }
    const PowderPattern& pattern(int k) const { return *entries_.at(size_t(k)).pattern; }
    PatternResult& result(int k) { return entries_.at(size_t(k)).result; }
    const PatternResult& result(int k) const { return entries_.at(size_t(k)).result; }
    std::vector<PowderPattern*> patterns() const;

    // Appends one pattern made from model per readable file, in the given order; keepGoing is asked
    // after each file (a false stops the load, what was read stays).
    template <class KeepGoing>
    LoadReport load(const PowderPattern& model, const QStringList& files, int format, KeepGoing keepGoing);
    void append(std::unique_ptr<PowderPattern> p);
    void clear() { entries_.clear(); }
    void clearResults();

    // Entries of the sort chooser, in order, offered by the header values of every pattern.
    QStringList sortChoices() const;
    // Stable order by the key named in choice ("file name", "Tsamp", "Treg", "Tset", "doping");
    // "descending" reverses the ascending order. Results move with their patterns. false for an unknown key.
    bool sort(const QString& choice);
    // Row label of pattern k under the order text sortVariable.
    QString rowLabel(int k, const QString& sortVariable) const;
    // x value of pattern k in the parameter plot, and the default x-axis label, by sortVariable.
    double xValue(int k, const QString& sortVariable) const;

    // Indices of the patterns with refined results, in order.
    std::vector<int> refinedIndices() const;
    // The records handed to the main window: one per refined pattern, in order.
    std::vector<ErrorPos> refinedRecords() const;

private:
    std::vector<SeriesEntry> entries_;
};

QString defaultXLabel(const QString& sortVariable);

// Pairs stored records with loaded patterns by file path (a record whose file was not loaded gets -1).
std::vector<int> pairByFileName(const std::vector<ErrorPos>& records, const PatternSeries& series);

template <class KeepGoing>
LoadReport PatternSeries::load(const PowderPattern& model, const QStringList& files, int format, KeepGoing keepGoing)
{
    LoadReport report;
    for (const QString& file : files) {
        PowderPattern read(file, format);
        if (read.fileError || read.x.isEmpty()) {
            report.unreadable << shownFileName(file) + (read.fileErrorReason.isEmpty()
                                                            ? QString()
                                                            : " (" + read.fileErrorReason + ")");
        } else {
            if (!read.fileNotice.isEmpty()) report.notices << shownFileName(file) + ":\n" + read.fileNotice;
            append(patternFromModel(model, read));
            ++report.loaded;
        }
        if (!keepGoing()) {
            report.cancelled = true;
            break;
        }
    }
    return report;
}

} // namespace batchfit

namespace batchfit {
// Splits the measured points by the excluded regions (ascending, disjoint): included segments with the
// boundary points that make the drawn curve reach each region, the points strictly inside each region,
// the index rows of the fitted points (a point on a bound counts as inside) and the residual vectors.
void setExcludedRegions(PowderPattern& p);
} // namespace batchfit
