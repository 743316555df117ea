#include "app/devices/device_list.h"

#include <sys/stat.h>

#include <algorithm>

#include "base/trust_files.h"

namespace vistrelo {
namespace {

QString text(const std::string& utf8) { return QString::fromStdString(utf8); }

// Plain code point order after canonical composition: no locale, "B" before "a".
bool nameBefore(const Device& a, const Device& b) {
  const auto left = a.name.normalized(QString::NormalizationForm_C).toUcs4();
  const auto right = b.name.normalized(QString::NormalizationForm_C).toUcs4();
  return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end());
}

}  // namespace

QList<Device> deviceRows(const Devices& trusted, const Devices& known) {
  QList<Device> rows;
  for (const auto& [id, name] : known) rows.append({text(id), text(name), trusted.contains(id)});
  std::stable_sort(rows.begin(), rows.end(), nameBefore);
  return rows;
}

bool sameRows(const QList<Device>& a, const QList<Device>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Device& x, const Device& y) {
    return x.id == y.id && x.allowed == y.allowed;
  });
}

std::optional<Devices> mergedKnown(const Devices& trusted, const Devices& known) {
  const bool complete = std::all_of(trusted.begin(), trusted.end(), [&](const auto& member) {
    const auto found = known.find(member.first);
    return found != known.end() && found->second == member.second;
  });
  if (complete) return std::nullopt;
  auto merged = known;
  for (const auto& [id, name] : trusted) merged.insert_or_assign(id, name);
  return merged;
}

QList<Device> DeviceFiles::load() const {
  const FolderLock lock(folder_.dir);
  const auto trusted = readDevices(folder_.trustFile());
  auto known = readDevices(folder_.knownFile());
  if (auto merged = mergedKnown(trusted, known)) {
    write(*merged, folder_.knownFile());
    known = std::move(*merged);
  }
  return deviceRows(trusted, known);
}

void DeviceFiles::allow(const QString& id, bool on) const {
  const FolderLock lock(folder_.dir);
  const auto key = id.toStdString();
  auto trusted = readDevices(folder_.trustFile());
  const auto known = on ? readDevices(folder_.knownFile()) : Devices{};
  if (const auto found = known.find(key); found != known.end()) {
    trusted.insert_or_assign(key, found->second);
  } else {
    trusted.erase(key);
  }
  write(trusted, folder_.trustFile());
}

void DeviceFiles::remove(const QString& id) const {
  const FolderLock lock(folder_.dir);
  const auto key = id.toStdString();
  for (const auto& file : {folder_.knownFile(), folder_.trustFile()}) {
    auto devices = readDevices(file);
    devices.erase(key);
    write(devices, file);
  }
}

QSet<QString> DeviceFiles::trustedIds() const {
  QSet<QString> ids;
  for (const auto& member : readDevices(folder_.trustFile())) ids.insert(text(member.first));
  return ids;
}

void DeviceFiles::write(const Devices& devices, const std::filesystem::path& file) const {
  // Unlike the server, the app leaves an existing folder's mode as it finds it.
  std::filesystem::path partial;
  for (const auto& part : file.parent_path()) {
    partial /= part;
    (void)::mkdir(partial.c_str(), 0700);
  }
  (void)writeSecure(encodeDevices(devices), file);
}

}  // namespace vistrelo
