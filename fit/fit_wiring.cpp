/*
 * Holds the widget names of the three families as comma-separated literals and turns each into a
 * list the first time it is asked for. Each accessor then returns a reference to that same static
 * list, which stays valid until the program ends. The names are plain text, so the compiler
 * notices neither a misspelt one nor a widget that was renamed in the form.
 */
#include "fit_wiring.h"

namespace fitwiring {

namespace {

// The separator is a comma and one space, and adjacent literals are joined without anything
// between them. Each line but the last must therefore end in ", ": without it useShelX and useBC
// would become the single name useShelXuseBC. A ", " after the last name would add an empty entry.
QStringList split(const char* names)
{
    return QString::fromLatin1(names).split(QStringLiteral(", "));
}

} // namespace

// The crystal-model family: extinction, radial-integral weights, form-factor model, local axes, Slater
// functions, multipole and orbital coefficients, each value before its fit flag.
const QStringList& crystalModelNames()
{
    // Flags do not strictly alternate with values: wJ2, wJ4 and wJ6 come first and their three
    // flags follow, so the list cannot be read in pairs.
    static const QStringList names = split(
        "x11, x11_fit, x22, x22_fit, x33, x33_fit, x12, x12_fit, x23, x23_fit, x13, x13_fit, useShelX, "
        "useBC, "
        "domainRadius, domainRadius_fit, mosaicity, mosaicity_fit, distribution, wJ2, wJ4, wJ6, wJ2_fit, "
        "wJ4_fit, wJ6_fit, expansionType, orbitalType, radialType, localtheta, localphi, localchi, Sn0, SZ0, "
        "SZ0_fit, Sn0p, SZ0p, SZ0p_fit, Sn1, SZ1, SZ1_fit, Sn2, SZ2, SZ2_fit, Sn3, SZ3, SZ3_fit, Sn4, SZ4, "
        "SZ4_fit, C00, C00_fit, Cp00, Cp00_fit, C1m1, C1m1_fit, C10, C10_fit, C11, C11_fit, C2m2, C2m2_fit, "
        "C2m1, C2m1_fit, C20, C20_fit, C21, C21_fit, C22, C22_fit, C3m3, C3m3_fit, C3m2, C3m2_fit, C3m1, "
        "C3m1_fit, C30, C30_fit, C31, C31_fit, C32, C32_fit, C33, C33_fit, C4m4, C4m4_fit, C4m3, C4m3_fit, "
        "C4m2, C4m2_fit, C4m1, C4m1_fit, C40, C40_fit, C41, C41_fit, C42, C42_fit, C43, C43_fit, C44, "
        "C44_fit, orbA, orbA_fit, orbB, orbB_fit, orbC, orbC_fit, orbD, orbD_fit, orbE, orbE_fit, orbF, "
        "orbF_fit, orbG, orbG_fit, orbPhA, orbPhA_fit, orbPhB, orbPhB_fit, orbPhC, orbPhC_fit, orbPhD, "
        "orbPhD_fit, orbPhE, orbPhE_fit, orbPhF, orbPhF_fit, orbPhG, orbPhG_fit, orbSn, orbSZ, orbSZ_fit, "
        "orbSnsp, orbSZsp, orbSZsp_fit");
    return names;
}

// The powder-pattern family: choosers, values without flags, values with their flags, contributions.
const QStringList& patternNames()
{
    // The suffix is spelt both ways, as in etaMag and IgMag but Xmag and SLmag, so magnetic names
    // cannot be derived from the nuclear ones.
    static const QStringList names = split(
        "source, peakFunction, peakFunctionMag, prefFunction, prefFunctionMag, absModel, xrayK, xrayTthM, "
        "lambda1, lambda1_fit, lambda2, ratio, zeroShift, zeroShift_fit, deltaX, deltaX_fit, deltaY, "
        "deltaY_fit, powderScale, powderScale_fit, radius, nuclearContribution, magneticContribution, "
        "latticeA, latticeA_fit, latticeB, latticeB_fit, latticeC, latticeC_fit, latticeAlpha, "
        "latticeAlpha_fit, latticeBeta, latticeBeta_fit, latticeGamma, latticeGamma_fit, Bov, Bov_fit, eta, "
        "eta_fit, X, X_fit, Y, Y_fit, etaMag, etaMag_fit, Xmag, Xmag_fit, Ymag, Ymag_fit, u, u_fit, v, "
        "v_fit, "
        "w, w_fit, Ig, Ig_fit, AsyLim, Asy1, Asy1_fit, Asy2, Asy2_fit, Asy3, Asy3_fit, Asy4, Asy4_fit, SL, "
        "SL_fit, DL, DL_fit, prefH, prefK, prefL, P1, P1_fit, P2, P2_fit, deltaU, deltaU_fit, deltaV, "
        "deltaV_fit, deltaW, deltaW_fit, IgMag, IgMag_fit, Asy1mag, Asy1mag_fit, Asy2mag, Asy2mag_fit, "
        "Asy3mag, Asy3mag_fit, Asy4mag, Asy4mag_fit, SLmag, SLmag_fit, DLmag, DLmag_fit, prefHmag, prefKmag, "
        "prefLmag, P1mag, P1mag_fit, P2mag, P2mag_fit, powderAbs1, powderAbs1_fit, powderAbs2, "
        "powderAbs2_fit, powderExt, powderExt_fit, qx, qx_fit, qy, qy_fit, qz, qz_fit");
    return names;
}

const QStringList& formFactorPanelNames()
{
    // The first six names, expansionType to localchi, are also in crystalModelNames(), so these
    // widgets belong to two families at once.
    static const QStringList names = split(
        "expansionType, orbitalType, radialType, localtheta, localphi, localchi, magffH, magffK, magffL, "
        "showmono, showdi, showquadru, showoctu, showhexadeca, wsum, colorScale");
    return names;
}

} // namespace fitwiring
