// Raw-run reader and the counts re-read of the correction: the input is the run file.

#include "fit/datasets/rawrun_io.h"
#include "fit_datasets_fuzz.h"

// Runs the full reader and the sums-only reader over the same bytes and compares them where the
// full one accepts a run that is not skipped.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const RawRunRead r = datasets::readRawRun(bytes, QStringLiteral("fuzz"));
    if (!r.outcome.ok) fuzz::require(!r.outcome.message.isEmpty(), "a refusal has a message");
    if (r.outcome.ok && !r.skipped) {
        fuzz::require(r.sums.size() == 24, "a run has 24 sums");
        // The comparison is exact, without tolerance, and is reached only once the re-read has
        // succeeded.
        Eigen::VectorXd again;
        fuzz::require(datasets::rawRunSums(bytes, again, nullptr) && again == r.sums,
                      "the re-read finds the same counts");
    }
    // Repeated outside the branch so that refused and skipped runs reach the re-read too.
    Eigen::VectorXd sums;
    QString why;
    if (!datasets::rawRunSums(bytes, sums, &why)) fuzz::require(!why.isEmpty(), "a failed re-read says why");
    return 0;
}
