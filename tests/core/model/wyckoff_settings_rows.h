#pragma once

// The reader of data/wyckoff_settings.txt (spglib's per-setting letters on cctbx's points:
// generators/data/make_wyckoff_settings.py), shared by the tests that walk every setting of the International Tables.
#include <Eigen/Dense>
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <cmath>
#include <utility>
#include <vector>

#include "symmetry/symmetry_operator.h"

namespace wyckoffsettings {

// One setting: its keys in the program's table, cell, operations and one point on each of its Wyckoff
// positions.
struct SettingRows
{
    QString name;
    QStringList keys;
    Eigen::Matrix3d cell;
    std::vector<Symmetry_operator> ops;
    Symmetry_operator fromReference; // x' = P x + p from cctbx's reference setting into this one (cctbx's)
    std::vector<std::pair<QString, Eigen::Vector3d>> points; // "4c" and a point of 4c
};

// "x-y,-x+y+1/2,z" as cctbx writes an operation, read by the test itself: signed terms of a letter or a
// fraction.
inline Symmetry_operator operationOfXyz(const QString& text)
{
    Eigen::Matrix3d r = Eigen::Matrix3d::Zero();
    Eigen::Vector3d t = Eigen::Vector3d::Zero();
    const QStringList rows = text.split(QLatin1Char(','));
    static const QRegularExpression term(QStringLiteral("([+-]?)([0-9]+(?:/[0-9]+)?)?\\*?([xyz]?)"));
    for (int i = 0; i < 3 && i < rows.size(); ++i)
        for (auto it = term.globalMatch(rows[i]); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            if (m.capturedLength() == 0) continue;
            double v = 1.0;
            if (!m.captured(2).isEmpty()) {
                const QStringList f = m.captured(2).split(QLatin1Char('/'));
                v = f[0].toDouble() / (f.size() > 1 ? f[1].toDouble() : 1.0);
            }
            if (m.captured(1) == QLatin1String("-")) v = -v;
            if (m.captured(3).isEmpty())
                t[i] += v;
            else
                r(i, QStringLiteral("xyz").indexOf(m.captured(3))) += v;
        }
    return Symmetry_operator(r, t, 1);
}

// The lattice vectors as columns from a b c alpha beta gamma (degrees), a along x and b in the xy plane.
inline Eigen::Matrix3d latticeOfConstants(const QStringList& numbers)
{
    std::vector<double> c;
    for (const QString& n : numbers)
        c.push_back(n.toDouble());
    const double d = 3.141592653589793 / 180;
    const double ca = std::cos(c[3] * d), cb = std::cos(c[4] * d), cg = std::cos(c[5] * d),
                 sg = std::sin(c[5] * d);
    const double cx = cb, cy = (ca - cb * cg) / sg;
    Eigen::Matrix3d m;
    m << c[0], c[1] * cg, c[2] * cx, 0, c[1] * sg, c[2] * cy, 0, 0, c[2] * std::sqrt(1 - cx * cx - cy * cy);
    return m;
}

// Every setting of the file; empty when it cannot be read.
inline std::vector<SettingRows> read(const QString& file)
{
    std::vector<SettingRows> out;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return out;
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList v = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (v[0] == QLatin1String("setting")) {
            SettingRows s;
            s.name = v[1];
            if (v[2] != QLatin1String("-")) s.keys = v[2].split(QLatin1Char(','));
            s.cell = latticeOfConstants(v.mid(3, 6));
            out.push_back(s);
        } else if (v[0] == QLatin1String("ops")) {
            for (const QString& op : v[1].split(QLatin1Char(';')))
                out.back().ops.push_back(operationOfXyz(op));
        } else if (v[0] == QLatin1String("cb")) {
            out.back().fromReference = operationOfXyz(v[1]);
        } else if (v[0] != QLatin1String("axes")) {
            // cctbx writes the 27th letter, alpha, as '@'.
            const QString letter = v[0] == QLatin1String("@") ? QString(QChar(0x03B1)) : v[0];
            out.back().points.emplace_back(
                v[1] + letter, Eigen::Vector3d(v[2].toDouble(), v[3].toDouble(), v[4].toDouble()));
        }
    }
    return out;
}

// The symbol a phase of the key passes for its Wyckoff positions: the second origin choice and hexagonal
// axes are the plain symbol.
inline QString typedSymbol(const QString& key)
{
    return key.endsWith(QLatin1String("_OC2")) || key.endsWith(QLatin1String("_RH2"))
               ? key.left(key.size() - 4)
               : key;
}

} // namespace wyckoffsettings
