#pragma once

#include "tools/sample/sample_report.h"

#include <Eigen/Dense>
#include <QString>
#include <functional>

class ErrorPos;
class QWidget;

// What the sample windows need of the main window beyond AppHost: the sample file's name, the last
// accepted fit and the crystal-faces editor. The main window gives each
// window an implementation when it opens it.
class SampleHost
{
public:
    virtual ~SampleHost() = default;
    // The path of the sample file (empty when none is set).
    virtual QString sampleFileName() const = 0;
    // The results of the last accepted fit; forgetFitResults empties them (the model no longer has the
    // parameters they were fitted to).
    virtual const ErrorPos& fitResults() const = 0;
    virtual void forgetFitResults() = 0;
    // The options the last accepted fit ran with and the layout its values follow.
    virtual samplereport::FitOptions fitOptions() const = 0;
    // Opens the crystal-faces editor on the first phase's crystal model as a child of `parent`; the editor
    // calls `onAccepted` after it stored its faces. Returns the editor, which its caller may delete. Null
    // when the program has no such editor.
    using FacesOpener = std::function<QWidget*(QWidget* parent, std::function<void()> onAccepted)>;
    virtual FacesOpener facesOpener() const = 0;
};
