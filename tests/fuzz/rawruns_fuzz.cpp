// Raw-run set reader: the input is several run files, each ended by a line "=== next run ===". A set that
// reads holds, for every file, either its run (the run the single reader gives) or its name among the
// skipped ones; a refused set says why and holds no record.

#include "fit/datasets/rawrun_io.h"
#include "fit_datasets_fuzz.h"

#include <utility>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    static const QByteArray separator("=== next run ===\n");
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    std::vector<std::pair<QString, QByteArray>> files;
    for (int start = 0; start < bytes.size() && files.size() < 8;) {
        int end = bytes.indexOf(separator, start);
        if (end < 0) end = bytes.size();
        files.emplace_back(QStringLiteral("/runs/%1").arg(files.size() + 1), bytes.mid(start, end - start));
        start = end + separator.size();
    }
    SetValues set;
    set.wavelength = 0.84;
    set.polarization = 0.9;
    const RawRunsRead r = datasets::readRawRuns(files, set);
    fuzz::checkOutcome(r.outcome, r.records.size());
    if (!r.outcome.ok) return 0;
    fuzz::require(r.records.size() + static_cast<std::size_t>(r.skippedFiles.size()) == files.size(),
                  "every file of a set is a run or a skipped file");
    std::size_t next = 0;
    for (const auto& f : files) {
        const RawRunRead one = datasets::readRawRun(f.second, f.first);
        fuzz::require(one.outcome.ok, "a file of an accepted set reads on its own");
        if (one.skipped) {
            fuzz::require(r.skippedFiles.contains(f.first), "a skipped run is named");
            continue;
        }
        const Rawdata& rec = r.records[next++];
        fuzz::require(rec.path == f.first && rec.numor == one.record.numor && rec.h == one.record.h &&
                          rec.k == one.record.k && rec.l == one.record.l,
                      "the set holds each run as the single reader reads it, in file order");
        fuzz::require(rec.wavelength == set.wavelength && rec.polarization == set.polarization,
                      "the set's values are in every record");
    }
    return 0;
}
