// LeakSanitizer suppressions shared by the programs that open an OpenGL context.

// Read by LeakSanitizer: the X client libraries, the GL driver and the platform plugins keep allocations
// for the life of the process. Only library frames are listed.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libqoffscreen.so\n"
           "leak:libqxcb.so\n"
           "leak:libQt5XcbQpa.so\n"
           "leak:libxcb\n"
           "leak:libX11.so\n"
           "leak:libGLX\n"
           "leak:libGL.so\n"
           "leak:libEGL\n"
           "leak:libgallium\n"
           "leak:swrast_dri.so\n"
           "leak:libLLVM\n"
           "leak:libglapi.so\n"
           "leak:libdrm\n"
           "leak:libfontconfig.so\n"
           // Container blocks Qt itself loses: Qt is not exception-safe, and the walks of failed allocations
           // throw through its code. An object the program leaks is still reported by its own allocation.
           "leak:QArrayData::allocate\n"
           "leak:libdbus-1.so\n"
           "leak:QScreen::QScreen\n"
           "leak:QPlatformScreen::QPlatformScreen\n"
           "leak:QWindowSystemInterface::handleScreenAdded\n";
}
