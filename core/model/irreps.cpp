#include "irreps.h"

Irreps::Irreps() {}

void Irreps::calcDimensions()
{
    const int n = int(classes.size());
    const int N = int(littleGroup.size());
    irrepDimensions = Eigen::MatrixXi::Zero(1, n);
    for (int j = 0; j <= N / 9; ++j) {
        for (int k = 0; k <= N / 4 - j; ++k) {
            const int l = n - j - k;
            if (l < 0 || l + 4 * k + 9 * j != N) continue;
            for (int i = 0; i < n; ++i)
                irrepDimensions(0, i) = i < l ? 1 : (i < l + k ? 2 : 3);
            return;
        }
    }
}
