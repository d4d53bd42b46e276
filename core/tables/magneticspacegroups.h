#ifndef MAGNETICSPACEGROUPS_H
#define MAGNETICSPACEGROUPS_H

#include <Eigen/Core>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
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

    // The groups as read, shared by the lookups and by copies of the table. The built-in table makes
    // each group (operations, lattices, Wyckoff positions) at its first use, safely from any thread.
    class Store;
    enum class Key { Number, Symbol, PlainSymbol };

    // A map of the table read on demand: value, contains and size ask the groups as read; the whole
    // map is made at the first call that needs it (iteration, keys, a change), safely from any thread.
    // A change made through it stays in this map and reaches no lookup and no other copy.
    template <typename K, typename V> class LazyMap
    {
    public:
        using Map = QMap<K, V>;
        using const_iterator = typename Map::const_iterator;
        using iterator = typename Map::iterator;
        using key_type = K;
        using mapped_type = V;

        LazyMap() = default;
        LazyMap(std::function<Map()> build, std::function<bool(const K&, V*)> find, int size)
            : m_build(std::move(build)), m_find(std::move(find)), m_size(size)
        {
        }
        LazyMap(const LazyMap& other) : m_build(other.m_build), m_find(other.m_find), m_size(other.m_size)
        {
            if (other.built()) adopt(other.m_map);
        }
        LazyMap& operator=(const LazyMap& other)
        {
            if (this == &other) return *this;
            m_build = other.m_build;
            m_find = other.m_find;
            m_size = other.m_size;
            // A map not made yet stays so; one this map made already takes the other's whole.
            if (other.built() || built()) adopt(other.map());
            return *this;
        }

        V value(const K& key, const V& fallback = V()) const
        {
            if (!built() && m_find) {
                V v;
                return m_find(key, &v) ? v : fallback;
            }
            return map().value(key, fallback);
        }
        bool contains(const K& key) const
        {
            return !built() && m_find ? m_find(key, nullptr) : map().contains(key);
        }
        int size() const { return !built() && m_find ? m_size : map().size(); }
        bool isEmpty() const { return size() == 0; }
        K key(const V& v, const K& fallback = K()) const { return map().key(v, fallback); }
        QList<K> keys() const { return map().keys(); }
        const V& first() const { return map().first(); }
        const V& last() const { return map().last(); }

        const Map& map() const
        {
            std::call_once(m_once, [this] {
                if (m_build) m_map = m_build();
                m_built.store(true, std::memory_order_release);
            });
            return m_map;
        }
        Map& map() { return const_cast<Map&>(static_cast<const LazyMap*>(this)->map()); }
        operator const Map&() const { return map(); }

        const_iterator begin() const { return map().cbegin(); }
        const_iterator end() const { return map().cend(); }
        const_iterator cbegin() const { return map().cbegin(); }
        const_iterator cend() const { return map().cend(); }
        const_iterator constBegin() const { return map().constBegin(); }
        const_iterator constEnd() const { return map().constEnd(); }
        iterator begin() { return map().begin(); }
        iterator end() { return map().end(); }
        V& operator[](const K& key) { return map()[key]; }
        int remove(const K& key) { return map().remove(key); }

        friend bool operator==(const LazyMap& a, const LazyMap& b) { return a.map() == b.map(); }
        friend bool operator!=(const LazyMap& a, const LazyMap& b) { return !(a == b); }

    private:
        bool built() const { return m_built.load(std::memory_order_acquire); }
        void adopt(const Map& m)
        {
            std::call_once(m_once, [this] { m_built.store(true, std::memory_order_release); });
            m_map = m;
        }

        std::function<Map()> m_build;
        std::function<bool(const K&, V*)> m_find;
        int m_size = 0;
        mutable std::once_flag m_once; // a copy starts with its own
        mutable std::atomic<bool> m_built{false};
        mutable Map m_map;
    };

    // Groups by a text key (BNS number or symbol). A lookup reads the groups as read, so a change made
    // later to groupsByIndex does not reach it.
    class GroupLookup
    {
    public:
        // A copy of the group; a default group when the key is absent.
        MagneticSpaceGroup value(const QString& key) const;
        bool contains(const QString& key) const;
        int size() const;
        bool isEmpty() const { return size() == 0; }
        QList<QString> keys() const;

    private:
        friend class MagneticSpaceGroups;
        std::shared_ptr<const Store> m_store;
        Key m_key = Key::Number;
    };

    // Reads the built-in table.
    MagneticSpaceGroups();
    // Reads the table from another file of the same format (a copy of the resource, a damaged file).
    explicit MagneticSpaceGroups(const QString& fileName);

    SpaceGroupSymbols spaceGroupSymbols;
    // By table position, 1 to 1651.
    LazyMap<int, MagneticSpaceGroup> groupsByIndex;
    GroupLookup groupsByNumber;
    GroupLookup groupsBySymbol;
    LazyMap<int, QStringList> labelsByIndex;
    LazyMap<QString, QString> symbolByNumber;
    LazyMap<QString, QString> symbolByPlainSymbol;

    // Empty when the whole table was read; otherwise one text saying what was missing or damaged
    // (the groups read before the damage are kept).
    QString loadProblem() const { return m_loadProblem; }

    static Symmetry_operator conversionStringToOperator(QString text, bool* ok);
    static QString conversionOperatorToString(const Symmetry_operator& op);

    MagneticSpaceGroup getMSG(QString label, const Eigen::Matrix3d& basis, const Eigen::Vector3d& origin);
    MagneticSpaceGroup getMSG(int index, const Eigen::Matrix3d& basis, const Eigen::Vector3d& origin);
    QString getMSGfromSGlabel(QString label) const;
    // The augmented (P, p) by which getMSG(label, I, 0) carries the group of a label of another setting
    // (I121, P121/n1, Pnnn_OC1, R-3m_RH1) from its BNS symbol's standard setting; the identity for any
    // other label. `family` is the space-group number of the label's group (its bnsNumberParts[0]).
    static Eigen::Matrix4d settingOfLabel(const QString& label, int family);
    // A label that getMSG takes to another setting than its BNS symbol's: a monoclinic setting's, or one
    // ending in "_OC1" or "_RH1" where the group's family has that choice.
    static bool namesOtherSetting(const QString& label, int family);
    // The labels of other settings whose group is the one of `bnsSymbol` (of space-group number `family`),
    // in the setting table's order.
    static QStringList labelsOfOtherSettings(const QString& bnsSymbol, int family);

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
    // The lookups and maps on the groups as read.
    void attach(std::shared_ptr<const Store> store);
    MagneticSpaceGroup complete(MagneticSpaceGroup group, const QString& label, bool choice, bool centre,
                                const Eigen::Matrix3d& basis, const Eigen::Vector3d& origin);

    QString m_loadProblem;
};

#endif
