#pragma once
// Where a covering window of the tray app stands among the desktop's windows, by the EWMH rules.
// Window managers keep docks (the panel with the tray) and "above" windows in one layer, ordered
// by who was raised last; the app's curtain asks to be above every normal window but below the
// docks, so the tray stays visible over it.

struct _XDisplay;

namespace vistrelo {

/// Before the window is mapped: on every desktop, in the above layer, kept out of task bars and
/// pagers; a window mapped before is first left to the window manager until it has let it go.
void prepareCoveringWindow(_XDisplay* display, unsigned long window);

/// Once the window manager manages it: restacked just below the lowest dock (a dock that reserves
/// no space of its own, or one on another screen's edge), which also brings it in front of the
/// normal windows. Whether there was such a dock to stack it under.
bool keepDocksAbove(_XDisplay* display, unsigned long window);

/// After the window manager has framed it: the frame lets clicks through as the window does.
/// Window managers such as openbox give the frame no share of the window's input shape, so
/// without this the frame would take the clicks that should reach the windows below.
void passInputThroughFrame(_XDisplay* display, unsigned long window);

}  // namespace vistrelo
