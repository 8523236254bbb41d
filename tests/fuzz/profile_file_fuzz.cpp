// The profile reader and writer, and the rescaling walk over BOXES.
//
// The input is a profile file's bytes. Checked on it:
// - The one-pass walk (FindProfileSection, NextSectionEntry) and the
//   by-name API (ParseProfile, GetProfileKeys, GetProfileValue) see the
//   same sections, keys and values, duplicates by occurrence.
// - Values replaced through SetProfileValue, with new values taken from
//   the input's own lines (so they begin or end with blanks, look quoted,
//   are empty ...): after RenderProfile every byte outside the replaced
//   values is unchanged (but for a pair of double quotes around a value),
//   the file holds the same sections and keys, and each replaced key reads
//   back exactly as set.
// - ScaleDamageBoxes on the bytes, in view-only and update mode, does what
//   the by-name API computes entry by entry: the same result and code, and
//   the same bytes written, or none; what it writes reads back as the
//   rescaled entries, and each of them parses again.
// - The same bytes as UTF-16 text, little- and big-endian, each byte the
//   code unit of its value (so 0x80 to 0xFF are characters outside ASCII),
//   scale as the bytes do: the same result and code, and the UTF-16 text of
//   what the bytes wrote, every code unit of a kept name its own.
// - The input after a UTF-16 byte order mark, any code units (surrogates,
//   units that hold a line end's byte, an odd last byte), scales as the
//   byte file of its ASCII characters does, with every other unit a
//   character outside ASCII: the same result and code, and what it writes
//   is what that byte file writes, in the same places, with the file's
//   byte order mark, its other units in their order (the dropped ones
//   aside), and its last odd byte at the end.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "diag/run_flags.h"
#include "fuzz/fuzz_check.h"
#include "platform/platform.h"
#include "profile/damage_box.h"
#include "profile/format_text.h"
#include "profile/profile_file.h"
#include "profile/profile_model.h"
#include "profile/scale_damage_boxes.h"
#include "profile/scale_value.h"

