#include "profile/scale_damage_boxes.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>

#include "diag/diagnostics.h"
#include "diag/run_flags.h"
#include "diag/stop_request.h"
#include "platform/platform.h"
#include "profile/damage_box.h"
#include "profile/profile_file.h"
#include "profile/scale_value.h"

namespace vx {
namespace {

constexpr std::string_view kSection = "BOXES";
// What a lookup answers for a missing section or key.
constexpr std::string_view kMissing = "ERROR:2";

// Writes the texts byte for byte, as one line: an entry may hold any byte,
// and the listing shows it as it was read. `line` is the caller's buffer,
// reused from line to line.
void PrintLine(std::string* line, std::initializer_list<std::string_view> parts) {
  line->clear();
  for (const std::string_view part : parts) line->append(part);
  line->push_back('\n');
  std::fwrite(line->data(), 1, line->size(), stdout);
}

int Fail(const char* message, plat::DWORD code) {
  DbgMessage(message, code);
  plat::SetLastError(code);
  return 0;
}

const char* EntryFaultMessage(EntryFault fault) {
  switch (fault) {
    case EntryFault::kNoName:
      return "Dbg: ERROR:%x  Malformed damage box, cannot find name.\n";
    case EntryFault::kNothingPastName:
      return "Dbg: ERROR:%x  Malformed damage box, cannot parse past name.\n";
    case EntryFault::kTooFewValues:
      return "Dbg: ERROR:%x  Incorrect number of values in damage box.\n";
    case EntryFault::kOutOfRange:
    case EntryFault::kNone:
      break;
  }
  return "Dbg: ERROR:%x  Damage box value out of range.\n";
}

// Multiplies the six values; 0 when a product leaves the single precision
// range, so that nothing non-finite is ever written.
int ScaleBox(DamageBox* box, std::int16_t scale) {
  for (float& value : box->values) {
    value = ScaleValue(value, scale);
    if (std::isinf(value)) return 0;
  }
  return 1;
}

// The code of a failure that is no fault of the entry: running out of
// memory, or an error of the program's own.
int FailInternally(plat::DWORD code) {
  return Fail(code == plat::ERROR_NOT_ENOUGH_MEMORY
                  ? "Dbg: ERROR:%x  Not enough memory.\n"
                  : "Dbg: ERROR:%x  Internal error.\n",
              code);
}

// One walk over the BOXES section: the entries in file order, each read,
// listed, checked and (unless view-only) rescaled and rewritten once. The
// entry format is read on the source's text; the listing shows the file's
// own text, a UTF-16 file's converted for the output. The buffers are
// reused from entry to entry.
class BoxWalk {
 public:
  BoxWalk(const ProfileSource& source, std::int16_t scale)
      : source_(source), scale_(scale), rewriter_(source) {}

  int ProcessEntry(const ProfileLine& entry);

  bool rewritten() const { return rewritten_; }
  std::string Finish() { return rewriter_.Finish(); }

 private:
  // Sets `*shown` to the text at `span` as the listing shows it: the
  // file's bytes, or a UTF-16 file's text converted for the output. 0 with
  // the platform's code when the conversion fails.
  int Show(ProfileSpan span, std::string* shown);

