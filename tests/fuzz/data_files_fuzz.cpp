// The data files as another program, a full disk or a hostile phone may leave them: the lock-out
// table, the trust files, and the name and location a phone sends when pairing. The first byte
// picks which one the rest of the input is.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include <memory>

#include <nlohmann/json.hpp>
#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "base/hex.h"
#include "base/status_line.h"
#include "base/trust_files.h"
#include "server/pairing/clean_name.h"
#include "server/pairing/location.h"
#include "server/pairing/lock_file.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/support/temp_folder.h"

namespace vistrelo {
namespace {

using nlohmann::json;

constexpr double now = 1'000'000;

bool sameTable(const Fails& a, const Fails& b) {
  if (a.size() != b.size()) return false;
  for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib) {
    if (ia->first != ib->first || ia->second.ts != ib->second.ts || ia->second.until != ib->second.until) {
      return false;
    }
  }
  return true;
}

void lockTable(std::string_view text) {
  auto fails = decodeLock(text);
  if (!fails) return;
  for (const auto& [key, fail] : *fails) {
    FUZZ_CHECK(std::isfinite(fail.until));
    for (double t : fail.ts) FUZZ_CHECK(std::isfinite(t));
  }
  auto again = decodeLock(encodeLock(*fails));
  FUZZ_CHECK(again && sameTable(*again, *fails));

  // What saveLock keeps: only locked or recent sources, and no more than the cap unless every
  // one left is locked.
  const Fails kept = capFails(*fails, now);
  std::size_t locked = 0;
  for (const auto& [key, fail] : kept) {
    bool isLocked = now < fail.until;
    locked += isLocked;
    FUZZ_CHECK(isLocked || (!fail.ts.empty() && fail.ts.back() > now - failureWindow));
    FUZZ_CHECK(fails->contains(key));
    FUZZ_CHECK(lockLeft(kept, key, now) >= 0);
  }
  FUZZ_CHECK(kept.size() <= tableCap || locked == kept.size());
  auto saved = decodeLock(encodeLock(kept));
  FUZZ_CHECK(saved && sameTable(*saved, kept));
}

// Where the trust files go: on tmpfs where there is one, since they are written with fsync.
const std::filesystem::path& scratch() {
  static const test::TempFolder folder(std::filesystem::is_directory("/dev/shm")
                                           ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path());
  return folder.path();
}

void trustFile(std::string_view text) {
  const auto file = scratch() / "trusted.json";
  test::putFile(file, text);
  const Devices devices = loadDevices(file);
  for (const auto& [hash, name] : devices) FUZZ_CHECK(isHex(hash, 64));
  // A file the filter cleaned was rewritten: it now loads the same and stays as it is.
  const auto written = test::readFile(file);
  FUZZ_CHECK(loadDevices(file) == devices);
  FUZZ_CHECK(test::readFile(file) == written);
  test::putFile(file, encodeDevices(devices));
  FUZZ_CHECK(loadDevices(file) == devices);
}

// Ill-formed UTF-8 does not survive the trip through UTF-16.
bool validUTF8(const std::string& text) {
  std::string back;
  icu::UnicodeString::fromUTF8(text).toUTF8String(back);
  return back == text;
}

// The name's own rule, character by character as a reader sees them: each one led by a letter
// or digit, not by a combining mark, or else one bare kept mark.
bool keptByWholeCharacters(const std::string& name) {
  const auto text = icu::UnicodeString::fromUTF8(name);
  UErrorCode status = U_ZERO_ERROR;
  const std::unique_ptr<icu::BreakIterator> characters(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status)) return false;
  characters->setText(text);
  for (int32_t start = characters->first(), end = characters->next(); end != icu::BreakIterator::DONE;
       start = end, end = characters->next()) {
    const UChar32 first = text.char32At(start);
    const bool letterOrDigit =
        u_hasBinaryProperty(first, UCHAR_ALPHABETIC) || u_getNumericValue(first) != U_NO_NUMERIC_VALUE;
    const bool mark = (U_GET_GC_MASK(first) & U_GC_M_MASK) != 0;
    const bool bare = end - start == 1 && std::u16string_view(u" -_'.()").find(text.charAt(start)) != std::u16string_view::npos;
    if (!(letterOrDigit && !mark) && !bare) return false;
  }
  return true;
}

void checkName(const json& value) {
  const std::string name = cleanName(value);
  FUZZ_CHECK(!name.empty() && name.size() <= 60);
  FUZZ_CHECK(name.front() != ' ' && name.back() != ' ');
  // The name goes out on a status line: nothing in it may end or bend that line.
  for (unsigned char c : name) FUZZ_CHECK(c >= 0x20 && c != 0x7f);
  FUZZ_CHECK(validUTF8(name));
  FUZZ_CHECK(keptByWholeCharacters(name));
  FUZZ_CHECK(cleanName(json(name)) == name);
  const StatusLine read = parseStatusLine(lines::pair("123456", name));
  FUZZ_CHECK(read.kind == StatusLine::Kind::Pair && read.pin == "123456" && read.name == name);
}

void name(std::string_view text) {
  checkName(json(std::string{text}));
  checkName(json::parse(text, nullptr, false));
}

// Where a phone says it is goes out on the PAIR-FROM line, which the app reads back.
void location(std::string_view text) {
  const auto loc = parseLoc(json::parse(text, nullptr, false));
  if (loc) FUZZ_CHECK(std::abs(loc->lat) <= 90 && std::abs(loc->lon) <= 180);
  const StatusLine read = parseStatusLine(lines::pairFrom("10.0.0.2", loc));
  FUZZ_CHECK(read.kind == StatusLine::Kind::PairFrom && read.ip == "10.0.0.2");
  FUZZ_CHECK(read.location.has_value() == loc.has_value());
  constexpr double shown = 0.0005 + 1e-9;  // three decimals
  if (loc) FUZZ_CHECK(std::abs(read.location->lat - loc->lat) <= shown && std::abs(read.location->lon - loc->lon) <= shown);
}

}  // namespace
}  // namespace vistrelo

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vistrelo;
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 4) {
    case 0: lockTable(text); break;
    case 1: trustFile(text); break;
    case 2: name(text); break;
    case 3: location(text); break;
  }
  return 0;
}
