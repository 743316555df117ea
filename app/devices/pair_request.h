#pragma once
// A phone's request to pair, as Host hears of it and the prompt shows it: who asks, with which
// code, from where, and when the window it asks in opened.

#include <QDateTime>
#include <QString>

#include <optional>

#include "base/status_line.h"

namespace vistrelo {

struct PairRequest {
  QString name, pin, ip;
  std::optional<Coordinate> loc;  // where the phone is, when it shares that
  QDateTime openedAt;             // the countdown runs from here
  bool mapTiles = true;           // the map may ask the tile server, which then learns the area
};

}  // namespace vistrelo
