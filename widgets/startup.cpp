#include "startup.h"

#include "darkperiod.h"

#include <QApplication>
#include <QSettings>
#include <QSplashScreen>
#include <QThread>

namespace startup {

QPoint splashPosition(QPoint windowPos, QSize windowSize)
{
    return {windowPos.x() + windowSize.width() / 2 - 250, windowPos.y() + windowSize.height() / 2 - 330};
}

bool decideDark(QSettings& s, QTime now)
{
    if (!s.value(QStringLiteral("Quorvex/view/autoDarkMode"), false).toBool())
        return s.value(QStringLiteral("Quorvex/view/darkMode"), false).toBool();
    const QTime from(s.value(QStringLiteral("Quorvex/view/darkFromHours")).toInt(),
                     s.value(QStringLiteral("Quorvex/view/darkFromMinutes")).toInt());
    const QTime till(s.value(QStringLiteral("Quorvex/view/darkTillHours")).toInt(),
                     s.value(QStringLiteral("Quorvex/view/darkTillMinutes")).toInt());
    const bool dark = darkperiod::isDark(now, from.isValid() ? from : QTime(0, 0), till.isValid() ? till : QTime(0, 0));
    s.setValue(QStringLiteral("Quorvex/view/darkMode"), dark);
    return dark;
}

QString splashFrameName(int n, bool dark)
{
    return QStringLiteral(":resources/images/Quorvex_splash_new_%1%2.png")
        .arg(n, 2, 10, QLatin1Char('0'))
        .arg(n == 21 && dark ? QStringLiteral("_dark") : QString());
}

std::vector<QImage> loadSplashFrames(bool dark)
{
    std::vector<QImage> frames;
    for (int n = 1; n <= 21; ++n) frames.emplace_back(splashFrameName(n, dark));
    return frames;
}

void playSplash(QSplashScreen& splash, const std::vector<QImage>& frames, QPoint at, bool animated)
{
    const QImage first(splashFrameName(1, false));
    const QSize size(first.width() / 2, first.height() / 2);
    const std::size_t start = animated ? 0 : frames.size() - 1;
    for (std::size_t i = start; i < frames.size(); ++i) {
        const QImage frame = frames[i].isNull() ? QImage() : frames[i].scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        splash.setPixmap(QPixmap::fromImage(frame));
        splash.move(at);
        splash.show();
        splash.repaint();
        QApplication::processEvents();
        QThread::msleep(50);
        if (i + 1 < frames.size()) splash.hide();
    }
}

} // namespace startup
