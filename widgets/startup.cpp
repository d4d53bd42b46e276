#include "startup.h"

#include "darkperiod.h"

#include <QApplication>
#include <QImageReader>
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

void playSplash(QSplashScreen& splash, bool dark, QPoint at, bool animated)
{
    // Each frame is read just before it is shown: reading all 21 first kept the main window, shown
    // before, from being mapped until they were decoded.
    const QSize size = QImageReader(splashFrameName(1, false)).size() / 2;
    const int start = animated ? 1 : 21;
    for (int n = start; n <= 21; ++n) {
        // An unreadable frame shows as an empty one, so the animation keeps its timing.
        const QImage read(splashFrameName(n, dark));
        const QImage frame = read.isNull() ? QImage() : read.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        splash.setPixmap(QPixmap::fromImage(frame));
        splash.move(at);
        splash.show();
        splash.repaint();
        QApplication::processEvents();
        QThread::msleep(50);
        if (n < 21) splash.hide();
    }
}

} // namespace startup
