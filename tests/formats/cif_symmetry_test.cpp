// The table key that a CIF of listed operations and no symbol is given, for the groups the table holds
// under two keys (the e-glide symbol and the older one): always the standard symbol's, as the phase's group;
// and the table setting of a group in a setting the table holds no key of, on every road.

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <algorithm>

#include "formats/cif_export.h"
#include "formats/cif_import.h"
#include "formats/cif_symmetry.h"
#include "formats/samplefile.h"
#include "model/magmode.h"
#include "model/wyckoff_match.h"
#include "tables/magneticspacegroups.h"
#include "tests/fixture_path.h"

namespace {

struct ListedGroup
{
    QString key;
    QStringList operations;
};

// listed_twin_keys.txt, written with gemmi by make_listed_twin_keys.py beside it.
std::vector<ListedGroup> listedGroups()
{
    QFile f(fixturePath(QStringLiteral("formats/data/listed_twin_keys.txt")));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
    std::vector<ListedGroup> out;
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        const QStringList parts = line.split(QLatin1Char(' '));
        out.push_back({parts.value(0), parts.value(1).split(QLatin1Char(';'))});
    }
    return out;
}

QByteArray cifOf(const QStringList& operations)
{
    QByteArray text = "data_listed\n_cell_length_a 5\n_cell_length_b 6\n_cell_length_c 7\n"
                      "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
                      "loop_\n_space_group_symop_operation_xyz\n";
    for (const QString& op : operations)
        text += "'" + op.toLatin1() + "'\n";
    text += "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
            "Fe1 0.1 0.2 0.3\n";
    return text;
}

TEST(CifSymmetry, ListedGroupOfTwoKeysIsGivenItsStandardKeyInAnyOrder)
{
    const std::vector<ListedGroup> groups = listedGroups();
    ASSERT_EQ(groups.size(), 7u);
    MagneticSpaceGroups magnetic;
    cif::Tables tables;
    tables.magneticSpaceGroups = &magnetic;
    for (const ListedGroup& g : groups) {
        SCOPED_TRACE(g.key.toStdString());
        QStringList reversed = g.operations;
        std::reverse(reversed.begin() + 1, reversed.end()); // the identity stays first
        const QStringList orders[] = {g.operations, reversed};
        for (const QStringList& listed : orders) {
            cif::Structure s;
            QString why;
            ASSERT_TRUE(cif::readCif(cifOf(listed), s, &why)) << why.toStdString();
            EXPECT_EQ(s.spaceGroupKey.toStdString(), g.key.toStdString());
            const std::unique_ptr<MagMode> phase = cif::buildPhase(s, tables, nullptr, &why);
            ASSERT_TRUE(phase) << why.toStdString();
            EXPECT_EQ(phase->spaceGroup.toStdString(), g.key.toStdString());
            // For the check across processes (listed_keys_across_runs.py): the key and the saved file.
            const QByteArray dir = qgetenv("QUORVEX_LISTED_KEYS_DIR");
            if (!dir.isEmpty()) {
                SampleFile m;
                m.phases.push_back(std::make_unique<MagMode>(*phase));
                QFile out(QDir(QString::fromLocal8Bit(dir))
                              .filePath(g.key + (&listed == &orders[0] ? QStringLiteral(".listed.xml")
                                                                          : QStringLiteral(".reversed.xml"))));
                ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
                out.write(writeSampleFile(m));
            }
        }
    }
}

// A setting of core/model/data/wyckoff_settings.txt (cctbx's letters, checked against spglib's by
// make_wyckoff_settings.py) that no key of the table holds: its symbol, cell, operations, the keys whose group
// its operations are with the axes turned and the origin kept (found by cctbx), and a point on each Wyckoff
// position with its symbol.
struct KeylessSetting
{
    QString symbol;
    QByteArray cell;
    QStringList operations;
    QStringList turnedKeys;
    std::vector<std::pair<QString, QByteArray>> points;
};

std::vector<KeylessSetting> keylessSettings()
{
    QFile f(fixturePath(QStringLiteral("core/model/data/wyckoff_settings.txt")));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
    std::vector<KeylessSetting> out;
    bool keyless = false;
    const char* items[] = {"length_a", "length_b", "length_c", "angle_alpha", "angle_beta", "angle_gamma"};
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList v = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (v[0] == QLatin1String("setting")) {
            keyless = v[2] == QLatin1String("-");
            if (!keyless) continue;
            out.push_back({});
            out.back().symbol = QString(v[1]).replace(QLatin1Char('_'), QLatin1Char(' '));
            for (int i = 0; i < 6; ++i)
                out.back().cell += QByteArray("_cell_") + items[i] + ' ' + v[3 + i].toLatin1() + '\n';
        } else if (!keyless || v[0] == QLatin1String("cb")) {
            continue;
        } else if (v[0] == QLatin1String("ops")) {
            out.back().operations = v[1].split(QLatin1Char(';'));
        } else if (v[0] == QLatin1String("axes")) {
            out.back().turnedKeys = v[1].split(QLatin1Char(','));
        } else {
            const QString letter = v[0] == QLatin1String("@") ? QString(QChar(0x03B1)) : v[0];
            out.back().points.emplace_back(v[1] + letter, (v[2] + ' ' + v[3] + ' ' + v[4]).toLatin1());
        }
    }
    return out;
}

QByteArray cifOf(const KeylessSetting& s)
{
    QByteArray text = "data_setting\n" + s.cell + "_space_group_name_H-M_alt '" + s.symbol.toLatin1() +
                      "'\nloop_\n_space_group_symop_operation_xyz\n" + s.operations.join('\n').toLatin1() +
                      "\nloop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
                      "_atom_site_fract_z\n";
    for (std::size_t i = 0; i < s.points.size(); ++i)
        text += "Fe" + QByteArray::number(int(i) + 1) + " Fe " + s.points[i].second + '\n';
    return text;
}

