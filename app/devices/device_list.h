#pragma once
// The app's view of the paired phones: trusted.json and known.json read, merged and changed as
// the tray app does it, always under the folder lock the server takes for its own writes.

#include <QList>
#include <QSet>
#include <QString>

#include "base/data_folder.h"
#include "base/trust_files.h"

namespace vistrelo {

/// One row of the device list; `id` is the phone's token hash.
struct Device {
  QString id;
  QString name;
  bool allowed = false;
  friend bool operator==(const Device&, const Device&) = default;
};

/// The rows for these files: one per known device, allowed when trusted, sorted by name.
[[nodiscard]] QList<Device> deviceRows(const Devices& trusted, const Devices& known);

/// Whether two lists hold the same ids with the same allowed flags in the same order; names
/// do not count, so a renamed phone keeps its row until something else changes.
[[nodiscard]] bool sameRows(const QList<Device>& a, const QList<Device>& b);

/// known.json with every trusted device in it under its trusted name, or none when it already is.
[[nodiscard]] std::optional<Devices> mergedKnown(const Devices& trusted, const Devices& known);

/// The files of one data folder.
class DeviceFiles {
 public:
  explicit DeviceFiles(DataFolder folder) : folder_(std::move(folder)) {}

  /// The rows, after copying into known.json any trusted device it lacks or names differently.
  [[nodiscard]] QList<Device> load() const;
  /// Allows a known device again (trusted under its known name), or stops allowing it. A device
  /// that known.json no longer has is removed from trusted.json instead.
  void allow(const QString& id, bool on) const;
  /// Forgets the device in both files; both are rewritten even when it was in neither.
  void remove(const QString& id) const;
  /// The token hashes trusted now.
  [[nodiscard]] QSet<QString> trustedIds() const;

 private:
  void write(const Devices& devices, const std::filesystem::path& file) const;

  DataFolder folder_;
};

}  // namespace vistrelo
