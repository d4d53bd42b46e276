#include "widgets/app_settings.h"
#include "widgets/gl_samples.h"

#include <QString>
#include <gtest/gtest.h>

namespace {

// A software rasteriser asks for no multisampling unless the person chose a number; a graphics card keeps
// the preference as it is, chosen or not.
TEST(GLSamples, SoftwareRenderersAskForNoneUnlessThePersonChose)
{
    struct Case
    {
        const char* renderer;
        int preferred;
        bool chosen;
        int samples;
    };
    const Case cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", 16, false, 0},
        {"llvmpipe (LLVM 15.0.6, 256 bits)", 4, true, 4},
        {"llvmpipe (LLVM 15.0.6, 256 bits)", 1, true, 1},
        {"softpipe", 16, false, 0},
        {"Mesa DRI swrast", 16, false, 0},
        {"Software Rasterizer", 16, false, 0},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", 16, false, 16},
        {"NVIDIA GeForce GTX 1080/PCIe/SSE2", 16, false, 16},
        {"NVIDIA GeForce GTX 1080/PCIe/SSE2", 2, true, 2},
        {"AMD Radeon RX 580 (polaris10, LLVM 15.0.6, DRM 3.49)", 16, false, 16},
        // No context could be made: nothing is known, the preference holds.
        {"", 16, false, 16},
    };
    for (const Case& c : cases)
        EXPECT_EQ(glsamples::samplesFor(c.preferred, c.chosen, QString::fromLatin1(c.renderer)), c.samples)
            << c.renderer << ", " << c.preferred << (c.chosen ? " chosen" : " at the start value");
}

// The preferences' start value is not a choice; any other number is, the start value set again is not.
TEST(GLSamples, ViewSamplesTakeANumberOtherThanTheStartValueAsChosen)
{
    const QString renderer = glsamples::renderer();
    const bool software = glsamples::isSoftwareRenderer(renderer);
    App_settings p;
    EXPECT_EQ(glsamples::viewSamples(p), software ? 0 : App_settings::defaultMultiSamples) << renderer.toStdString();
    p.multiSamples = 4;
    EXPECT_EQ(glsamples::viewSamples(p), 4);
    p.multiSamples = App_settings::defaultMultiSamples;
    EXPECT_EQ(glsamples::viewSamples(p), software ? 0 : App_settings::defaultMultiSamples);
}

} // namespace
