#pragma once

// The reduced data of the data-reduction window as text files: the int file of merged intensities (with or
// without propagation vectors) or flipping ratios, and the lists of magnetic structure factors (.msf),
// nuclear structure factors (.sf) and γ = Fm/Fn (.mng) extracted from flipping ratios. Each line ends with
// one line feed; a value that fills its field is set off by one blank so that the readers can split it.

#include "fit/datasets/rawdata.h"

#include <Eigen/Dense>
#include <QByteArray>
#include <QString>

#include <vector>

class MagMode;

namespace datared {

enum class ExportForm { Int, MagneticFactors, NuclearFactors, Ratios };

// The chooser's item text of a form and the form of an item text (the int file for any other text).
QString formItem(ExportForm form);
ExportForm formOfItem(const QString& item);
// The save dialog's caption and filter of a form.
QString formCaption(ExportForm form);
QString formFilter(ExportForm form);

struct ExportInput
{
    bool intensities = true;      // kind "INT"
    bool hasSatellites = false;   // intensities: the layout with propagation vectors
    std::vector<Eigen::Vector3d> kvectors;
    double lambda = 0;
    const MagMode* firstPhase = nullptr; // flipping ratios: the angle to the vertical axis
};

// The file's bytes, or false with the reason (nothing is written then): a flipping-ratio int file of no
// record has no polarisation and orientation to write; an uncertainty the file's decimals would write as
// 0 could not be read back.
bool writeReduced(ExportForm form, const ExportInput& in, const std::vector<Rawdata>& records,
                  QByteArray& out, QString* why);

} // namespace datared
