// Start-up cost of reading a superspace-group table of the full table's size (9303 records, about
// 109,000 operations), built in memory in the data-file format.
#include "tables/magneticsuperspacegroups.h"

#include <QBuffer>

#include <benchmark/benchmark.h>
#include <cmath>

namespace {

// Builds the text record by record: a number line, a quoted name line, the operation count, the
// operations, then a 4 x 4 identity. An operation is a sign followed by a 5 x 5 integer matrix
// written column by column, whose last entry is the common denominator. In the second template the
// last column is 0 0 1 0 6, a shift of 1/6 along the third axis.
QByteArray fullSizeTable()
{
    // Screw-axis operations in sixths, as in the hexagonal records; 12 operations in most records
    // and 6 in every fourth one give the full table's operation count.
    const QByteArray ops[6] = {
        "  1   1   0   0   0   0   0   1   0   0   0   0   0   1   0   0   0   0   0   1   0   0   0   0   0 "
        "  1",
        "  1   6   6   0   0   0  -6   0   0   0   0   0   0   6   0   0   0   0   0   6   0   0   0   1   0 "
        "  6",
        "  1   0  -6   0   0   0   6   6   0   0   0   0   0   6   0   0   0   0   0   6   0   0   0   5   0 "
        "  6",
        "  1   0   3   0   0   0  -3  -3   0   0   0   0   0   3   0   0   0   0   0   3   0   0   0   1   0 "
        "  3",
        "  1  -3  -3   0   0   0   3   0   0   0   0   0   0   3   0   0   0   0   0   3   0   0   0   2   0 "
        "  3",
        "  1  -2   0   0   0   0   0  -2   0   0   0   0   0   2   0   0   0   0   0   2   0   0   0   1   0 "
        "  2",
    };
    const int records = 9303;
    // Three heading lines come before the record count, which must equal the number of records the
    // loop writes.
    QByteArray text = "title\ncredits\nyear\n" + QByteArray::number(records) + "\n";
    for (int i = 1; i <= records; ++i) {
        const int count = i % 4 == 0 ? 6 : 12;
        text += QByteArray::number(i) + " 1 169 1 113\n";
        text += "\"169.1.24." + QByteArray::number(i) + ".m113.1\" \"P6_1.1(0,0,g)" + QByteArray::number(i) +
                "\"\n";
        text += QByteArray::number(count) + "\n";
        for (int j = 0; j < count; ++j) {
            QByteArray line = ops[j % 6];
            // Turns the leading "  1" into " -1" without changing the column width. Only records
            // with 12 operations get here, and line is a copy, so the templates keep their sign.
            if (j >= 6) line[2] = '1', line[1] = '-'; // time-reversed copy
            text += line + "\n";
        }
        text += " 1  0  0  0  0  1  0  0  0  0  1  0  0  0  0  1\n";
    }
    return text;
}

void readFullSizeTable(benchmark::State& state)
{
    const QByteArray text = fullSizeTable();
    for (auto _ : state) {
        // A new buffer for each pass starts at position 0, whatever the previous read did to its
        // own. QByteArray shares its data implicitly, so setData does not duplicate the text.
        QBuffer buffer;
        buffer.setData(text);
        MagneticSuperSpaceGroups table(&buffer);
        benchmark::DoNotOptimize(table.groupsByIndex.size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size());
}
BENCHMARK(readFullSizeTable)->Unit(benchmark::kMillisecond);

// One record of the grey hexagonal group P6/mmm1' modulated along c, 48 operations, built from the
// operations of its basic group: eps = R(2,2) for q = (0,0,g), internal shift 1/2 on the primed half.
QByteArray greyHexagonalRecord(MagneticSpaceGroups& magnetic)
{
    const auto basic =
        magnetic.getMSG(QStringLiteral("191.234"), Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero());
    QByteArray text =
        "title\ncredits\nyear\n1\n1 1 191 1 234\n\"191.1.24.1.m234.2\" \"P6/mmm1'(0,0,g)00000s\"\n";
    text += QByteArray::number(2 * basic.bnsOperators.size()) + "\n";
    for (int half = 0; half < 2; ++half)
        for (const Symmetry_operator& op : basic.bnsOperators) {
            // All entries are stored over the denominator 2 held in m(4, 4): a rotation entry of
            // -1 becomes -2 and a translation of 0.5 becomes 1. This form can hold only shifts
            // that are multiples of 1/2.
            Eigen::Matrix<int, 5, 5> m = Eigen::Matrix<int, 5, 5>::Zero();
            for (int i = 0; i < 3; ++i) {
                for (int j = 0; j < 3; ++j)
                    m(i, j) = 2 * int(std::lround(op.rotation(i, j)));
                // Rounding rather than truncating matters here, since 2 * 0.4999 would otherwise
                // become 0 instead of 1.
                m(i, 4) = int(std::lround(2 * op.translation(i)));
            }
            m(3, 3) = 2 * int(std::lround(op.rotation(2, 2)));
            // The second pass repeats the same rotations and translations with the sign -1 and an
            // internal shift of 1/2, which doubles the operation list.
            m(3, 4) = half;
            m(4, 4) = 2;
            text += half ? "-1" : "1";
            for (int j = 0; j < 5; ++j)
                for (int i = 0; i < 5; ++i)
                    text += " " + QByteArray::number(m(i, j));
            text += "\n";
        }
    text += "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\n";
    return text;
}

void basisVectorsOfALargeGroup(benchmark::State& state)
{
    MagneticSpaceGroups magnetic;
    QBuffer buffer;
    buffer.setData(greyHexagonalRecord(magnetic));
    MagneticSuperSpaceGroups table(&buffer);
    table.magneticSpaceGroups = &magnetic;
    auto group = table.getMSSG(1, Eigen::Matrix4d::Identity(), Eigen::Vector4d::Zero());
    // Ends the benchmark with an error when the group is incomplete, because timing a group
    // without operations or Wyckoff positions would give a meaninglessly short result.
    if (group.operators.size() != 48 || group.basicGroup.bnsWyckoffPositions.isEmpty()) {
        state.SkipWithError("the grey hexagonal test group could not be built");
        return;
    }
    for (auto _ : state) {
        group.createBasisVectors(Eigen::Vector3d(0, 0, 0.31));
        benchmark::DoNotOptimize(group.basisVectors.size());
    }
}
BENCHMARK(basisVectorsOfALargeGroup)->Unit(benchmark::kMillisecond);

} // namespace
