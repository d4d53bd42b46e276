#pragma once

// Where the sample file keeps the refinement flags and uncertainties of the fit-parameter walk: one table
// from the walk's element names to the file's element and attribute names, read by the reader and the
// writer alike (internal to the sample-file code).

#include "fit/parameters/parameter_vector.h"
#include "samplefile_model.h"

#include <QByteArray>
#include <vector>

namespace samplefile {

// One element of a phase's walk under the file's names.
struct FlagPlace
{
    fitparams::ElementSlot slot;
    const char* element = nullptr; // "position", "DW", "magneticMoment", "scaleAndExtinction" ...
    QByteArray attribute;          // "x", "B11", "Rx", "scale2", "twin1Pop" ...; empty: kept nowhere (flag 0)
    // The flag the file shows: the slot's own or, for a held copy, the first flag of its name.
    const int* shown = nullptr;
    bool keptUncertaintyIsZero = false; // a kept flag has its uncertainty written as 0 (else none)
};

// The places of phase `index` in walk order, for the layout the file's options give. Form-factor places
// (owner FormFactor) name the elements of the site's multipoles block.
std::vector<FlagPlace> flagPlaces(const SampleFile& m, int index);

// The places of every phase, and where each phase's entries start in the stored result with, after them,
// where the patterns' entries start: the result's own blocks when they fit the phases' layouts, else the
// present layout. The phases' stored counts are not read. Built once per document.
struct FlagLayout
{
    std::vector<std::vector<FlagPlace>> places;
    std::vector<long long> starts;
};
FlagLayout flagLayout(const SampleFile& m);

// The uncertainty element beside a flag element: "sigma" and the name capitalised ("sigmaDW").
QByteArray uncertaintyElement(const char* element);

} // namespace samplefile
