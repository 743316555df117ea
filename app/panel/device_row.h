#pragma once
// One paired phone in the panel: its name, when it was paired, whether it may connect, and a
// menu to remove it.

#include "app/devices/device_list.h"
#include "app/widgets/row.h"

namespace vistrelo {

class Host;
class TextLabel;
class ToggleSwitch;

class DeviceRow : public Row {
  Q_OBJECT
 public:
  DeviceRow(const Device& device, const QString& caption, Host& host, QWidget* parent = nullptr);
  void setCaption(const QString& caption);
  [[nodiscard]] const QString& id() const { return id_; }
  [[nodiscard]] ToggleSwitch* allowSwitch() const { return allowed_; }

 private:
  QString id_;
  TextLabel* caption_;
  ToggleSwitch* allowed_;
};

}  // namespace vistrelo
