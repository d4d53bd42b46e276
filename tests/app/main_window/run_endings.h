#pragma once

// What a person does to the main window or to a window whose refinement runs, delivered at the run's first
// event pass (where a key or click made just after starting it arrives): the window's own endings (title
// bar, Esc, a deletion as the program makes one) and the main window's File > Open, File > Reset and an
// Apply followed by the window's close. For the fit and batch windows' runs, which have no progress dialog.
#include "first_pass.h"
#include "main_window_under_test.h"
#include "message_boxes.h"
#include "tests/fixture_path.h"

#include <QAction>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <functional>
#include <string>
#include <vector>

namespace runendings {

struct Ending
{
    const char* name;
    std::function<void(MainWindowUnderTest&, QWidget& window, const QTemporaryDir& dir)> give;
    bool windowGoes; // else the main window's part is refused while the run holds the model
};

inline void trigger(MainWindowUnderTest& main, const char* action)
{
    main.findChild<QAction*>(QLatin1String(action))->trigger();
}

// File > Open of a corundum CIF copied into `dir`.
inline void openCorundum(MainWindowUnderTest& main, const QTemporaryDir& dir)
{
    const QString cif = dir.filePath(QStringLiteral("corundum.cif"));
    QFile::copy(fixturePath(QStringLiteral("formats/data/corundum_hexagonal.cif")), cif);
    main.askFileName = [cif](const QString&, const QString&, const QString&, bool) { return cif; };
    trigger(main, "actionLoad");
}

inline const std::vector<Ending>& endings()
{
    static const std::vector<Ending> all = {
        {"TitleBar", [](MainWindowUnderTest&, QWidget& w, const QTemporaryDir&) { windowEndings()[0].give(w); }, true},
        {"Esc", [](MainWindowUnderTest&, QWidget& w, const QTemporaryDir&) { windowEndings()[1].give(w); }, true},
        {"Deletion", [](MainWindowUnderTest&, QWidget& w, const QTemporaryDir&) { windowEndings()[2].give(w); }, true},
        {"FileOpen", [](MainWindowUnderTest& main, QWidget&, const QTemporaryDir& dir) { openCorundum(main, dir); },
         false},
        {"FileReset", [](MainWindowUnderTest& main, QWidget&, const QTemporaryDir&) { trigger(main, "actionReset"); },
         false},
        {"ApplyThenClose",
         [](MainWindowUnderTest& main, QWidget& w, const QTemporaryDir&) {
             main.applyModel();
             w.close();
         },
         true},
    };
    return all;
}

// Every box answered as a person who keeps nothing would: Discard or No where the box offers them, else OK.
inline std::vector<ShownBox> declining(const std::function<void()>& run)
{
    return boxesAnswered(run, [](QMessageBox& box) {
        for (QMessageBox::StandardButton b : {QMessageBox::Discard, QMessageBox::No})
            if (QAbstractButton* button = box.button(b)) return button->click();
    });
}

} // namespace runendings
