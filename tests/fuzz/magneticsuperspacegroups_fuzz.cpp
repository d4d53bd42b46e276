// Magnetic superspace-group table reader: the input is the table, handed over as a device.

#include "fuzz_input.h"
#include "tables/magneticsuperspacegroups.h"

#include <QBuffer>
#include <QByteArray>

// Wraps the input in a read buffer, builds the table from it and checks the groups that were read,
// however few.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    // fromRawData makes no copy and the buffer keeps a pointer to bytes, so both must outlive the
    // table's reading.
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<int>(size));
    QBuffer buffer(&bytes);
    const MagneticSuperSpaceGroups table(&buffer);
    fuzz::require(table.labelsByIndex.size() == table.groupsByIndex.size(),
                  "every group read has its label entry");
    for (const auto& g : table.groupsByIndex)
        for (const Symmetry_operator& op : g.operators)
            fuzz::require(op.timeReversal == 1 || op.timeReversal == -1, "time reversal is +1 or -1");
    return 0;
}
