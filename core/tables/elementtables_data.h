#ifndef QUORVEX_ELEMENTTABLES_DATA_H
#define QUORVEX_ELEMENTTABLES_DATA_H

// Raw rows of the built-in element table and of the higher-order radial-integral tables.
// The arrays are plain aggregates of literals, so they are constant-initialised and may be
// read while other static objects are built. Defined in the generated elementtables_data.cpp.

#include <cstddef>

namespace quorvex_tables {

// The eleven values of one entry, as given to the parsing constructor of Element.
struct ElementSourceRow
{
    const char* key;
    double atomicNumber;
    int order;
    const char* element;
    const char* scatteringLength;
    double absorptionCrossSection;
    double incScatteringCrossSection;
    const char* magneticFormFactor;
    const char* xrayFormFactor;
    const char* fPrime;
    const char* fDoublePrime;
};

// One row of a <j2>, <j4> or <j6> table: key and seven coefficients A a B b C c D in fixed columns.
struct JnSourceRow
{
    const char* key;
    const char* coefficients;
};

extern const ElementSourceRow kElementRows[];
extern const std::size_t kElementRowCount;
extern const JnSourceRow kJ2Rows[];
extern const std::size_t kJ2RowCount;
extern const JnSourceRow kJ4Rows[];
extern const std::size_t kJ4RowCount;
extern const JnSourceRow kJ6Rows[];
extern const std::size_t kJ6RowCount;

} // namespace quorvex_tables

#endif
