#pragma once
// Where the curtain stands among the desktop's windows. Window managers that follow EWMH keep
// docks (the panel with the tray) and "above" windows in one layer, ordered by who was raised
// last; the curtain asks to be above every normal window but below the docks, so the tray
// stays visible over it. Elsewhere than on X11 these do nothing.

#include <QWidget>

namespace vistrelo {

/// Before the window is first mapped: on every desktop, in the above layer, kept out of task
/// bars and pagers.
void prepareCurtainWindow(WId window);

/// After it is mapped: restacked just below the lowest dock, if there is one.
void keepDocksAbove(WId window);

}  // namespace vistrelo