namespace vx::fuzz {
namespace {

using test::GetProfileKeys;
using test::GetProfileValue;
using test::ParseProfile;
using test::Profile;
using test::ProfileSection;
using test::RenderProfile;
using test::SetProfileValue;

constexpr char kFile[] = "WORK.DP";
constexpr std::string_view kBoxes = "BOXES";
constexpr std::string_view kMissing = "ERROR:2";
// No section or key can have this name: names lie within one line.
constexpr std::string_view kNoName = "\n";

std::string Folded(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

// The new value of each entry of each section, where one was set.
using Plan = std::vector<std::vector<std::optional<std::string>>>;

Plan EmptyPlan(const Profile& profile) {
  Plan plan;
  for (const ProfileSection& section : profile.sections) {
    plan.emplace_back(section.entries.size());
  }
  return plan;
}

// Counts the entries of each key name, letter case ignored, as they come.
class Occurrences {
 public:
  std::size_t Next(std::string_view key) { return counts_[Folded(key)]++; }

 private:
  std::map<std::string, std::size_t> counts_;
};

const ProfileSection* FindSection(const Profile& profile,
                                  std::string_view name) {
  for (const ProfileSection& section : profile.sections) {
    if (Folded(ProfileText(profile.text, section.name)) == Folded(name))
      return &section;
  }
  return nullptr;
}

std::vector<ProfileLine> WalkSection(std::string_view text,
                                     std::string_view name) {
  std::vector<ProfileLine> entries;
  std::size_t at = FindProfileSection(text, name);
  if (at == std::string_view::npos) return entries;
  ProfileLine entry;
  while (NextSectionEntry(text, &at, &entry)) entries.push_back(entry);
  return entries;
}

bool SameSpan(ProfileSpan a, ProfileSpan b) {
  return a.begin == b.begin && a.end == b.end;
}

void CheckSectionViews(const Profile& profile, std::string_view name) {
  const std::string_view text = profile.text;
  const ProfileSection* section = FindSection(profile, name);
  const std::vector<std::string> keys = GetProfileKeys(profile, name, kMissing);
  if (section == nullptr) {
    VX_FUZZ_CHECK(
        FindProfileSection(text, name) == std::string_view::npos,
        "the walk finds section " + Shown(name) + ", the profile has none");
    VX_FUZZ_CHECK(keys == std::vector<std::string>{std::string(kMissing)},
                  Shown(name));
    return;
  }
  VX_FUZZ_CHECK(FindProfileSection(text, name) != std::string_view::npos,
                "the walk misses section " + Shown(name));
  const std::vector<ProfileLine> walked = WalkSection(text, name);
  VX_FUZZ_CHECK(
      walked.size() == section->entries.size() && keys.size() == walked.size(),
      Shown(name) + ": the walk sees " + std::to_string(walked.size()) +
          " entries, the profile " + std::to_string(section->entries.size()));
  Occurrences occurrences;
  for (std::size_t i = 0; i < walked.size(); ++i) {
    const ProfileLine& line = walked[i];
    const std::string_view key = ProfileText(text, line.name);
    VX_FUZZ_CHECK(line.kind == ProfileLineKind::kEntry &&
                      SameSpan(line.name, section->entries[i].line.name) &&
                      SameSpan(line.value, section->entries[i].line.value) &&
                      keys[i] == key,
                  Shown(name) + ": entry " + std::to_string(i) + " differs");
    const std::size_t occurrence = occurrences.Next(key);
    VX_FUZZ_CHECK(GetProfileValue(profile, name, key, occurrence, kMissing) ==
                      ProfileText(text, line.value),
                  Shown(name) + ": key " + Shown(key) + " #" +
                      std::to_string(occurrence));
  }
  for (const ProfileLine& line : walked) {
    const std::string_view key = ProfileText(text, line.name);
    VX_FUZZ_CHECK(
        GetProfileValue(profile, name, key, occurrences.Next(key), kNoName) ==
            kNoName,
        Shown(name) + ": key " + Shown(key) + " has an entry too many");
  }
}

void CheckViewsAgree(std::string_view text) {
  const Profile profile = ParseProfile(std::string(text));
  for (std::size_t i = 0; i < profile.sections.size(); ++i) {
    const std::string_view name =
        ProfileText(profile.text, profile.sections[i].name);
    for (std::size_t j = 0; j < i; ++j) {
      VX_FUZZ_CHECK(
          Folded(ProfileText(profile.text, profile.sections[j].name)) !=
              Folded(name),
          "section " + Shown(name) + " twice");
    }
    CheckSectionViews(profile, name);
  }
  CheckSectionViews(profile, kBoxes);
  CheckSectionViews(profile, kNoName);
}

// `rendered` is `before`'s text with the planned values set: the same
// sections and keys, the planned values read back, every other value as it
// was, and every byte outside the replaced values as it was, but for a pair
// of double quotes added around a value.
void CheckRendered(const Profile& before, const Plan& plan,
                   const std::string& rendered) {
  const std::string& text = before.text;
  const Profile after = ParseProfile(rendered);
  const std::string report = Shown(text) + " became " + Shown(rendered);
  VX_FUZZ_CHECK(after.sections.size() == before.sections.size(), report);
  std::size_t old_at = 0;
  std::size_t new_at = 0;
  for (std::size_t s = 0; s < before.sections.size(); ++s) {
    const ProfileSection& old_section = before.sections[s];
    const ProfileSection& new_section = after.sections[s];
    VX_FUZZ_CHECK(ProfileText(text, old_section.name) ==
                          ProfileText(rendered, new_section.name) &&
                      old_section.entries.size() == new_section.entries.size(),
                  report);
    for (std::size_t e = 0; e < old_section.entries.size(); ++e) {
      const ProfileLine& old_line = old_section.entries[e].line;
      const ProfileLine& new_line = new_section.entries[e].line;
      VX_FUZZ_CHECK(ProfileText(text, old_line.name) ==
                        ProfileText(rendered, new_line.name),
                    report);
      const std::string_view value = ProfileText(rendered, new_line.value);
      const std::optional<std::string>& planned = plan[s][e];
      if (!planned) {
        VX_FUZZ_CHECK(value == ProfileText(text, old_line.value), report);
        continue;
      }
      VX_FUZZ_CHECK(value == *planned, "set " + Shown(*planned) +
                                           ", read back " + Shown(value) +
                                           ": " + report);
      const std::size_t kept = old_line.value.begin - old_at;
      VX_FUZZ_CHECK(rendered.compare(new_at, kept, text, old_at, kept) == 0,
                    report);
      const std::size_t value_at = new_at + kept;
      const bool quotes_added = new_line.value.begin == value_at + 1 &&
                                rendered[value_at] == '"' &&
                                new_line.value.end < rendered.size() &&
                                rendered[new_line.value.end] == '"';
      // An empty value among blanks reads as lying after them.
      const bool bare = new_line.value.begin == value_at ||
                        (planned->empty() && !quotes_added);
      VX_FUZZ_CHECK(bare || quotes_added, report);
      old_at = old_line.value.end;
      new_at =
          quotes_added ? new_line.value.end + 1 : value_at + planned->size();
    }
  }
  VX_FUZZ_CHECK(rendered.compare(new_at, std::string::npos, text, old_at) == 0,
                report);
}

// Whether a value can be written so that it reads back: no line break ends
// it early, and no ']' makes a line that begins with '[' a section header.
bool CanBeWritten(std::string_view key, std::string_view value) {
  if (value.find('\n') != std::string_view::npos ||
      value.find('\r') != std::string_view::npos) {
    return false;
  }
  return !key.starts_with('[') || value.find(']') == std::string_view::npos;
}

// A new value made from one of the input's lines, some of them changed to
// begin or end with a blank, to be enclosed in quotes, to be empty, or to
// hold a line break.
std::string NewValue(const std::vector<std::string>& lines, std::size_t index) {
  const std::string& line = lines[(index * 7 + 3) % lines.size()];
  switch (index % 7) {
    case 1:
      return " " + line;
    case 2:
      return line + "\t";
    case 3:
      return "\"" + line + "\"";
    case 4:
      return "'" + line + "'";
    case 5:
      return "";
    case 6:
      return line + "\n" + line;
    default:
      return line;
  }
}

std::vector<std::string> RawLines(std::string_view text) {
  std::vector<std::string> lines;
  for (const std::string& piece : SplitAt(text, '\n')) {
    for (std::string& line : SplitAt(piece, '\r'))
      lines.push_back(std::move(line));
  }
  return lines;
}

void CheckValuesSet(std::string_view text) {
  const Profile before = ParseProfile(std::string(text));
  Profile profile = before;
  Plan plan = EmptyPlan(before);
  const std::vector<std::string> lines = RawLines(text);
  std::size_t index = 0;
  for (std::size_t s = 0; s < before.sections.size(); ++s) {
    const ProfileSection& section = before.sections[s];
    const std::string_view name = ProfileText(before.text, section.name);
    Occurrences occurrences;
    for (std::size_t e = 0; e < section.entries.size(); ++e, ++index) {
      const std::string_view key =
          ProfileText(before.text, section.entries[e].line.name);
      const std::size_t occurrence = occurrences.Next(key);
      if ((index + text.size()) % 3 == 0) continue;
      const std::string value = NewValue(lines, index);
      plat::SetLastError(0);
      const int set = SetProfileValue(&profile, name, key, occurrence, value);
      VX_FUZZ_CHECK(set == (CanBeWritten(key, value) ? 1 : 0) &&
                        (set == 1 ||
                         plat::GetLastError() == plat::ERROR_INVALID_PARAMETER),
                    "setting " + Shown(key) + " #" +
                        std::to_string(occurrence) + " to " + Shown(value) +
                        " gives " + std::to_string(set));
      if (set == 0) continue;
      VX_FUZZ_CHECK(
          GetProfileValue(profile, name, key, occurrence, kMissing) == value,
          Shown(key));
      plan[s][e] = value;
    }
  }
  CheckRendered(before, plan, RenderProfile(profile));
}

// The profile file as the platform shows it: in memory, nothing on disk.
class MemoryOs : public plat::Os {
 public:
  explicit MemoryOs(std::string_view text) : text_(text) {}

  int ReadWholeFile(const char* name, std::string* contents) override {
    if (std::string_view(name) != kFile) return Fail();
    *contents = text_;
    return 1;
  }
  int WriteWholeFile(const char* name, const std::string& contents) override {
    if (std::string_view(name) != kFile || written) return Fail();
    written = contents;
    return 1;
  }

  std::optional<std::string> written;

 private:
  int Fail() {
    SetLastError(plat::ERROR_ACCESS_DENIED);
    return 0;
  }
  std::string text_;
};

struct Outcome {
  int result = 1;
  plat::DWORD code = 0;
  std::optional<std::string> written;
};

// ScaleDamageBoxes done through the by-name API: each key of BOXES in
// turn looked up, parsed, rescaled and set; the profile rendered once at
// the end, if anything was set. Fills `plan` with the values set.
Outcome ScaleByName(std::string_view text, std::int32_t scale, bool view_only,
                    Plan* plan) {
  Profile profile = ParseProfile(std::string(text));
  *plan = EmptyPlan(profile);
  const std::vector<std::string> keys =
      GetProfileKeys(profile, kBoxes, kMissing);
  if (!keys.empty() && keys.front() == kMissing)
    return {0, plat::ERROR_FILE_NOT_FOUND, {}};
  const ProfileSection* section = FindSection(profile, kBoxes);
  const auto section_index =
      static_cast<std::size_t>(section - profile.sections.data());
  Occurrences occurrences;
  bool changed = false;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const std::size_t occurrence = occurrences.Next(keys[i]);
    const std::string value =
        GetProfileValue(profile, kBoxes, keys[i], occurrence, kMissing);
    if (value == kMissing) return {0, plat::ERROR_FILE_NOT_FOUND, {}};
    DamageBox box;
    if (ParseDamageBox(value, &box) != EntryFault::kNone) {
      return {0, plat::ERROR_INVALID_PARAMETER, {}};
    }
    if (view_only) continue;
    for (float& number : box.values) {
      number = ScaleValue(number, EffectiveScale(scale));
      if (std::isinf(number)) return {0, plat::ERROR_INVALID_PARAMETER, {}};
    }
    const std::string rewritten = test::FormatDamageBox(box);
    VX_FUZZ_CHECK(
        SetProfileValue(&profile, kBoxes, keys[i], occurrence, rewritten) == 1,
        Shown(keys[i]));
    (*plan)[section_index][i] = rewritten;
    changed = true;
  }
  if (!changed) return {};
  return {1, 0, RenderProfile(profile)};
}

// ScaleDamageBoxes on a file that holds `bytes`.
Outcome ScaleInMemory(std::string_view bytes, std::int32_t scale, bool view_only) {
  MemoryOs os(bytes);
  plat::InstallOs(&os);
  RunFlags = view_only ? FLAG_VIEWONLY : 0;
  plat::SetLastError(0);
  Outcome walked;
  walked.result = ScaleDamageBoxes(kFile, scale);
  walked.code = plat::GetLastError();
  walked.written = os.written;
  plat::InstallOs(nullptr);
  RunFlags = 0;
  return walked;
}

std::int32_t ScaleOf(std::string_view text) {
  return text.empty() ? 2 : static_cast<signed char>(text[0]) % 8;
}

void CheckScaling(std::string_view text) {
  // The by-name API reads bytes; a UTF-16 file is checked against the byte
  // file of its ASCII characters instead (CheckAnyUtf16).
  if (DetectProfileEncoding(text) != ProfileEncoding::kBytes) return;
  const std::int32_t scale = ScaleOf(text);
  for (const bool view_only : {true, false}) {
    const Outcome walked = ScaleInMemory(text, scale, view_only);

    Plan plan;
    const Outcome expected = ScaleByName(text, scale, view_only, &plan);
    const std::string mode =
        view_only ? "view-only, " : "scale " + std::to_string(scale) + ", ";
    VX_FUZZ_CHECK(walked.result == expected.result &&
                      (walked.result == 1 || walked.code == expected.code),
                  mode + "the walk gives " + std::to_string(walked.result) +
                      " code " + std::to_string(walked.code) + ", by name " +
                      std::to_string(expected.result) + " code " +
                      std::to_string(expected.code));
    VX_FUZZ_CHECK(
        walked.written == expected.written,
        mode + "the walk writes " +
            (walked.written ? Shown(*walked.written) : "nothing") +
            ", by name " +
            (expected.written ? Shown(*expected.written) : "nothing"));
    if (!walked.written) continue;
    CheckRendered(ParseProfile(std::string(text)), plan, *walked.written);
    // What was written is rescaled again by a second run.
    for (const auto& section_plan : plan) {
      for (const std::optional<std::string>& value : section_plan) {
        DamageBox box;
        VX_FUZZ_CHECK(
            !value || ParseDamageBox(*value, &box) == EntryFault::kNone,
            Shown(*value));
      }
    }
  }
}

enum class Order { kLittleEndian, kBigEndian };
constexpr Order kOrders[] = {Order::kLittleEndian, Order::kBigEndian};

std::string ByteOrderMark(Order order) {
  return order == Order::kLittleEndian ? "\xFF\xFE" : "\xFE\xFF";
}

// The code units of UTF-16 bytes in `order`, a last odd byte left out.
std::u16string UnitsOf(std::string_view bytes, Order order) {
  std::u16string units;
  for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) {
    const auto first = static_cast<unsigned char>(bytes[at]);
    const auto second = static_cast<unsigned char>(bytes[at + 1]);
    units += static_cast<char16_t>(order == Order::kLittleEndian ? first | second << 8
                                                                 : first << 8 | second);
  }
  return units;
}

// `text` as UTF-16 after the byte order mark, each byte the code unit of
// the same value.
std::string Widened(std::string_view text, Order order) {
  std::string wide = ByteOrderMark(order);
  for (const char c : text) {
    const char low = c;
    const char high = '\0';
    wide += order == Order::kLittleEndian ? std::string{low, high} : std::string{high, low};
  }
  return wide;
}

// The byte file of the units' ASCII characters, every other unit the byte
// 0x80 (no character of the profile syntax).
std::string Narrowed(std::u16string_view units) {
  std::string narrow;
  for (const char16_t unit : units) {
    narrow += unit < 0x80 ? static_cast<char>(unit) : '\x80';
  }
  return narrow;
}

std::string Written(const Outcome& outcome) {
  return outcome.written ? Shown(*outcome.written) : "nothing";
}

void CheckSameOutcome(const Outcome& utf16, const Outcome& bytes,
                      const std::string& what) {
  VX_FUZZ_CHECK(utf16.result == bytes.result &&
                    (utf16.result == 1 || utf16.code == bytes.code) &&
                    utf16.written.has_value() == bytes.written.has_value(),
                what + ": the UTF-16 file gives " + std::to_string(utf16.result) +
                    " code " + std::to_string(utf16.code) + " writing " +
                    Written(utf16) + ", the bytes " + std::to_string(bytes.result) +
                    " code " + std::to_string(bytes.code) + " writing " +
                    Written(bytes));
}

// A byte file and the same text as UTF-16: every byte of 0x80 and above is
// a character outside ASCII in both, and stays where it was.
void CheckWidened(std::string_view text) {
  for (const std::string_view mark : {"\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"}) {
    // A byte order mark makes the two files read otherwise.
    if (text.starts_with(mark)) return;
  }
  const std::int32_t scale = ScaleOf(text);
  for (const bool view_only : {true, false}) {
    const Outcome bytes = ScaleInMemory(text, scale, view_only);
    for (const Order order : kOrders) {
      const std::string what = std::string(view_only ? "view-only" : "update") +
                               (order == Order::kBigEndian ? ", big-endian" : "");
      const Outcome utf16 = ScaleInMemory(Widened(text, order), scale, view_only);
      CheckSameOutcome(utf16, bytes, what);
      if (!bytes.written) continue;
      VX_FUZZ_CHECK(*utf16.written == Widened(*bytes.written, order),
                    what + ": the UTF-16 file became " + Written(utf16) +
                        ", the bytes " + Written(bytes));
    }
  }
}

// Whether `part` is `whole` with some units left out.
bool IsSubsequence(std::u16string_view part, std::u16string_view whole) {
  std::size_t at = 0;
  for (const char16_t unit : part) {
    at = whole.find(unit, at);
    if (at == std::u16string_view::npos) return false;
    ++at;
  }
  return true;
}

std::u16string OutsideAscii(std::u16string_view units) {
  std::u16string outside;
  for (const char16_t unit : units) {
    if (unit >= 0x80) outside += unit;
  }
  return outside;
}

// Any code units after a byte order mark: the file reads and scales as the
// byte file of its ASCII characters.
void CheckAnyUtf16(std::string_view text) {
  const std::int32_t scale = ScaleOf(text);
  for (const bool view_only : {true, false}) {
    for (const Order order : kOrders) {
      const std::string what = std::string(view_only ? "view-only" : "update") +
                               (order == Order::kBigEndian ? ", big-endian" : "") +
                               ", any units";
      const std::string file = ByteOrderMark(order) + std::string(text);
      const std::u16string units = UnitsOf(text, order);
      const Outcome utf16 = ScaleInMemory(file, scale, view_only);
      const Outcome bytes = ScaleInMemory(Narrowed(units), scale, view_only);
      CheckSameOutcome(utf16, bytes, what);
      if (!bytes.written) continue;
      const std::string& written = *utf16.written;
      const std::u16string written_units =
          UnitsOf(std::string_view(written).substr(2), order);
      VX_FUZZ_CHECK(written.starts_with(ByteOrderMark(order)) &&
                        written.size() % 2 == file.size() % 2 &&
                        (file.size() % 2 == 0 || written.back() == file.back()),
                    what + ": " + Shown(file) + " became " + Shown(written));
      VX_FUZZ_CHECK(Narrowed(written_units) == *bytes.written,
                    what + ": " + Shown(file) + " became " + Shown(written) +
                        ", the bytes " + Written(bytes));
      VX_FUZZ_CHECK(IsSubsequence(OutsideAscii(written_units), OutsideAscii(units)),
                    what + ": " + Shown(file) + " became " + Shown(written));
    }
  }
}

}  // namespace
}  // namespace vx::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The walk lists every entry on standard output.
  if (std::freopen("/dev/null", "w", stdout) == nullptr) return 1;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string_view text = vx::fuzz::InputText(data, size);
  vx::fuzz::CheckViewsAgree(text);
  vx::fuzz::CheckValuesSet(text);
  vx::fuzz::CheckScaling(text);
  vx::fuzz::CheckWidened(text);
  vx::fuzz::CheckAnyUtf16(text);
  return 0;
}
