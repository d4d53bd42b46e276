#pragma once

#include "magneticspacegroups.h"
#include "symmetry/symmetry_operator.h"

#include <Eigen/Dense>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

class QIODevice;

// The built-in table of (3+1)-dimensional magnetic superspace groups. Read once, read-only afterwards;
// lookups hand out completed copies of the records.
class MagneticSuperSpaceGroups
{
public:
    // One superspace group. A record whose symbol is empty means "no such group".
    class MagneticSuperSpaceGroup
    {
    public:
        MagneticSuperSpaceGroup();
        MagneticSuperSpaceGroup(const MagneticSuperSpaceGroup& other);
        MagneticSuperSpaceGroup& operator=(const MagneticSuperSpaceGroup& other);
        ~MagneticSuperSpaceGroup();

        // Real moment basis per Wyckoff position of the basic group, for the modulation vector q.
        void createBasisVectors(Eigen::Vector3d q);

        int index = 0;
        int superSpaceGroupNumber = 0;
        int spaceGroupNumber = 0;
        int modulationDimension = 0;
        int magneticGroupNumber = 0;
        QString basicGroupLabel;
        QString label;
        QString symbol;
        QVector<Symmetry_operator> operators;
        Eigen::Matrix4d basicGroupTransformation = Eigen::Matrix4d::Zero();
        MagneticSpaceGroups::MagneticSpaceGroup basicGroup;
        // One matrix per Wyckoff position; rows are vectors (Re mx, Re my, Re mz, Im mx, Im my, Im mz).
        QVector<Eigen::MatrixXd> basisVectors;
    };

    // Reads the built-in table ":/ssgmag_datafile_d1.txt"; without it the table stays empty.
    MagneticSuperSpaceGroups();
    // Reads a table file in the same format.
    explicit MagneticSuperSpaceGroups(const QString& fileName);
    // Reads a table from an open (or openable) device.
    explicit MagneticSuperSpaceGroups(QIODevice* device);

    MagneticSuperSpaceGroup getMSSG(int index, Eigen::Matrix4d transformation, Eigen::Vector4d origin);
    MagneticSuperSpaceGroup getMSSG(QString label, Eigen::Matrix4d transformation, Eigen::Vector4d origin);

    void createCenteredSets(MagneticSuperSpaceGroup& group);
    void reorderOps(MagneticSuperSpaceGroup& group);
    void convertMSSG(MagneticSuperSpaceGroup& group, Eigen::Matrix4d transformation, Eigen::Vector4d origin);
    Eigen::Matrix<double, 3, 4> getCenteredAtoms(QString letter, Eigen::Vector3d position, int factor);

    SpaceGroupSymbols spaceGroupSymbols;
    // Not owned; set by the owner right after both tables exist. Lookups leave the basic group empty
    // while it is unset.
    MagneticSpaceGroups* magneticSpaceGroups = nullptr;
    QMap<int, MagneticSuperSpaceGroup> groupsByIndex;
    QMap<QString, MagneticSuperSpaceGroup> groupsByLabel;
    QMap<QString, MagneticSuperSpaceGroup> groupsBySymbol;
    QMap<int, QStringList> labelsByIndex;
    QMap<QString, QString> symbolByLabel;

private:
    void read(QIODevice& device);
    MagneticSuperSpaceGroup complete(MagneticSuperSpaceGroup group, const Eigen::Matrix4d& transformation,
                                     const Eigen::Vector4d& origin);
};
