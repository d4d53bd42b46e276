#pragma once

#include <Eigen/Core>
#include <QString>
#include <QStringList>
#include <vector>

// Values with standard uncertainties in parenthesis notation, "value(esd)", and the summary of one
// least-squares run. Fill values, errors and refined; call caldec(); call makeQStrings(3).
class ErrorPos
{
public:
    ErrorPos() = default;
    ErrorPos(const ErrorPos&) = default;
    ErrorPos& operator=(const ErrorPos&) = default;

    // Per entry: the uncertainty rounded to one significant digit, in units of the last shown decimal;
    // 0 when no decade fits, -1 for an entry that is not refined or whose uncertainty is not finite.
    std::vector<double> esdDigits;
    // Per entry: decimals to show, or minus the power of ten of the uncertainty digit when negative.
    std::vector<double> decimals;
    Eigen::VectorXd errors;
    Eigen::VectorXd values;
    Eigen::VectorXi refined; // 1 = refined
    int iterations = 0;
    int fileFormat = 0;
    double chiSquare = 0.0;
    double reducedChiSquare = 0.0;
    std::vector<double> Rf;                       // percent, per integrated-intensity data set
    std::vector<std::vector<double>> RfPowder;    // per pattern, per phase: nuclear R factor
    std::vector<std::vector<double>> RfmagPowder; // per pattern, per phase: magnetic R factor
    QString fileName;
    QString xLabel;

    void caldec();
    // type 3..6: unrefined entries with that many decimals; any other type leaves them out. A refined
    // entry that caldec gave no decimals (or never reached) is its value alone, never left out.
    QStringList makeQStrings(int type) const;
};
