/*
 * Hands out the program's one notifier, created on first use.
 */
#include "theme_notifier.h"

ThemeNotifier& ThemeNotifier::instance()
{
    static ThemeNotifier notifier;
    return notifier;
}
