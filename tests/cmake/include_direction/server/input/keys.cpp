#include "server/input/keys.h"

#include <asio.hpp>

#include "base/clock.h"
