// Stands in for systemd's localed on a private system bus: mutter, without GNOME Shell, takes
// its keyboard layout from org.freedesktop.locale1's X11Layout when it starts, so a headless
// session gets the layout given as the argument.
//
//   locale_service LAYOUT [VARIANT]

#include <sdbus-c++/sdbus-c++.h>

#include <iostream>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: locale_service LAYOUT [VARIANT]\n";
    return 2;
  }
  const std::string layout = argv[1], variant = argc > 2 ? argv[2] : "";
  try {
    auto bus = sdbus::createSystemBusConnection("org.freedesktop.locale1");
    auto locale = sdbus::createObject(*bus, "/org/freedesktop/locale1");
    const char* interface = "org.freedesktop.locale1";
    locale->registerProperty("X11Layout").onInterface(interface).withGetter([&] { return layout; });
    locale->registerProperty("X11Variant").onInterface(interface).withGetter([&] { return variant; });
    locale->registerProperty("X11Model").onInterface(interface).withGetter([] { return std::string("pc105"); });
    locale->registerProperty("X11Options").onInterface(interface).withGetter([] { return std::string(); });
    locale->finishRegistration();
    bus->enterEventLoop();
  } catch (const sdbus::Error& error) {
    std::cerr << "locale_service: " << error.getMessage() << "\n";
    return 1;
  }
}
