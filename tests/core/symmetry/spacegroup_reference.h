// Reader of the independent space-group reference (cctbx's operations and systematic absences of every
// key, written by generators/data/make_spacegroup_reference.py).
#pragma once

#include <Eigen/Dense>

#include <QFile>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <vector>

// One operation modulo lattice translations: rotation entries and translations in 24ths.
using OpKey = std::array<int, 12>;

inline OpKey keyOf(const Eigen::Matrix3d& r, const Eigen::Vector3d& t)
{
    OpKey k{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            k[3 * i + j] = static_cast<int>(std::lround(r(i, j)));
    for (int i = 0; i < 3; ++i) {
        long v = std::lround(t[i] * 24.0) % 24;
        k[9 + i] = static_cast<int>(v < 0 ? v + 24 : v);
    }
    return k;
}

struct Reference
{
    std::multiset<OpKey> ops;
    std::vector<bool> absent; // h, k, l in -6..6, h slowest
};

// Empty when the file is missing or damaged.
inline std::map<QString, Reference> readReference()
{
    std::map<QString, Reference> refs;
    QFile file(QStringLiteral(QUORVEX_TEST_DATA "/spacegroup_reference.txt"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return refs;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QStringList head = in.readLine().split(' ');
        if (head.size() != 2) break;
        Reference ref;
        const int n = head[1].toInt();
        for (int i = 0; i < n; ++i) {
            const QStringList v = in.readLine().split(' ');
            if (v.size() != 12) return {};
            OpKey k{};
            for (int j = 0; j < 12; ++j)
                k[j] = v[j].toInt();
            ref.ops.insert(k);
        }
        const QStringList absent = in.readLine().split(' ');
        if (absent.size() != 2 || absent[0] != QLatin1String("absent")) return {};
        for (QChar c : absent[1]) {
            const int nibble = QString(c).toInt(nullptr, 16);
            for (int b = 3; b >= 0; --b)
                ref.absent.push_back((nibble >> b) & 1);
        }
        refs[head[0]] = ref;
    }
    return refs;
}
