// Start-up cost of reading a superspace-group table of the full table's size (9303 records, about
// 109,000 operations), built in memory in the data-file format.
#include "magneticsuperspacegroups.h"

#include <QBuffer>
#include <benchmark/benchmark.h>

namespace {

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
    QByteArray text = "title\ncredits\nyear\n" + QByteArray::number(records) + "\n";
    for (int i = 1; i <= records; ++i) {
        const int count = i % 4 == 0 ? 6 : 12;
        text += QByteArray::number(i) + " 1 169 1 113\n";
        text += "\"169.1.24." + QByteArray::number(i) + ".m113.1\" \"P6_1.1(0,0,g)" + QByteArray::number(i) +
                "\"\n";
        text += QByteArray::number(count) + "\n";
        for (int j = 0; j < count; ++j) {
            QByteArray line = ops[j % 6];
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
        QBuffer buffer;
        buffer.setData(text);
        MagneticSuperSpaceGroups table(&buffer);
        benchmark::DoNotOptimize(table.groupsByIndex.size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size());
}
BENCHMARK(readFullSizeTable)->Unit(benchmark::kMillisecond);

} // namespace
