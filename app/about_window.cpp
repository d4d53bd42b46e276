/*
 * Fills the dialog once, in the constructor: the licence text from the resources, then picture,
 * text colour and version as the host found through the parent gives them. Without a host it takes
 * the light picture and keeps the form's version text. Closing goes through closeEvent, which
 * takes the dialog off the host's list before the event is accepted.
 */
#include "about_window.h"

#include "ui_about_window.h"

#include "app_host.h"
#include "widgets/app_settings.h"

#include <QCloseEvent>
#include <QFile>

About_window::About_window(QWidget* parent) : QDialog(parent), ui(new Ui::About_window)
{
    ui->setupUi(this);
    QFile licence(QStringLiteral(":/resources/licence/LGPL-3.html"));
    if (licence.open(QIODevice::ReadOnly)) ui->textEdit->setHtml(QString::fromUtf8(licence.readAll()));

    AppHost* host = appHostOf(parent);
    const bool dark = host && host->preferences().darkMode;
    ui->label->setPixmap(QPixmap(dark ? QStringLiteral(":/Quorvex_about_new_dark.png") : QStringLiteral(":/Quorvex_about_new.png")));
    ui->label->setScaledContents(true);
    if (dark) {
        // Plain white text: the rich text's headings would not read on the dark background.
        const QString plain = ui->textEdit->toPlainText();
        ui->textEdit->clear();
        // Set before the text goes in, because setPlainText inserts with the current character
        // format.
        ui->textEdit->setTextColor(QColor(255, 255, 255));
        ui->textEdit->setPlainText(plain);
    }
    if (host) {
        const AppHost::Version v = host->version();
        ui->labelSection0->setText(versionText(v.major, v.minor, v.patch));
    }
}

About_window::~About_window() { delete ui; }

QString About_window::versionText(int major, int minor, int patch)
{
    return patch > 0 ? QStringLiteral("Version %1.%2.%3").arg(major).arg(minor).arg(patch)
                     : QStringLiteral("Version %1.%2").arg(major).arg(minor);
}

void About_window::closeEvent(QCloseEvent* event)
{
    if (AppHost* host = appHostOf(parentWidget())) host->forgetToolWindow(this);
    event->accept();
}
