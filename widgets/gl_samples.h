#pragma once

// The samples per pixel a 3-D view asks for. A software rasteriser (Mesa's llvmpipe, on a machine without
// a graphics card or on a virtual display) pays for every sample in each frame: at the scene's object cap
// 4x multisampling takes a frame from under a second to about one and a half, and llvmpipe has no 2x (it
// gives 4 for any request from 2 on). There a view asks for none, unless the person set the number in the
// preferences themselves; on a graphics card the preference holds.
//
// Calling order: viewSamples() once a QGuiApplication exists and before a view's format is set; its first
// call makes a small GL context to read the renderer's name.
class App_settings;
class QString;

namespace glsamples {

// True for the GL_RENDERER of a software rasteriser (Mesa's llvmpipe, softpipe, swrast).
bool isSoftwareRenderer(const QString& renderer);

// `preferred`, or 0 (no multisampling) on a software `renderer` when the preference is the start value
// (`chosen` false).
int samplesFor(int preferred, bool chosen, const QString& renderer);

// The GL_RENDERER of a context on the default platform, read once per process; "" where none can be made.
QString renderer();

// samplesFor() of the preferences on renderer(); a preference other than the start value is taken as the
// person's choice.
int viewSamples(const App_settings& p);

} // namespace glsamples
