#pragma once

// True when the test run has an X display, so that an OpenGL context can be made.
bool glTestDisplay();