  const ProfileSource& source_;
  std::int16_t scale_;
  ProfileRewriter rewriter_;
  bool rewritten_ = false;
  // The key, value and name as shown; the key also with a terminator for
  // the debug text.
  std::string key_;
  std::string value_;
  std::string name_;
  std::u16string units_;
  DamageBox box_;
  std::string new_values_;
  std::string line_;  // a listing line
};

int BoxWalk::Show(ProfileSpan span, std::string* shown) {
  if (!source_.IsUtf16()) {
    shown->assign(ProfileText(source_.text(), span));
    return 1;
  }
  source_.CodeUnits(span, &units_);
  shown->clear();
  return plat::WideToOutputText(units_.data(), units_.size(), shown);
}

int BoxWalk::ProcessEntry(const ProfileLine& entry) {
  const std::string_view text = source_.text();
  if (!Show(entry.name, &key_)) return FailInternally(plat::GetLastError());
  DbgMessage("Dbg: Scanning for \"%s\" value in BOXES section.\n", key_.c_str());
  const std::string_view value = ProfileText(text, entry.value);
  if (value == kMissing) {
    return Fail("Dbg: ERROR:%x  Value not found.\n", plat::ERROR_FILE_NOT_FOUND);
  }
  DbgMessage("Dbg: Value loaded.\n");
  if (!Show(entry.value, &value_)) return FailInternally(plat::GetLastError());
  PrintLine(&line_, {"  ", key_, " = ", value_});

  const EntryFault fault = ParseDamageBox(value, &box_);
  if (fault != EntryFault::kNone) {
    return Fail(EntryFaultMessage(fault), plat::ERROR_INVALID_PARAMETER);
  }
  DbgMessage("Dbg: Value loaded and box structure filled.\n");
  if ((RunFlags & FLAG_VIEWONLY) != 0) return 1;

  if (!ScaleBox(&box_, scale_)) {
    return Fail(EntryFaultMessage(EntryFault::kOutOfRange),
                plat::ERROR_INVALID_PARAMETER);
  }
  // The name is written back from the file's own text, whatever its
  // characters; only the numbers are new.
  const std::size_t name_begin = entry.value.begin + box_.name_at;
  const ProfileSpan name{name_begin, name_begin + box_.name.size()};
  new_values_.clear();
  AppendDamageBoxValues(box_, &new_values_);
  if (!Show(name, &name_)) return FailInternally(plat::GetLastError());
  PrintLine(&line_, {"          ", name_, new_values_});
  rewriter_.ReplaceValue(entry, name, new_values_);
  rewritten_ = true;
  return 1;
}

int WalkBoxes(const char* file, std::int32_t Scale) {
  DbgMessage("Dbg: Scanning for BOXES section in %s\n", file);
  std::string bytes;
  if (!LoadProfileText(file, &bytes)) {
    const plat::DWORD code = plat::GetLastError();
    DbgMessage("Dbg: ERROR:%x  Cannot read %s.\n", code, file);
    plat::SetLastError(code);
    return 0;
  }
  const ProfileSource source(bytes, DetectProfileEncoding(bytes));
  const std::string_view text = source.text();
  // A section whose first key is the lookup's default text reads as missing.
  std::size_t at = FindProfileSection(text, kSection);
  ProfileLine entry;
  const bool found = at != std::string_view::npos;
  bool more = found && NextSectionEntry(text, &at, &entry);
  if (!found || (more && ProfileText(text, entry.name) == kMissing)) {
    return Fail("Dbg: ERROR:%x  BOXES section not found.\n",
                plat::ERROR_FILE_NOT_FOUND);
  }
  DbgMessage("Dbg: BOXES section loaded.\n");

  BoxWalk walk(source, EffectiveScale(Scale));
  for (; more; more = NextSectionEntry(text, &at, &entry)) {
    // A big section takes a while: a request to stop is not kept waiting
    // for its end.
    if (ContinueRun(OutputCheck::kSeenSoFar) == 0) return 0;
    if (!walk.ProcessEntry(entry)) return 0;
  }
  // One write for the whole section, and only once every entry succeeded.
  if (walk.rewritten() && !plat::WriteWholeFile(file, walk.Finish())) {
    return Fail("Dbg: ERROR:%x  Wpps failed.\n", plat::GetLastError());
  }
  return 1;
}

}  // namespace

// The profile is held in memory whole, so a big one can exhaust it: that
// fails this file like any other failure, and no exception leaves here.
int ScaleDamageBoxes(const char* file, std::int32_t Scale) {
  try {
    return WalkBoxes(file, Scale);
  } catch (...) {
    return FailInternally(CodeOfCurrentException());
  }
}

}  // namespace vx
