#include "globject.h"

#include <QFontInfo>
#include <algorithm>
#include <cmath>

namespace {

// The application font in bold, made once per application font: a scene holds tens of thousands of
// objects, and a font of their own each would cost an allocation apiece.
const QFont& boldApplicationFont()
{
    static QFont* base = nullptr;
    static QFont* bold = nullptr;
    const QFont current;
    if (!base || !(*base == current) || base->resolve() != current.resolve()) {
        if (!base) {
            base = new QFont(current); // kept to the end of the program
            bold = new QFont(current);
        }
        *base = current;
        *bold = current;
        bold->setWeight(75);
    }
    return *bold;
}

} // namespace

GLObject::GLObject(const QString& name, const Eigen::Vector3d& position, int resolution)
    : position(position), name(name), resolution(resolution), labelFont(boldApplicationFont())
{
}

GLObject::~GLObject() = default;

void GLObject::setTextColor(double red, double green, double blue, double alpha)
{
    textColor = {{float(red), float(green), float(blue), float(alpha)}};
}

bool GLObject::hasColor(const Eigen::Vector4d& rgba) const
{
    for (int i = 0; i < 4; ++i)
        if (!(std::abs(rgba[i] - double(textColor[size_t(i)])) < 1e-6)) return false;
    return true;
}

namespace scenecolor {
SceneColor fromRgba(const Eigen::Vector4d& rgba)
{
    // A channel that is not a number would poison the arrays: colour channels read as 0, alpha as opaque.
    SceneColor c;
    for (int i = 0; i < 4; ++i) {
        const double v = rgba[i];
        c[size_t(i)] = std::isfinite(v) ? float(std::max(0.0, std::min(1.0, v))) : (i == 3 ? 1.f : 0.f);
    }
    return c;
}
} // namespace scenecolor

int clampResolution(int resolution) { return std::max(3, std::min(200, resolution)); }

int fontPixelSize(const QFont& font) { return QFontInfo(font).pixelSize(); }
