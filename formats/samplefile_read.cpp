// Loading a sample file: parse, validate, then fill a fresh model in the order the blocks depend on.

#include "samplefile_read.h"

#include "model/regularfile.h"

namespace {

// What the XML parser found wrong, without the line: its own text starts with the error's name, number
// and line ("Error=XML_ERROR_MISMATCHED_ELEMENT ErrorID=14 (0xe) Line number=6: XMLElement name=a"), and
// the message names the line once. Only the detail after that head is kept, after a plain description.
QString xmlProblem(const tinyxml2::XMLDocument& doc)
{
    QString text;
    switch (doc.ErrorID()) {
    case tinyxml2::XML_ERROR_EMPTY_DOCUMENT: text = QStringLiteral("no element"); break;
    case tinyxml2::XML_ERROR_MISMATCHED_ELEMENT: text = QStringLiteral("an element is closed by another name"); break;
    case tinyxml2::XML_ERROR_PARSING_ELEMENT: text = QStringLiteral("an element cannot be read"); break;
    case tinyxml2::XML_ERROR_PARSING_ATTRIBUTE: text = QStringLiteral("an attribute cannot be read"); break;
    case tinyxml2::XML_ERROR_PARSING_TEXT: text = QStringLiteral("a text cannot be read"); break;
    case tinyxml2::XML_ERROR_PARSING_CDATA: text = QStringLiteral("a CDATA section cannot be read"); break;
    case tinyxml2::XML_ERROR_PARSING_COMMENT: text = QStringLiteral("a comment cannot be read"); break;
    case tinyxml2::XML_ERROR_PARSING_DECLARATION: text = QStringLiteral("a declaration cannot be read"); break;
    case tinyxml2::XML_ERROR_PARSING_UNKNOWN: text = QStringLiteral("an unknown construct cannot be read"); break;
    case tinyxml2::XML_ERROR_PARSING: text = QStringLiteral("the text is not well-formed XML"); break;
    case tinyxml2::XML_ELEMENT_DEPTH_EXCEEDED: text = QStringLiteral("the elements are nested too deeply"); break;
    default: text = QString::fromUtf8(doc.ErrorName()); break;
    }
    QString detail = QString::fromUtf8(doc.ErrorStr());
    if (detail.startsWith(QLatin1String("Error="))) {
        const int head = detail.indexOf(QLatin1String(": "));
        detail = head < 0 ? QString() : detail.mid(head + 2);
    }
    detail = detail.trimmed();
    return detail.isEmpty() ? text : QStringLiteral("%1, %2").arg(text, detail);
}

void preparePhase(MagMode& p)
{
    p.basisVectors.clear();
    p.msgBasisVectors.clear();
    p.irreps = Irreps();
    p.useBasisVectors = false;
    p.useIrrepsBasisVectors = false;
    p.useMSG = false;
    p.useMSSG = false;
    p.plotControls = plotControls();
    p.constraintLinks.clear();
    // Domains and twins belong to the phase that lists them (a domain names an arm of that phase's star):
    // where the element holds none, the phase has the one domain and twin of a new phase.
    const Domain single(Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero());
    p.magneticDomains.assign(1, single);
    p.twins.assign(1, single);
}

// Parses `bytes` into `doc` and checks the document; ok, or the message naming `fileName` and the first
// problem.
SampleFileResult parseChecked(const QByteArray& bytes, const QString& fileName, const SampleReadOptions& options,
                              tinyxml2::XMLDocument& doc)
{
    SampleFileResult result;
    if (bytes.isEmpty()) {
        result.message = QStringLiteral("%1: the file is empty.").arg(fileName);
        return result;
    }
    if (doc.Parse(bytes.constData(), std::size_t(bytes.size())) != tinyxml2::XML_SUCCESS) {
        result.message = QStringLiteral("%1: not a readable XML document (line %2: %3).")
                             .arg(fileName)
                             .arg(doc.ErrorLineNum())
                             .arg(xmlProblem(doc));
        return result;
    }
    const QString problem = samplefile::validateDocument(doc.RootElement(), options);
    if (!problem.isEmpty()) {
        result.message = QStringLiteral("%1: %2.").arg(fileName, problem);
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace

SampleFileResult checkSampleFileBytes(const QByteArray& bytes, const QString& fileName)
{
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    return parseChecked(bytes, fileName, SampleReadOptions{}, doc);
}

SampleFileResult parseSampleFile(const QByteArray& bytes, const QString& fileName, SampleFile& out,
                                 const SampleReadOptions& options)
{
    using namespace samplefile;
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    SampleFileResult result = parseChecked(bytes, fileName, options, doc);
    if (!result.ok) return result;
    result.ok = false;
    const XMLElement* root = doc.RootElement();

    SampleFile m;
    QStringList notes;
    readGeneral(root, m);
    readUserDefinedElements(root, m);
    if (!options.phasesOnly) {
        readRangedSettings(root, m, notes);
        readPlotPreferences(root, m);
        readVerticalAxis(root, m);
    }
    std::vector<double> volumeFractions;
    for (const XMLElement* e = child(root, "sample"); e;
         e = child(root, phaseElementName("sample", int(m.phases.size())))) {
        std::unique_ptr<MagMode> phase;
        if (m.phases.empty()) {
            phase = std::make_unique<MagMode>();
        } else {
            // A later phase starts as a copy of the one before it, as the phase menu adds one.
            phase = std::make_unique<MagMode>(*m.phases.back());
            preparePhase(*phase);
        }
        volumeFractions.push_back(readPhase(e, m, *phase, notes));
        m.phases.push_back(std::move(phase));
    }
    m.fitConstraints.assign(m.phases.size(), {});
    if (!options.phasesOnly) {
        for (std::size_t i = 0; i < m.phases.size(); ++i)
            m.phases[i]->volumeFraction = volumeFractions[i];
        readInstrument(root, m);
        FitLists lists;
        m.renumberFitParameters();
        readFitSetups(root, m, lists);
        collectFitValues(m, lists);
        readPowderPatterns(root, m, lists, options);
        readBatchFit(root, m);
        readFitCovariance(root, m, notes);
    }
    for (const QString& note : notes)
        result.notes << QStringLiteral("%1: %2").arg(fileName, note);
    m.renumberFitParameters();
    // A stored result is indexed by the layout the file was read with.
    if (m.fitResults.values.size() > 0) m.fitLayout = fitparams::layoutBlocks(m.phasePointers());
    m.linkPatterns();
    out = std::move(m);
    result.ok = true;
    return result;
}

SampleFileResult loadSampleFile(const QString& path, SampleFile& out, const SampleReadOptions& options)
{
    SampleFileResult result;
    // Larger files are no sample files; refusing them keeps a stray choice from filling the memory.
    QByteArray bytes;
    if (!regularfile::readRegularFile(path, regularfile::kSampleFileLimit, bytes, &result.message))
        return result;
    return parseSampleFile(bytes, path, out, options);
}
