#pragma once

// Raw run files of the polarised single-crystal instrument: one run per file, its counts summed into
// 24 sums from which the polarisation and the flipping ratio follow.

#include "datasets_common.h"

#include <Eigen/Core>

struct RawRunRead
{
    Outcome outcome;
    bool skipped = false; // the counts line's check value is not 21
    Rawdata record;       // indices, run, time, temperature, directions, P, dP, R, dR, path
    Eigen::VectorXd sums; // the 24 sums
};

struct RawRunsRead
{
    Outcome outcome;
    Dataset records;
    QStringList reflections;  // distinct "(h k l)" in order of appearance
    QStringList skippedFiles; // runs with a wrong check value
};

namespace datasets {

// P, dP, R and dR of 24 summed counts. The intensity columns 18-23 are taken with their own variances
// (the values themselves when `variances` is empty: plain counts).
void calc_pol(const Eigen::VectorXd& counts, double& P, double& dP, double& R, double& dR);
void calcPolVariances(const Eigen::VectorXd& counts, const Eigen::VectorXd& variances, double& P, double& dP,
                      double& R, double& dR);

// One run. A wrong check value gives ok with `skipped`; a file that ends early or whose counts do not
// fit its cycles is refused with the line.
RawRunRead readRawRun(const QByteArray& bytes, const QString& path);

// The 24 sums of a run read again for the correction; false when it no longer reads as a usable run.
bool rawRunSums(const QByteArray& bytes, Eigen::VectorXd& sums, QString* why);

// Several runs as one set with the per-set values; refused when a file is refused or no run is left.
// `files` pairs each path with its contents.
RawRunsRead readRawRuns(const std::vector<std::pair<QString, QByteArray>>& files, const SetValues& set);

} // namespace datasets
