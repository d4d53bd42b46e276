#ifndef MAGNETICSPACEGROUPS_BUILTIN_H
#define MAGNETICSPACEGROUPS_BUILTIN_H

#include <Eigen/Core>
#include <QString>
#include <QVector>
#include <QtGlobal>

#include "symmetry/symmetry_operator.h"

// The built-in magnetic space-group table as compiled-in arrays, made at build time from
// resources/magnetic_data.txt by generators/data/make_magnetic_builtin.py. Every list that recurs in the
// text (operations, operation lists, offsets, matrices, Wyckoff entries and lists, lattices) is stored
// once and referred to by index, so loading builds each distinct object once and shares it.
// A member added to Symmetry_operator must also be written by make_magnetic_operations.cpp and set
// by the loader (MagneticSpaceGroups::loadBuiltIn).
namespace magneticbuiltin {

constexpr quint16 kNone = 0xFFFF;

// A Wyckoff entry: `positionCount` listed positions; the letter is a text, the three lists are
// indices (kNone when the entry lists no position).
struct Wyckoff
{
    quint16 positionCount, multiplicity, letter;
    quint16 offsets, coordinates, moments;
};

struct Block
{
    quint16 operations, lattice, wyckoff;
};

struct Group
{
    qint16 bnsNumberParts[2];
    qint16 ogNumberParts[3];
    qint8 type;
    // Type 4 only: the BNS-to-OG matrix (nine integers, column by column), origin (three) and their
    // common denominator.
    qint8 transform[13];
    Block bns, og;
    // bnsNumber, unifiedSymbol, bnsSymbol, ogNumber, ogSymbol, the BNS symbol without '_'.
    quint16 strings[6];
};

// A run of entries: entries [start[i], start[i + 1]) of the items belong to list i.
struct Runs
{
    const quint32* start;
    int count;
};

struct Table
{
    Runs operationLists; // items are indices of operationData()
    const quint16* operationListItems;
    Runs latticeLists; // four integers per translation: n1 n2 n3 den
    const qint8* latticeInts;
    const Wyckoff* wyckoffEntries;
    int wyckoffEntryCount;
    Runs wyckoffLists;
    const quint16* wyckoffListItems;
    const Group* groups;
    int groupCount;
    // Group positions (0-based) in ascending order of their key, one per distinct key (the last
    // group in table order where a key repeats): BNS number, BNS symbol, BNS symbol without '_'.
    const quint16* byNumber;
    int byNumberCount;
    const quint16* bySymbol;
    int bySymbolCount;
    const quint16* byPlainSymbol;
    int byPlainSymbolCount;
};

const Table& table();

// Every member of the table's distinct operation i as the symmetry layer builds it (Eigen storage
// order; the texts are operationText indices in the order of kOperationTexts). Made at build time by
// generators/data/make_magnetic_operations.cpp.
constexpr int kOperationTextCount = 10;
inline QString Symmetry_operator::*const kOperationTexts[kOperationTextCount] = {
    &Symmetry_operator::symbol,
    &Symmetry_operator::symbolHtml,
    &Symmetry_operator::shortSymbol,
    &Symmetry_operator::triplet,
    &Symmetry_operator::location,
    &Symmetry_operator::locationPointText,
    &Symmetry_operator::intrinsicTranslationText,
    &Symmetry_operator::magneticTriplet,
    &Symmetry_operator::magneticShortSymbol,
    &Symmetry_operator::superspaceTriplet};
struct OperationData
{
    double rotation[9], translation[3], axis[3], locationPoint[3], intrinsicTranslation[3];
    double rotation4[16], translation4[4];
    quint16 texts[10];
    int timeReversal;
    bool superspace;
};
const OperationData* operationData();
int operationDataCount();
QString operationText(int i);

// Text i, offset list i and matrix list i of the table. Their contents live in read-only static data,
// so copies cost nothing; a copy that is changed takes its own storage first.
QString text(int i);
QVector<Eigen::Vector3d> offsets(int i);
QVector<Eigen::Matrix3d> matrices(int i);

} // namespace magneticbuiltin

#endif
