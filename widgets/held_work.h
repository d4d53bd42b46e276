#pragma once

// A window that holds a person's work that is in neither the model nor a file (a fit's results not yet
// accepted, patterns made in the window and not saved). Whatever ends it asks first: its own close (title
// bar, Esc) and each command of the main window that closes it (Quit, Open, Reset), which asks every open
// window before it goes on and then closes them marked (modelreplaced), so that none asks twice.
class HeldWork
{
public:
    // Asks what becomes of the work, when the window holds any: Yes keeps it (written into the model or a
    // file, as the question says), No lets it go with the window, Cancel keeps both. False for Cancel, or
    // when keeping it failed (said why): whatever was to end the window waits.
    virtual bool settleHeldWork() = 0;

protected:
    ~HeldWork() = default;
};
