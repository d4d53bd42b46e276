/*
 * Splits the little group's order into squared representation dimensions, one per class.
 */
#include "irreps.h"

void Irreps::calcDimensions()
{
    const int n = int(classes.size());
    const int N = int(littleGroup.size());
    irrepDimensions = Eigen::MatrixXi::Zero(1, n);
    for (int j = 0; j <= N / 9; ++j) {
        for (int k = 0; k <= N / 4 - j; ++k) {
            const int l = n - j - k;
            // Order 6 with 3 classes: k = 1 gives l = 2, dimensions 1, 1, 2.
            if (l < 0 || l + 4 * k + 9 * j != N) continue;
            for (int c = 0; c < n; ++c)
                irrepDimensions(0, c) = c < l ? 1 : (c < l + k ? 2 : 3);
            return;
        }
    }
}
