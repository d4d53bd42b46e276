#pragma once

// The XML sample file: the whole model in one document, written and read without any window.

#include "samplefile_model.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

struct SampleFileResult
{
    bool ok = false;
    QString message; // empty on success; names the file and the first problem otherwise
    QStringList notes; // on success: what was left out or read as a default, one text each naming the file
};

namespace samplefile {
// The sites a phase may have in a file: what the main window holds. The writer refuses more before
// writing anything, the reader refuses a file announcing more.
constexpr int kMaxPhaseSites = 100000;
// The batch entries a file may hold; likewise refused before writing and when reading.
constexpr int kMaxBatchFiles = 10000;
} // namespace samplefile

struct SampleReadOptions
{
    // Only general, userDefinedElements and the phases (the "Load from file" of the phase menu).
    bool phasesOnly = false;
    // Read the powder patterns' data files by their stored paths; off, the patterns get no data points.
    bool readPatternData = true;
};

// The document of the model, printed in tinyxml2's indented form.
QByteArray writeSampleFile(const SampleFile& model);
// Writes the document beside the target and replaces the target only when everything was written, so a
// failed save leaves the old file as it was.
SampleFileResult saveSampleFile(const SampleFile& model, const QString& path);

// Checks the document (root, required elements and attributes, counts, finite numbers, indices) and only
// then fills `out`; on failure `out` is untouched and the message names `fileName` and the first problem.
// Whether `bytes` would be accepted on opening (parsed and checked, nothing is filled in); the message
// names `fileName` and the first problem as opening would.
SampleFileResult checkSampleFileBytes(const QByteArray& bytes, const QString& fileName);
SampleFileResult parseSampleFile(const QByteArray& bytes, const QString& fileName, SampleFile& out,
                                 const SampleReadOptions& options = {});
// Reads the file's bytes and parses them as above.
SampleFileResult loadSampleFile(const QString& path, SampleFile& out, const SampleReadOptions& options = {});

namespace samplefile {
// Text without blanks ("P 21/c" -> "P21/c").
std::string removeBlanks(const std::string& text);

// Which reader a file name asks for; the extension is compared in any case ("model.XML" is a sample file).
enum class FileKind { SampleFile, Cif, Unknown };
FileKind fileKind(const QString& path);

// The recent-files list (most recent first, at most five) after opening or saving `path`.
QStringList updatedRecentFiles(const QStringList& recent, const QString& path);

// Lays the choices a sample file stores (chosen irreps, and per site entry the chosen basis vectors of its
// first atom with their factors 1, i, -1, -i) onto a freshly computed analysis: irreps without a stored
// choice are switched off; a chosen basis vector is multiplied by its factor on every atom of the entry.
// Irreps and basis vectors the new analysis does not have are ignored.
void applyStoredIrrepChoices(const Irreps& stored, Irreps& fresh);
} // namespace samplefile
