#ifndef MAGNETICSPACEGROUPS_H
#define MAGNETICSPACEGROUPS_H

#include <Eigen/Core>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

#include <vector>

#include "symmetry/symmetry_operator.h"

#include "symmetry/spacegroupsymbols.h"

// The built-in table of the 1651 magnetic space groups (BNS and, for black-white lattices, OG
// descriptions), read once from the resource ":/magnetic_data.txt", with the lookups, setting
// conversions and Wyckoff-position texts built on it.
class MagneticSpaceGroups
{
public:
    struct WyckoffPosition
    {
        QVector<Eigen::Vector3d> offsets;
        // Stored transposed: position = offset + positionMatrices[i]^T * (x, y, z).
        QVector<Eigen::Matrix3d> positionMatrices;
        // Stored transposed: moment = momentMatrices[i]^T * (u, v, w).
        QVector<Eigen::Matrix3d> momentMatrices;
        int positionCount = 0;
        int multiplicity = 0;
        QString letter;
        QStringList coordinateTriples;
        QStringList momentTriples;

        // Rebuilds coordinateTriples and momentTriples from the three lists.
        void makeTriples();
    };

    struct MagneticSpaceGroup
    {
        int type = 0;
        QString bnsNumber;
        QString ogNumber;
        QString unifiedSymbol;
        QString bnsSymbol;
        QString ogSymbol;
        QString system;
        int bnsNumberParts[2] = {0, 0};
        int ogNumberParts[3] = {0, 0, 0};
        QVector<Symmetry_operator> bnsOperators;
        QVector<Symmetry_operator> ogOperators;
        Eigen::Matrix3d bnsToOgMatrix = Eigen::Matrix3d::Zero();
        Eigen::Vector3d bnsToOgOrigin = Eigen::Vector3d::Zero();
        QVector<WyckoffPosition> bnsWyckoffPositions;
        QVector<WyckoffPosition> ogWyckoffPositions;
        Eigen::MatrixXd bnsLatticeTranslations;
        Eigen::MatrixXd ogLatticeTranslations;
        bool endsWithOnePrime = false;
        bool blackWhiteLattice = false;
        QString spaceGroupLabel;
        QString settingText;
        QString spaceGroupSettingText;
        int spaceGroupNumber = 0;
        Eigen::Vector3d propagationVector = Eigen::Vector3d::Zero();
    };

    // Groups by a text key (BNS number or symbol). Each group is stored once, in groupsByIndex; a
    // lookup holds the key's position and a shared (copy-on-write) handle of those groups, so a change
    // made later to groupsByIndex does not reach it.
    class GroupLookup
    {
    public:
        // A copy of the group; a default group when the key is absent.
        MagneticSpaceGroup value(const QString& key) const
        {
            const auto it = m_positions.constFind(key);
            return it == m_positions.constEnd() ? MagneticSpaceGroup() : m_groups.value(*it);
        }
        bool contains(const QString& key) const { return m_positions.contains(key); }
        int size() const { return m_positions.size(); }
        bool isEmpty() const { return m_positions.isEmpty(); }
        QList<QString> keys() const { return m_positions.keys(); }

    private:
        friend class MagneticSpaceGroups;
        QMap<QString, int> m_positions;
        QMap<int, MagneticSpaceGroup> m_groups;
    };

    // Reads the built-in table.
    MagneticSpaceGroups();
    // Reads the table from another file of the same format (a copy of the resource, a damaged file).
    explicit MagneticSpaceGroups(const QString& fileName);

    SpaceGroupSymbols spaceGroupSymbols;
    QMap<int, MagneticSpaceGroup> groupsByIndex;
    GroupLookup groupsByNumber;
    GroupLookup groupsBySymbol;
    QMap<int, QStringList> labelsByIndex;
    QMap<QString, QString> symbolByNumber;
    QMap<QString, QString> symbolByPlainSymbol;

    // Empty when the whole table was read; otherwise one text saying what was missing or damaged
    // (the groups read before the damage are kept).
    QString loadProblem() const { return m_loadProblem; }

    static Symmetry_operator conversionStringToOperator(QString text, bool* ok);
    static QString conversionOperatorToString(const Symmetry_operator& op);

    MagneticSpaceGroup getMSG(QString label, const Eigen::Matrix3d& basis, const Eigen::Vector3d& origin);
    MagneticSpaceGroup getMSG(int index, const Eigen::Matrix3d& basis, const Eigen::Vector3d& origin);
    QString getMSGfromSGlabel(QString label) const;

    void createCenteredSets(MagneticSpaceGroup& group, const QString& symbol) const;
    void reorderOps(MagneticSpaceGroup& group, const QString& label, bool choice);
    void convertMSG(MagneticSpaceGroup& group, const Eigen::Matrix3d& P, const Eigen::Vector3d& p) const;
    static Eigen::Matrix<double, 3, 4> getCenteredAtoms(const QString& letter,
                                                        const Eigen::Vector3d& position, int k);

    // The 0-based table positions of the groups all of whose operations (with their time reversal)
    // occur in ops; every group is taken in the setting (basis, origin). The vector has no influence.
    QVector<int> findMatchingGroups(std::vector<Symmetry_operator> ops,
                                    const Eigen::Vector3d& propagationVector,
                                    const Eigen::Matrix3d& basis = Eigen::Matrix3d::Identity(),
                                    const Eigen::Vector3d& origin = Eigen::Vector3d::Zero());

private:
    void load(const QString& fileName);
    // The built-in table from its compiled-in form (the same content as the resource's text).
    void loadBuiltIn();
    MagneticSpaceGroup complete(MagneticSpaceGroup group, const QString& label, bool choice, bool centre,
                                const Eigen::Matrix3d& basis, const Eigen::Vector3d& origin);

    QString m_loadProblem;
};

#endif
