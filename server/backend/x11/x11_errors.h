#pragma once
// X protocol errors as values: Xlib would otherwise end the process on the first one.

struct _XDisplay;

namespace vistrelo {

/// Makes X errors non-fatal for the whole process; they are noted on the thread that sees them.
void quietX11Errors();

/// Whether an X error arrived on this display since the trap was made, after a round trip.
class XErrorTrap {
 public:
  explicit XErrorTrap(_XDisplay* display);
  [[nodiscard]] bool failed();

 private:
  _XDisplay* display_;
};

/// Tells the display's owner, instead of exiting, when the X server goes away.
void onConnectionLost(_XDisplay* display, bool* lost);

/// Closes a display; one whose server went away is only set aside, since Xlib leaves it locked.
void closeDisplay(_XDisplay* display, bool lost);

}  // namespace vistrelo
