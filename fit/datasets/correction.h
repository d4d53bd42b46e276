#pragma once

// Spin-filter correction and merging of repeated polarimetry matrix elements, and the intensity set
// corrected with a fit's absorption, extinction and half-wavelength contamination.

#include "datasets_common.h"
#include "he3cell.h"

#include <QByteArray>

#include <functional>
#include <vector>

class hkl;

namespace datasets {

// Records measuring the same matrix element: equal h, k, l and incident and final directions within 1
// degree of the group's head. Groups in order of their heads; inside a group the set's order.
std::vector<std::vector<int>> groupMatrixElements(const Dataset& set);

enum class Correction {
    Efficiencies, // A: keep the values, each record its time-dependent efficiency
    InPlace,      // A: correct every record
    MergeValues,  // B: one record per matrix element from the corrected values
    MergeCounts,  // C: one record per matrix element from the corrected raw counts
};

Correction chooseCorrection(bool useEfficiencies, bool rawRunsAvailable, bool mergeRepeated);

struct CorrectionResult
{
    Outcome outcome;
    Correction variant = Correction::InPlace;
    Dataset records; // A: the corrected copy of the set; B, C: the merged set
};

// Reads a raw run file by its path; false when it cannot be read.
using RawReader = std::function<bool(const QString& path, QByteArray& bytes)>;

// Corrects `set` for the efficiency of its cells at the wavelength lambda towards the target
// polarisation. Raw runs are available when `readRaw` is given and reads the file of every record (its
// own path). Refused, changing nothing, for records without a usable cell, a zero target or efficiency,
// zero uncertainties in a merge, and raw files that do not read again.
CorrectionResult correctAndMerge(const Dataset& set, const std::vector<He3Cell>& cells, double target,
                                 double lambda, bool useEfficiencies, bool mergeRepeated,
                                 const RawReader& readRaw);

// The merged record of a group: the head's measurement, indices and star codes and the set's fields,
// with the merged values.
Rawdata mergedRecord(const Rawdata& head, double target, double P, double dP);

// "_corrected" before the suffix of the file name (the folders are left alone); appended when the
// name has no suffix.
QString correctedFileName(const QString& path);

struct CorrectedSet
{
    Outcome outcome;
    Dataset records;
    QString path;
};

// The intensity set with I' = (I - C_N - C_M) (U_N + U_M) / (P_N + P_M), P = I_calc - C (the primary
// part) and U = P / (A y) (without absorption and extinction); sigma the same. `reflections` from
// `first` on are the fit's reflections of the set's records; refused when they no longer match.
CorrectedSet correctedIntensitySet(const Dataset& set, const std::vector<hkl>& reflections, size_t first);

} // namespace datasets
