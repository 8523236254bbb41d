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
// entries are spans of the loaded text. The by-name reader and writer at
// the end read a file as its bytes, whatever they begin with.
#ifndef VEXTOR_PROFILE_PROFILE_FILE_H
#define VEXTOR_PROFILE_PROFILE_FILE_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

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
  // replaced before. The new value must be one that SetProfileValue accepts
  // for the entry's key.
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

// A whole profile in memory, for reading and editing entries by name.
// Lookups walk the section's entries.
struct ProfileEntry {
  ProfileLine line;
  bool changed = false;
  std::string new_value;  // when changed
};

struct ProfileSection {
  ProfileSpan name;
  std::vector<ProfileEntry> entries;  // in file order
};

struct Profile {
  std::string text;  // the file's bytes as loaded
  std::vector<ProfileSection> sections;  // in file order, each name once
};

// Builds the profile from a file's bytes.
Profile ParseProfile(std::string text);

// Loads and parses `file`, as LoadProfileText loads it.
int LoadProfile(const char* file, Profile* profile);

// The key names of `section` in file order, duplicates included; a list of
// the one name `missing` when there is no such section.
std::vector<std::string> GetProfileKeys(const Profile& profile,
                                        std::string_view section,
                                        std::string_view missing);

// The value of the `occurrence`-th (from 0) entry named `key` in `section`;
// `missing` when there is none.
std::string GetProfileValue(const Profile& profile, std::string_view section,
                            std::string_view key, std::size_t occurrence,
                            std::string_view missing);

// Replaces the value of the `occurrence`-th entry named `key` in `section`.
// Returns 0 with code 2 when there is no such entry, and 0 with code 87,
// changing nothing, when `value` could not be read back as it is: when it
// holds a line break, or a ']' while the key begins with '[' (the line would
// read as a section header).
int SetProfileValue(Profile* profile, std::string_view section,
                    std::string_view key, std::size_t occurrence,
                    std::string_view value);

// The file's bytes with every changed value put in.
std::string RenderProfile(const Profile& profile);

// Writes RenderProfile() to `file`. Returns 0 with the platform's code on
// failure.
int SaveProfile(const char* file, const Profile& profile);

}  // namespace vx

#endif  // VEXTOR_PROFILE_PROFILE_FILE_H