std::vector<Symmetry_operator> parsed(const QStringList& triplets)
{
    std::vector<Symmetry_operator> ops;
    for (const QString& t : triplets) {
        Symmetry_operator op;
        QString why;
        EXPECT_TRUE(cif::parseTriplet(t, false, op, &why)) << why.toStdString();
        ops.push_back(op);
    }
    return ops;
}

// The setting's operations are the key's in the coordinates x' = P x + p: each key operation W carried
// back by (P, p) is a listed one, modulo whole cells, and the counts agree.
bool carriesTheKey(const wyckoff::TableSetting& t, const std::vector<Symmetry_operator>& listed)
{
    const std::vector<Symmetry_operator> key = cif::operationsOfKey(t.key);
    const Eigen::Matrix3d Pi = t.P.inverse();
    std::vector<const Symmetry_operator*> met;
    for (const Symmetry_operator& w : key) {
        const Eigen::Matrix3d R = Pi * w.rotation * t.P;
        const Eigen::Vector3d d = Pi * (w.rotation * t.p + w.translation - t.p);
        const auto hit = std::find_if(listed.begin(), listed.end(), [&](const Symmetry_operator& o) {
            const Eigen::Vector3d e = o.translation - d;
            return (o.rotation - R).cwiseAbs().maxCoeff() < 1e-9 &&
                   (e - e.array().round().matrix()).cwiseAbs().maxCoeff() < 1e-6;
        });
        if (hit == listed.end()) return false;
        if (std::find(met.begin(), met.end(), &*hit) == met.end()) met.push_back(&*hit);
    }
    return met.size() == listed.size();
}

} // namespace

// Every setting that the table holds no key of, given by its symbol and operations and no number: the phase's
// letters, the number the export writes and the notes of the file and of the reopened export (the same) come
// from one table setting, a key whose group the operations are with the axes turned and the origin kept
// (there is one for each such setting); saved and opened again, the same key, the same letters and the same
// bytes.
TEST(CifSymmetry, SettingsOfNoKeyHaveOneTableSettingOnEveryRoad)
{
    const std::vector<KeylessSetting> settings = keylessSettings();
    ASSERT_GT(settings.size(), 150u);
    MagneticSpaceGroups magnetic;
    cif::Tables tables;
    tables.magneticSpaceGroups = &magnetic;
    const auto letters = [](const MagMode& p) {
        QStringList out;
        for (const AtomInfo* a : p.sites)
            out << (a ? a->wyckoffSymbol : QStringLiteral("none"));
        return out;
    };
    for (const KeylessSetting& s : settings) {
        SCOPED_TRACE(s.symbol.toStdString());
        QStringList expected;
        for (const auto& point : s.points)
            expected << point.first;
        QByteArray text = cifOf(s);
        QString exported;
        QStringList firstWarnings;
        for (const char* road : {"opened", "saved and opened again"}) {
            SCOPED_TRACE(road);
            cif::Structure read;
            QString why;
            ASSERT_TRUE(cif::readCif(text, read, &why)) << why.toStdString();
            EXPECT_TRUE(read.spaceGroupKey.isEmpty());
            const std::unique_ptr<MagMode> phase = cif::buildPhase(read, tables, nullptr, &why);
            ASSERT_TRUE(phase) << why.toStdString();
            EXPECT_EQ(letters(*phase).join(' ').toStdString(), expected.join(' ').toStdString());
            const wyckoff::TableSetting chosen = wyckoff::tableSettingOf(phase->operators);
            EXPECT_TRUE(s.turnedKeys.contains(chosen.key)) << chosen.key.toStdString();
            EXPECT_TRUE(chosen.p.isZero());
            EXPECT_TRUE(carriesTheKey(chosen, parsed(s.operations)));
            Eigen::Matrix3d cell;
            cell << phase->realBasisVectors[0], phase->realBasisVectors[1], phase->realBasisVectors[2];
            const wyckoff::ListedMatcher matcher(cell, phase->operators, magnetic);
            EXPECT_EQ(matcher.setting().key, chosen.key);
            EXPECT_EQ(matcher.setting().P, chosen.P);
            // The file of no number and the export, which writes the number, are told the same: the number
            // and the same setting.
            const QString note = QStringLiteral("they are those of %1 in the coordinates %2")
                                     .arg(cif::hermannMauguinOfKey(chosen.key),
                                          cif::tripletText(chosen.P, chosen.p, 1, false));
            EXPECT_TRUE(read.warnings.join('\n').contains(note)) << read.warnings.join('\n').toStdString();
            EXPECT_TRUE(read.warnings.join('\n').contains(
                QStringLiteral(", number %1) is read").arg(cif::itNumberOfKey(chosen.key))))
                << read.warnings.join('\n').toStdString();
            if (exported.isEmpty()) firstWarnings = read.warnings;
            else EXPECT_EQ(read.warnings, firstWarnings);
            cif::ExportInput in;
            in.phase = phase.get();
            in.magneticSpaceGroups = &magnetic;
            in.when = QDateTime(QDate(2026, 12, 18), QTime(10, 0, 0));
            const cif::ExportResult r = cif::writeCif(in);
            ASSERT_TRUE(r.ok) << r.message.toStdString();
            EXPECT_TRUE(r.text.contains(QStringLiteral("_space_group_IT_number            %1\n")
                                            .arg(cif::itNumberOfKey(chosen.key))));
            if (!exported.isEmpty()) {
                EXPECT_EQ(r.text.toStdString(), exported.toStdString());
            }
            exported = r.text;
            text = r.text.toLatin1();
        }
    }
}
