#include "profile/profile_file.h"

#include <utility>

#include "platform/platform.h"
#include "platform/text_rules.h"

namespace vx {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool IsQuote(char c) { return c == '"' || c == '\''; }

ProfileSpan Trim(std::string_view text, ProfileSpan span) {
  while (span.begin < span.end && IsBlankInLine(text[span.begin])) ++span.begin;
  while (span.end > span.begin && IsBlankInLine(text[span.end - 1])) --span.end;
  return span;
}

// What a trimmed line is.
ProfileLine ClassifyLine(std::string_view text, ProfileSpan span) {
  ProfileLine line;
  const std::string_view whole = ProfileText(text, span);
  if (whole.empty() || whole.front() == ';') return line;
  if (whole.front() == '[') {
    const std::size_t close = whole.rfind(']');
    if (close != std::string_view::npos) {
      line.kind = ProfileLineKind::kSection;
      line.name = Trim(text, {span.begin + 1, span.begin + close});
      return line;
    }
  }
  const std::size_t equals = whole.find('=');
  if (equals == std::string_view::npos) return line;
  const ProfileSpan key = Trim(text, {span.begin, span.begin + equals});
  // An empty key names nothing; skipping it keeps the entries after it.
  if (key.begin == key.end) return line;
  ProfileSpan value = Trim(text, {span.begin + equals + 1, span.end});
  if (value.end - value.begin >= 2 && IsQuote(text[value.begin]) &&
      text[value.end - 1] == text[value.begin]) {
    ++value.begin;
    --value.end;
  }
  line.kind = ProfileLineKind::kEntry;
  line.name = key;
  line.value = value;
  return line;
}

// Whether the value `head` + `tail`, written bare, would read back as
// something else: the reader trims blanks at either end and takes off a
// pair of matching quotes.
bool NeedsQuotes(std::string_view head, std::string_view tail) {
  const std::size_t size = head.size() + tail.size();
  if (size == 0) return false;
  const char first = head.empty() ? tail.front() : head.front();
  const char last = tail.empty() ? head.back() : tail.back();
  return IsBlankInLine(first) || IsBlankInLine(last) ||
         (size >= 2 && IsQuote(first) && last == first);
}

}  // namespace

std::string_view ProfileText(std::string_view text, ProfileSpan span) {
  return text.substr(span.begin, span.end - span.begin);
}

bool NextProfileLine(std::string_view text, std::size_t* at, ProfileLine* line) {
  if (*at == 0 && text.starts_with(kByteOrderMark)) *at = kByteOrderMark.size();
  if (*at >= text.size()) return false;
  std::size_t end = *at;
  while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
  *line = ClassifyLine(text, Trim(text, {*at, end}));
  // LF, CRLF or a lone CR.
  *at = end;
  if (*at < text.size() && text[*at] == '\r') ++*at;
  if (*at < text.size() && text[*at] == '\n') ++*at;
  return true;
}

std::size_t FindProfileSection(std::string_view text, std::string_view name) {
  std::size_t at = 0;
  ProfileLine line;
  while (NextProfileLine(text, &at, &line)) {
    if (line.kind == ProfileLineKind::kSection &&
        SameIgnoringCase(ProfileText(text, line.name), name)) {
      return at;
    }
  }
  return std::string_view::npos;
}

bool NextSectionEntry(std::string_view text, std::size_t* at, ProfileLine* entry) {
  std::size_t next = *at;
  ProfileLine line;
  while (NextProfileLine(text, &next, &line)) {
    // The section ends at the next header; *at stays before it.
    if (line.kind == ProfileLineKind::kSection) return false;
    *at = next;
    if (line.kind == ProfileLineKind::kEntry) {
      *entry = line;
      return true;
    }
  }
  return false;
}

void ProfileRewriter::AppendOriginal(ProfileSpan span) {
  const std::size_t begin = source_.ByteOffset(span.begin);
  out_.append(source_.bytes().substr(begin, source_.ByteOffset(span.end) - begin));
}

void ProfileRewriter::CopyUpTo(std::size_t end) {
  const std::string_view bytes = source_.bytes();
  // Once, before the first bytes: room for the file and values that grow
  // by a quarter, so that the output is not moved as it grows.
  if (out_.empty()) out_.reserve(bytes.size() + bytes.size() / 4);
  const std::size_t end_byte = source_.ByteOffset(end);
  out_.append(bytes.substr(copied_, end_byte - copied_));
  copied_ = end_byte;
}

// Writes a new value so that it reads back as it is. Inside quotes it
// already had, every character reads back; a bare value that would not is
// put within double quotes, which the reader removes again.
void ProfileRewriter::ReplaceValue(const ProfileLine& entry, ProfileSpan kept,
                                   std::string_view added) {
  const std::string_view text = source_.text();
  CopyUpTo(entry.value.begin);
  const bool quoted =
      entry.value.begin > 0 && IsQuote(text[entry.value.begin - 1]);
  const bool add_quotes = !quoted && NeedsQuotes(ProfileText(text, kept), added);
  if (add_quotes) source_.AppendEncoded("\"", &out_);
  AppendOriginal(kept);
  source_.AppendEncoded(added, &out_);
  if (add_quotes) source_.AppendEncoded("\"", &out_);
  copied_ = source_.ByteOffset(entry.value.end);
}

std::string ProfileRewriter::Finish() {
  CopyUpTo(source_.text().size());
  // A last odd byte of a UTF-16 file lies past the text.
  out_.append(source_.bytes().substr(copied_));
  return std::move(out_);
}

int LoadProfileText(const char* file, std::string* text) {
  if (!plat::ReadWholeFile(file, text)) {
    const plat::DWORD code = plat::GetLastError();
    if (code != plat::ERROR_FILE_NOT_FOUND && code != plat::ERROR_PATH_NOT_FOUND) {
      return 0;
    }
    text->clear();
  }
  return 1;
}

}  // namespace vx
