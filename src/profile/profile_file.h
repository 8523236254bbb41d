// INI-style profile files: the line syntax, a walk over one section's
// entries straight on the file's text, and the rewriting of values.
//
// Reading follows the usual profile conventions: lines end at LF, CRLF or a
// lone CR and are trimmed of blanks (space, tab, vertical tab, form feed);
// a line beginning with ';' is a comment; "[name]" opens a section (text
// after the last ']' is ignored); "key = value" is an entry, the value with
// one pair of matching surrounding quotes removed. Section and key names
// compare ignoring ASCII letter case. Only the first section of a name is
// read; lines before the first section and lines with an empty key belong
// to nothing. A UTF-8 byte order mark is skipped. A UTF-16 file is read by
// the same rules through its narrow view (profile/profile_source.h).
//
// Editing replaces only the text of a value (inside its quotes, if it had
// them); every other byte of the file is written back as it was. A new value
// reads back as it was set: a bare one that begins or ends with a blank, or
// is enclosed in a pair of quotes, is written within double quotes.
//
// Nothing here copies the file's keys or values: lines, sections and
// entries are spans of the loaded text.
#ifndef VEXTOR_PROFILE_PROFILE_FILE_H
#define VEXTOR_PROFILE_PROFILE_FILE_H

#include <cstddef>
#include <string>
#include <string_view>

#include "profile/profile_source.h"

namespace vx {

std::string_view ProfileText(std::string_view text, ProfileSpan span);

enum class ProfileLineKind {
  kNothing,  // blank, comment, or neither header nor entry
  kSection,  // `name` is the section's name
  kEntry,    // `name` is the key, `value` the value
};

// One line as the reader sees it; names and values trimmed, the value
// without its surrounding quotes.
struct ProfileLine {
  ProfileLineKind kind = ProfileLineKind::kNothing;
  ProfileSpan name;
  ProfileSpan value;
};

// Reads the line that starts at `*at` (0 for the start of the text) and
// moves `*at` to the start of the next one. Returns false, reading
// nothing, when `*at` is at the end of the text.
bool NextProfileLine(std::string_view text, std::size_t* at, ProfileLine* line);

// Where the entries of the first section named `name` begin (just after
// its header line); std::string_view::npos when there is no such section.
std::size_t FindProfileSection(std::string_view text, std::string_view name);

// Reads the next entry of the section that `*at` lies in, from `*at` on,
// and moves `*at` past it. Returns false at the end of the section: the
// next section header or the end of the text.
bool NextSectionEntry(std::string_view text, std::size_t* at, ProfileLine* entry);

// Builds a profile's new bytes in one pass: the file with new values put
// in place of some entries' values, the entries given in file order. The
// lines are those of `source.text()`; the bytes are the source's own.
class ProfileRewriter {
 public:
  // `source` must outlive the rewriter.
  explicit ProfileRewriter(const ProfileSource& source) : source_(source) {}
  explicit ProfileRewriter(ProfileSource&&) = delete;

  // Writes a new value in place of `entry`'s value: the text at `kept` (a
  // span of the source's text, such as the part of the old value to keep),
  // written as the file holds it, followed by `added`, which
  // ProfileSource::AppendEncoded takes. `entry` lies after every entry
  // replaced before. The new value must be one that can read back as it is:
  // no line break, and no ']' when the entry's key begins with '[' (the
  // line would read as a section header).
  void ReplaceValue(const ProfileLine& entry, ProfileSpan kept,
                    std::string_view added);

  // The new bytes. The rewriter is spent afterwards.
  std::string Finish();

 private:
  // Appends the file's bytes from the last copied one up to where the
  // text's position `end` lies: a byte order mark, lines, line ends.
  void CopyUpTo(std::size_t end);
  // Appends the file's bytes that hold the text at `span`.
  void AppendOriginal(ProfileSpan span);

  const ProfileSource& source_;
  std::string out_;
  std::size_t copied_ = 0;  // the file's bytes before this are in `out_`
};

// Loads the bytes of `file`. A file that does not exist loads as an empty
// text. Returns 0 with the platform's code on any other read failure.
int LoadProfileText(const char* file, std::string* text);

}  // namespace vx

#endif  // VEXTOR_PROFILE_PROFILE_FILE_H
