#pragma once
// A base header that reaches up into a subsystem.

#include <chrono>

#include "server/input/events.h"
