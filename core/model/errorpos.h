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
    // Covariance of the refined entries in their order, as the run gave it; empty when not known (a result
    // read from a file that does not keep it), and then the errors alone are used.
    Eigen::MatrixXd covariance;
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
    // A refined entry with a NaN or infinite uncertainty is its value with all its digits and
    // "(undefined)".
    QStringList makeQStrings(int type) const;

    // The text makeQStrings(3) gives one value: "value(esd)" when refined, else three decimals.
    static QString valueText(double value, double error, bool refined);

    // The covariance of the listed entries: the run's where it covers the refined entries, else the squared
    // errors on the diagonal; rows and columns of unrefined entries are zero.
    Eigen::MatrixXd covarianceOf(const std::vector<Eigen::Index>& entries) const;
    // Standard uncertainty of a value derived from the entries, gradient(i) its derivative by entry i (0
    // where it does not depend on it): sqrt(g C g^T) over the refined entries. NaN when one it depends on
    // has no finite uncertainty; `refinedPart` (if given) says whether it depends on a refined entry.
    double derivedError(const Eigen::VectorXd& gradient, bool* refinedPart = nullptr) const;
};
