#include "app/panel/panel.h"

#include <X11/Xlib.h>

#include "base/clock.h"
