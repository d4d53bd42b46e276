// A phase from a CIF or magnetic CIF record: the input is a file; a small record the reader accepts is
// built into a phase (cells included) and exported again, and an export must read back (a nuclear one to
// the phase's cell and sites). The reader alone is the cif target's.

#include "cif_read_checks.h"

#include "formats/cif_export.h"
#include "formats/cif_import.h"
#include "model/magmode.h"
#include "tables/magneticspacegroups.h"

#include <QByteArray>
#include <algorithm>
#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    static MagneticSpaceGroups groups;
    cif::Structure s;
    QString why;
    if (!fuzz::readCifChecked(data, size, s, why)) return 0;
    // The operator-table road searches generators, which takes seconds; the reader is what is fuzzed.
    if (s.sites.size() > 6 || s.operations.size() > 48 || (s.magnetic && s.bnsNumber.isEmpty())) return 0;
    cif::Tables tables;
    tables.magneticSpaceGroups = &groups;
    QString reason;
    auto phase = cif::buildPhase(
        s, tables, [](const QStringList&, QString*) { return false; }, &reason);
    if (!phase) {
        fuzz::require(!reason.isEmpty(), "a phase that cannot be built says why");
        return 0;
    }
    cif::ExportInput in;
    in.phase = phase.get();
    in.when = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    const cif::ExportResult r = s.magnetic ? cif::writeMagneticCif(in) : cif::writeCif(in);
    if (!r.ok) {
        fuzz::require(!r.message.isEmpty(), "a refused export says why");
        return 0;
    }
    cif::Structure back;
    fuzz::require(cif::readCif(r.text.toUtf8(), back, &why), "an export reads back");
    if (s.magnetic) return 0; // a magnetic export may write the magnetic cell, not the phase's
    // The nuclear export writes the phase's cell and sites with six significant digits (or an su).
    const auto near = [](double x, double y) { return std::abs(x - y) <= 1e-5 * std::max(1.0, std::abs(y)); };
    fuzz::require(near(back.a, phase->a) && near(back.b, phase->b) && near(back.c, phase->c) &&
                      near(back.alpha, phase->alpha) && near(back.beta, phase->beta) &&
                      near(back.gamma, phase->gamma),
                  "an export reads back to the phase's cell");
    fuzz::require(back.sites.size() == phase->sites.size(), "an export reads back to the phase's sites");
    for (std::size_t i = 0; i < back.sites.size(); ++i) {
        const Eigen::Vector3d d = back.sites[i].position - phase->sites[i]->position;
        for (int k = 0; k < 3; ++k)
            fuzz::require(std::abs(d[k] - std::round(d[k])) <= 1e-5, "an export reads back to the sites' positions");
    }
    return 0;
}
