/*
 * Turns reduced records into the text of one export file and hands back its bytes; saving them is
 * left to the caller. writeReduced() picks the layout from the form: merged intensities, flipping
 * ratios, or a plain list of h k l, value and uncertainty for the three extracted forms. The two
 * int layouts state their column formats in their own header, so the format line, the widths
 * passed to recordField() and the widths passed to the read-back check have to change together.
 * Those checks run before the output is assigned, so a refusal leaves the caller's bytes as they
 * were. The small functions on forms give the dialogs their texts and turn a chosen item back into
 * a form.
 */
#include "datared_export.h"

#include "fit/datasets/datasets_common.h"
#include "fit/datasets/int_io.h"
#include "model/magmode.h"
#include "symmetry/rotmats.h"

#include <cmath>
#include <cstdio>

namespace datared {

namespace {

// One printf field (the C library's, which keeps the sign of a negative zero), set off by a blank when
// it fills its width.
template <class T> QString field(const char* format, T value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    QString s = QString::fromLatin1(buffer);
    // With "%4i" the value 12 becomes "  12" and stays as it is, while -100 fills its four places
    // and becomes " -100", five characters long. Without the blank it would run into the number
    // before it.
    if (s.isEmpty() || s.at(0) != QLatin1Char(' ')) s.prepend(QLatin1Char(' '));
    return s;
}

const QString kGamma = QString(QChar(0x03B3));

bool refuse(QString* why, const QString& text)
{
    // A caller without interest in the reason may pass null. The constant false lets a check end
    // with one return statement.
    if (why) *why = text;
    return false;
}

bool uncertaintiesReadBack(const std::vector<Rawdata>& records, int width, int least, QString* why)
{
    // Tests the number as it will be written: recordDecimals() gives the decimals for this width
    // and least count, and readsBackPositive() judges dI at that precision. The first record that
    // fails ends the loop, and the message counts records from 1. Width and least must be those
    // the layout later gives to recordField().
    for (std::size_t i = 0; i < records.size(); ++i)
        if (const int decimals = datasets::recordDecimals(records[i].dI, width, least);
            !datasets::readsBackPositive(records[i].dI, decimals))
            return refuse(why, datasets::refuseUnwritableUncertainty(i + 1, records[i].dI, decimals,
                                                                     QStringLiteral("intensity"))
                                   .message);
    return true;
}

QString hkl(const char* format, const Rawdata& r)
{
    return field(format, makeInt(r.h)) + field(format, makeInt(r.k)) + field(format, makeInt(r.l));
}

bool intensities(const ExportInput& in, const std::vector<Rawdata>& records, QString& text, QString* why)
{
    // The title is set before the check, so after a refusal the text holds a fragment;
    // writeReduced() returns without using it.
    text = QStringLiteral("TITLE   Quorvex merged data file\n");
    if (!in.hasSatellites) {
        if (!uncertaintiesReadBack(records, 12, 2, why)) return false;
        text += QStringLiteral("(3i5,2F12.2,i5)\n");
        text += field("%8.4f", in.lambda) + field("%4i", 0) + field("%4i", 0) + QLatin1Char('\n');
        for (const Rawdata& r : records)
            text += hkl("%5i", r) + datasets::recordField(r.I, 12, 2) + datasets::recordField(r.dI, 12, 2) + field("%5i", 1) +
                    QLatin1Char('\n');
        return true;
    }
    if (!uncertaintiesReadBack(records, 14, 4, why)) return false;
    text += QStringLiteral("(3i4,i5,2F14.4,i5,4f8.2)\n");
    text += field("%9.5f", in.lambda) + field("%4i", 0) + field("%4i", 0) + QLatin1Char('\n');
    // Each vector is listed together with its negative, hence twice the count: two vectors
    // announce 4 and are followed by four lines.
    text += QStringLiteral("     %1  ! Number of Propagation vectors (star_k)\n").arg(2 * in.kvectors.size());
    for (std::size_t i = 0; i < in.kvectors.size(); ++i) {
        const Eigen::Vector3d& k = in.kvectors[i];
        // The vector at position i gets the numbers 2i+1 and, for its negative, 2i+2. The second
        // vector (i = 1) is therefore numbered 3 and its negative 4.
        text += field("%4i", int(2 * i + 1)) + datasets::propagationField(k.x()) + datasets::propagationField(k.y()) +
                datasets::propagationField(k.z()) + QLatin1Char('\n');
        text += field("%4i", int(2 * i + 2)) + datasets::propagationField(-k.x()) +
                datasets::propagationField(-k.y()) + datasets::propagationField(-k.z()) + QLatin1Char('\n');
    }
    // The constant 1 and the four zeros fill the last i5 and the 4f8.2 of the format line;
    // dropping one would leave the line short of its stated format.
    for (const Rawdata& r : records)
        text += hkl("%4i", r) + field("%5i", r.kCode) + datasets::recordField(r.I, 14, 4) + datasets::recordField(r.dI, 14, 4) +
                field("%5i", 1) + field("%8.2f", 0.0) + field("%8.2f", 0.0) + field("%8.2f", 0.0) +
                field("%8.2f", 0.0) + QLatin1Char('\n');
    return true;
}

} // namespace

QString formItem(ExportForm form)
{
    // There is no default branch; Int leaves the switch and takes the return below it, which also
    // gives the function a value for a number outside the enumeration.
    switch (form) {
    case ExportForm::MagneticFactors: return QStringLiteral("magnetic structure factors");
    case ExportForm::NuclearFactors: return QStringLiteral("nuclear structure factors");
    case ExportForm::Ratios: return kGamma + QStringLiteral(" = Fm/Fn");
    case ExportForm::Int: break;
    }
    return QStringLiteral("flipping ratios R");
}

ExportForm formOfItem(const QString& item)
{
    // Looks for a word inside the text instead of comparing it whole, so these words must stay in
    // what formItem() returns. An empty or unknown text ends as Int.
    if (item.contains(QLatin1String("magnetic"))) return ExportForm::MagneticFactors;
    if (item.contains(QLatin1String("nuclear"))) return ExportForm::NuclearFactors;
    if (item.contains(kGamma)) return ExportForm::Ratios;
    return ExportForm::Int;
}

QString formCaption(ExportForm form)
{
    switch (form) {
    case ExportForm::MagneticFactors: return QStringLiteral("Save msf-file...");
    case ExportForm::NuclearFactors: return QStringLiteral("Save sf-file...");
    case ExportForm::Ratios: return QStringLiteral("Save mng-file...");
    case ExportForm::Int: break;
    }
    return QStringLiteral("Save int-file...");
}

QString formFilter(ExportForm form)
{
    switch (form) {
    case ExportForm::MagneticFactors: return QStringLiteral("*.msf");
    case ExportForm::NuclearFactors: return QStringLiteral("*.sf");
    case ExportForm::Ratios: return QStringLiteral("*.mng");
    case ExportForm::Int: break;
    }
    return QStringLiteral("*.int");
}

bool writeReduced(ExportForm form, const ExportInput& in, const std::vector<Rawdata>& records, QByteArray& out,
                  QString* why)
{
    QString text;
    if (form == ExportForm::Int) {
        if (in.intensities) {
            if (!intensities(in, records, text, why)) return false;
            out = text.toUtf8();
            return true;
        }
        // The header takes its values from records.front(), which must not be called on an empty
        // vector, so this test has to come before it.
        if (records.empty())
            return refuse(why, QStringLiteral("There are no merged flipping ratios to export: the file's header "
                                              "takes its polarisation and orientation matrix from the first."));
        if (!in.firstPhase) return refuse(why, QStringLiteral("A phase is needed for the angles to the vertical axis."));
        // The flipping ratios' uncertainties are checked with the same 10 and 6 that recordField()
        // gets for dR further down.
        for (std::size_t i = 0; i < records.size(); ++i)
            if (const int decimals = datasets::recordDecimals(records[i].dR, 10, 6);
                !datasets::readsBackPositive(records[i].dR, decimals))
                return refuse(why, datasets::refuseUnwritableUncertainty(i + 1, records[i].dR, decimals,
                                                                         QStringLiteral("flipping ratio"))
                                       .message);
        const Rawdata& first = records.front();
        text = QStringLiteral("TITLE   Quorvex merged data file\n(3i4,2f10.6,i5,f8.5,3f8.2,a)\n"
                              "! Lambda   itypd    ipow    Polarp    Polarm  UB_mat  Ext  read_strf\n");
        // The polarisation of the first record fills both the Polarp and the Polarm column; values
        // of later records do not reach the file.
        text += field("%9.5f", in.lambda) + field("%5i", 2) + field("%8i", 0) + field("%12.4f", first.polarization) +
                field("%10.4f", first.polarization) + field("%5i", 1) + field("%7i", 0) + field("%8i", 0) +
                QLatin1Char('\n');
        for (int row = 0; row < 3; ++row)
            text += field("%13.7f", first.UBmatrix(row, 0)) + QLatin1Char(' ') + field("%13.7f", first.UBmatrix(row, 1)) +
                    QLatin1Char(' ') + field("%13.7f", first.UBmatrix(row, 2)) + QLatin1Char('\n');
        for (const Rawdata& r : records) {
            // The angle between the scattering vector and the field direction.
            const double alpha = in.firstPhase->calcQangle(Eigen::Vector3d(makeInt(r.h), makeInt(r.k), makeInt(r.l)),
                                                           r.verticalAxis);
            // The angle is converted from degrees for std::sin: 30 degrees give 0.5, and the
            // column receives the square, 0.25.
            const double s = std::sin(alpha * M_PI / 180.0);
            // An angle that is not a finite number is written as 0 here, since a printed "nan"
            // would break the f8.5 column.
            const double s2 = std::isfinite(s) ? s * s : 0.0;
            text += hkl("%4i", r) + datasets::recordField(r.R, 10, 6) + datasets::recordField(r.dR, 10, 6) + field("%5i", 1) +
                    field("%8.5f", s2) + field("%8.2f", 0.0) + field("%8.2f", 0.0) + field("%8.2f", 0.0) +
                    QLatin1Char('\n');
        }
        out = text.toUtf8();
        return true;
    }
    text = QStringLiteral("TITLE   Quorvex %1 data file extracted from flipping ratios\n").arg(formItem(form));
    for (const Rawdata& r : records) {
        // The defaults are the nuclear list, Fn with an uncertainty of 0; the two other forms
        // replace both values. With no records the file consists of the title line alone.
        double v1 = r.Fn, v2 = 0.0;
        if (form == ExportForm::MagneticFactors) v1 = r.Fm, v2 = r.dFm;
        if (form == ExportForm::Ratios) v1 = r.ratio, v2 = r.dratio;
        // Seven significant figures in the columns these lists always had: factors extracted from flipping
        // ratios are often far below 1, where four decimals keep two figures or none.
        text += hkl("%4i", r) + datasets::recordField(v1, 14, 4) + datasets::recordField(v2, 14, 4) + QLatin1Char('\n');
    }
    out = text.toUtf8();
    return true;
}

} // namespace datared
