// The sample-file reader on arbitrary bytes: a refused document leaves the target model alone, and a
// model the reader accepted is written as a document that the reader accepts again, to the same model.

#include "fuzz_input.h"
#include "formats/samplefile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    SampleReadOptions options;
    options.readPatternData = false; // never open the paths a document names
    SampleFile model;
    model.phases.push_back(std::make_unique<MagMode>());
    model.phases.front()->spaceGroup = QStringLiteral("untouched");
    const SampleFileResult first = parseSampleFile(bytes, QStringLiteral("fuzz.xml"), model, options);
    if (!first.ok) {
        fuzz::require(!first.message.isEmpty(), "a refused document gets a message");
        fuzz::require(model.phases.size() == 1 && model.phases.front()->spaceGroup == QLatin1String("untouched"),
                      "a refused document leaves the model as it was");
        return 0;
    }
    fuzz::require(!model.phases.empty(), "an accepted document gives at least one phase");
    SampleFile again;
    const QByteArray written = writeSampleFile(model);
    const SampleFileResult second = parseSampleFile(written, QStringLiteral("again.xml"), again, options);
    if (!second.ok) std::fprintf(stderr, "%s\n", qPrintable(second.message));
    fuzz::require(second.ok, "the document written from an accepted model is accepted again");
    // Every number is written as the shortest text that reads back to the same double: the model read
    // back writes the same document.
    fuzz::require(writeSampleFile(again) == written, "the document written reads back to the same model");
    return 0;
}
