#pragma once

#include <Eigen/Core>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <vector>

#include "symmetry_operator.h"

// One space group generated from a Hermann-Mauguin symbol (with setting suffix "_OC1"/"_OC2" for the
// origin choices, "_RH1"/"_RH2" for rhombohedral/hexagonal axes), and the static symbol tables.
//
// The order of `operators` is fixed by the generator texts and the generation algorithm; other code refers
// to operations by their index (the identity is always first).
class SpaceGroupSymbols
{
public:
    SpaceGroupSymbols() = default;
    SpaceGroupSymbols(const SpaceGroupSymbols&) = default;
    SpaceGroupSymbols& operator=(const SpaceGroupSymbols&) = default;
    // Moved without allocating: a refused edit puts a saved table back even when memory has run out.
    SpaceGroupSymbols(SpaceGroupSymbols&&) noexcept = default;
    SpaceGroupSymbols& operator=(SpaceGroupSymbols&&) noexcept = default;
    ~SpaceGroupSymbols() = default;

    // Stores the symbol and, when it is a key of the generator table, generates its group into this
    // instance. Returns the generator text, or an empty text for an unknown symbol (the previous group is
    // then kept).
    QByteArray getGenerators(const QString& symbol);
    // Standard short symbol of a space-group number 1..230; empty for any other number.
    static QString getSpgByNumber(int number);
    // Every key of the generator table, in no defined order.
    static QList<QByteArray> getGroups();
    // True when h,k,l is systematically absent for `operators` (always true for an empty list).
    bool isForbidden(int h, int k, int l) const;

    // Maximal subgroups of one kind of a key's group: type "I" (translationengleiche), "IIa" (loss of
    // centrings), "IIb" (enlarged cell) or "IIc" (isomorphic). Generates the symbol's group into this
    // instance first (also for an unknown type). The three lists are replaced by the subgroups'
    // numbers, symbols as the table writes them and transformation texts ("(a,b,c;0,0,0)" when an entry
    // has none; two brackets back to back for a cell and then a setting). For type "I" the result holds
    // each subgroup's zero-based positions in `operators`, centring copies included; otherwise it is
    // empty. An unknown type or key gives empty lists.
    QList<QList<int>> getSubGroups(QString type, QString symbol, QList<int>& numbers, QStringList& symbols,
                                   QStringList& bases);

    // Symbols that need "_OC1"/"_OC2" or "_RH1"/"_RH2" before they are keys of the generator table.
    static bool hasOriginChoice(const QString& symbol);
    static bool hasAxesChoice(const QString& symbol);
    // The five non-standard orthorhombic axis settings for the system "orthorhombic", else nothing.
    static std::vector<Eigen::Matrix3d>
    getTransformationMatrices(const QString& system, const QString& unused1, const QString& unused2);
    // Basis transformation of the rotation part of op, e.g. "  (a'=a-b, b'=a+b)".
    static QString getBasisString(const Symmetry_operator& op);
    // Rewrites `operators` into the setting with basis P (columns = new basis vectors) and origin shift p,
    // appending the centring operations of the new cell. A singular P leaves the list unchanged.
    void convertSG(const Eigen::Matrix3d& P, const Eigen::Vector3d& p);

    // Crystal-system keyword of a symbol meant in the setting with the given basis matrix: "triclinic",
    // "monoclinic_a"/"_b"/"_c", "orthorhombic", "tetragonal", "trigonal_H", "trigonal_R", "hexagonal",
    // "cubic", or "none" for an unknown symbol.
    QString getSystem(QString symbol, Eigen::Matrix3d basis) const;

    // Kept by the callers: whether the last getGenerators found its symbol.
    bool valid = false;
    QString symbol;
    std::vector<Eigen::Matrix3d> generatorRotations;
    std::vector<Eigen::Matrix3d> rotations;
    std::vector<Eigen::Vector3d> generatorTranslations;
    std::vector<Eigen::Vector3d> translations;
    std::vector<Symmetry_operator> operators;

    // Symbol -> generator text (321 keys) and number -> standard symbol (1..230). Read-only after start-up.
    static const QHash<QByteArray, QByteArray> _spaceGroupTables;
    static const QMap<int, QString> _spaceGroupNumbers;
    // Key -> row of maximal subgroups (267 keys each): entries "symbol number [positions] [(basis|origin)]"
    // separated by ";". Built after the two tables above, read-only after start-up.
    static const QMap<QString, QString> _subGroupsI;
    static const QMap<QString, QString> _subGroupsIIa;
    static const QMap<QString, QString> _subGroupsIIb;
    static const QMap<QString, QString> _subGroupsIIc;
};
