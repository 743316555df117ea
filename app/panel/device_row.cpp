#include "app/panel/device_row.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>

#include "app/host/host.h"
#include "app/widgets/look.h"
#include "app/widgets/symbols.h"
#include "app/widgets/text_label.h"
#include "app/widgets/toggle_switch.h"

namespace vistrelo {

namespace {

QWidget* lead(const Device& device, TextLabel* caption) {
  auto* icon = new SymbolLabel(Symbol::Phone, 16, &secondaryText, {});  // decoration beside the name
  icon->setFixedWidth(20);
  // A name may be 60 bytes long: it takes more lines rather than losing its end.
  auto* name = new TextLabel(device.name, systemFont(13));
  wrapAcrossWidth(*name);
  return hstack({icon, vstack({name, caption}, 1, 3)});
}

QToolButton* optionsMenu(const Device& device, Host& host) {
  auto* button = new QToolButton;
  button->setAutoRaise(true);
  button->setIcon(symbolIcon(Symbol::More, secondaryText(button->palette())));
  button->setIconSize({16, 16});
  button->setPopupMode(QToolButton::InstantPopup);
  button->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
  button->setAccessibleName(QObject::tr("Options for %1").arg(device.name));
  button->setFocusPolicy(Qt::StrongFocus);
  auto* menu = new QMenu(button);
  QAction* remove = menu->addAction(QObject::tr("Remove iPhone"));
  QObject::connect(remove, &QAction::triggered, &host, [&host, id = device.id] { host.removeDevice(id); });
  button->setMenu(menu);
  return button;
}

}  // namespace

DeviceRow::DeviceRow(const Device& device, const QString& caption, Host& host, QWidget* parent)
    : Row(nullptr, nullptr, false, parent),
      id_(device.id),
      caption_(new TextLabel(caption, systemFont(11), Tone::Secondary)),
      allowed_(new ToggleSwitch(device.name)) {
  // Named for its phone, so that a screen reader says which phone; checked says it is allowed.
  allowed_->setAccessibleDescription(QObject::tr("Allowed"));
  allowed_->setToolTip(QObject::tr("Allowed"));
  allowed_->setChecked(device.allowed);
  allowed_->setObjectName(QStringLiteral("allow:") + device.id);
  connect(allowed_, &ToggleSwitch::toggled, &host, [&host, id = device.id](bool on) { host.setAllowed(id, on); });
  static_cast<QHBoxLayout*>(layout())->insertWidget(0, lead(device, caption_), 0, Qt::AlignVCenter);
  QToolButton* options = optionsMenu(device, host);
  options->setObjectName(QStringLiteral("options:") + device.id);
  setTrail(hstack({allowed_, options}, 6));
}

void DeviceRow::setCaption(const QString& caption) { caption_->setText(caption); }

}  // namespace vistrelo
