// The result plot's series of one intensity or flipping-ratio set, by plot type, without widgets.
#include "fit_report.h"

namespace fitplot {

bool shows(int chosen, int set)
{
    // Any negative choice means all sets.
    return chosen < 0 || chosen == set;
}

// The continue statements come before anything is appended for a point, so x, y and e keep equal
// lengths.
Series intensitySeries(const QVector<double>& observed, const QVector<double>& calculated,
                       const QVector<double>& errors, const QVector<double>& sinThetaOverLambda, int type)
{
    Series s;
    const int n = std::min(observed.size(), calculated.size());
    for (int i = 0; i < n; ++i) {
        const double o = observed[i], c = calculated[i], e = i < errors.size() ? errors[i] : 0.0;
        if (type == 0) {
            s.x << c;
            s.y << o;
            s.e << e;
            continue;
        }
        if (c == 0.0) continue; // no ratio to a zero calculation
        if (type == 1) {
            if (i >= sinThetaOverLambda.size()) continue;
            s.x << sinThetaOverLambda[i];
        } else {
            // Peak numbers follow the input position: if the second of three calculations is zero,
            // the points left are 1 and 3.
            s.x << i + 1;
        }
        s.y << o / c;
        // The calculation counts as exact: 90 with error 5 over 100 gives 0.9 with error 0.05.
        s.e << e / std::abs(c);
    }
    return s;
}

bool strongCorrelation(const Eigen::MatrixXd& c, double threshold)
{
    // The diagonal is skipped since it is 1 by definition, and a NaN entry compares false and is
    // not reported.
    for (Eigen::Index i = 0; i < c.rows(); ++i)
        for (Eigen::Index j = 0; j < c.cols(); ++j)
            if (i != j && std::abs(c(i, j)) > threshold) return true;
    return false;
}

} // namespace fitplot
