#include "files/file_names.h"

#include <cstdio>
#include <cstring>

#include "diag/diagnostics.h"
#include "diag/stop_request.h"
#include "files/local_time.h"
#include "platform/text_rules.h"

namespace vx {
namespace {

// Pause between two passes over a backup name that is taken: the name can
// only change once the clock reaches the next second, so there is no point
// in asking the directory again at once.
constexpr plat::DWORD BACKUP_RETRY_PAUSE_MS = 50;
// About ten seconds of passes. A name still taken after that is taken for
// good: a name the system reserves exists in every directory and at every
// second, and a run must end.
constexpr int BACKUP_RETRY_PASSES = 10000 / BACKUP_RETRY_PAUSE_MS;

constexpr char COMPANION_EXTENSION[] = ".CDP";

// What every name operation checks before it touches anything. The buffer
// is cleared only after the checks, so a refused call writes nothing. A
// pointer that is not null but unusable cannot be detected portably.
int EnterNameOperation(const char* name, const char* buffer,
                       const plat::DWORD* length) {
  if (name == nullptr || buffer == nullptr || length == nullptr ||
      *length == 0) {
    plat::SetLastError(plat::ERROR_INVALID_PARAMETER);
    return 0;
  }
  return 1;
}

// Copies at most PART_SIZE - 1 bytes of [begin, end) and terminates the
// copy. Returns 1 when the whole range fitted.
int CopyPart(const char* begin, const char* end, char (&part)[PART_SIZE]) {
  std::size_t length = static_cast<std::size_t>(end - begin);
  const int whole = length < PART_SIZE ? 1 : 0;
  if (length >= PART_SIZE) length = PART_SIZE - 1;
  std::memcpy(part, begin, length);
  part[length] = '\0';
  return whole;
}

// Finds the dot and stamp that make `parts` a backup's name: in the base
// name, the last dot and what follows it; else the whole extension. Returns
// the dot, or null when `parts` has not the form of a backup's name.
char* FindStamp(NameParts* parts) {
  char* dot = std::strrchr(parts->base, '.');
  if (dot != nullptr && IsLocalStamp(dot + 1)) return dot;
  if (parts->extension[0] == '.' && IsLocalStamp(parts->extension + 1)) {
    return parts->extension;
  }
  return nullptr;
}

// The last component of `name`: what follows its drive and its last
// separator. Empty when a part does not fit a name buffer.
std::string_view LastComponent(const char* name, NameParts* parts) {
  if (SplitName(name, parts->drive, parts->directory, parts->base,
                parts->extension) == 0) {
    return {};
  }
  const std::size_t prefix = std::strlen(parts->drive) +
                             std::strlen(parts->directory);
  return std::string_view(name + prefix);
}

// Whether `found` is the last component of `Uname` exactly as typed.
bool IsLastComponent(const char* Uname, const char* found) {
  NameParts parts;
  const std::string_view last = LastComponent(Uname, &parts);
  return !last.empty() && last == found;
}

// Starts the search for `Uname` and moves past the backups that a pattern
// matches: a pattern stands for the profiles, not for their backups. A
// listed name is no pattern and no name to look up letter case aside: the
// search reports the entry of exactly that spelling, and any other entry
// means it is gone.
plat::FindHandle FindFirstMatch(const char* Uname, bool listed,
                                plat::FindData* entry) {
  const plat::FindHandle search = plat::FindFirstFileA(Uname, entry);
  if (search == plat::FIND_INVALID) return search;
  if (listed) {
    if (IsLastComponent(Uname, entry->cFileName)) return search;
    plat::FindClose(search);
    plat::SetLastError(plat::ERROR_FILE_NOT_FOUND);
    return plat::FIND_INVALID;
  }
  if (!HasWildcard(Uname)) return search;
  while (IsBackupName(entry->cFileName) &&
         !IsLastComponent(Uname, entry->cFileName)) {
    if (plat::FindNextFileA(search, entry) == 0) {
      plat::FindClose(search);
      return plat::FIND_INVALID;
    }
  }
  return search;
}

}  // namespace

int SplitName(const char* name, char (&drive)[DRIVE_SIZE],
              char (&directory)[PART_SIZE], char (&base)[PART_SIZE],
              char (&extension)[PART_SIZE]) {
  const char* rest = name;
  drive[0] = '\0';
  if (name[0] != '\0' && name[1] == ':') {
    drive[0] = name[0];
    drive[1] = ':';
    drive[2] = '\0';
    rest = name + 2;
  }

  const char* after_separator = rest;  // start of the base name
  const char* last_dot = nullptr;
  const char* p = rest;
  for (; *p != '\0'; p = NextCharacter(p, plat::IsDBCSLeadByte)) {
    if (IsDirectorySeparator(*p)) {
      after_separator = p + 1;
      last_dot = nullptr;  // a dot in the directory starts no extension
    } else if (*p == '.') {
      last_dot = p;
    }
  }
  const char* end = p;
  const char* extension_begin = last_dot != nullptr ? last_dot : end;

  int whole = CopyPart(rest, after_separator, directory);
  whole &= CopyPart(after_separator, extension_begin, base);
  whole &= CopyPart(extension_begin, end, extension);
  return whole;
}

int BuildName(char* out, plat::DWORD size, const char* drive,
              const char* directory, const char* base, const char* extension) {
  const std::size_t directory_length = std::strlen(directory);
  const std::size_t base_length = std::strlen(base);
  const std::size_t extension_length = std::strlen(extension);
  const bool has_drive = drive[0] != '\0';
  const bool add_separator = directory_length != 0 &&
                             !IsDirectorySeparator(directory[directory_length - 1]);
  const bool add_dot = extension_length != 0 && extension[0] != '.';

  const std::size_t needed = (has_drive ? 2 : 0) + directory_length +
                             (add_separator ? 1 : 0) + base_length +
                             (add_dot ? 1 : 0) + extension_length;
  if (needed >= size) {  // one byte stays for the terminator
    plat::SetLastError(plat::ERROR_FILENAME_EXCED_RANGE);
    return 0;
  }
  char* p = out;
  if (has_drive) {
    *p++ = drive[0];
    *p++ = ':';
  }
  std::memcpy(p, directory, directory_length);
  p += directory_length;
  if (add_separator) *p++ = '\\';
  std::memcpy(p, base, base_length);
  p += base_length;
  if (add_dot) *p++ = '.';
  std::memcpy(p, extension, extension_length);
  p += extension_length;
  *p = '\0';
  return 1;
}

int GetTrueName(const char* Uname, char* Tname, plat::DWORD* length,
                bool listed) {
  if (EnterNameOperation(Uname, Tname, length) == 0) return 0;
  std::memset(Tname, 0, *length);

  plat::FindData entry{};
  const plat::FindHandle search = FindFirstMatch(Uname, listed, &entry);
  if (search == plat::FIND_INVALID) {
    // Running out of memory is no answer about the name: it fails as such.
    if (plat::GetLastError() == plat::ERROR_NOT_ENOUGH_MEMORY) return 0;
    // Otherwise the search's own code is not passed on: a name that cannot
    // be found is reported as missing, or as too long for the buffer.
    const std::size_t wanted = std::strlen(Uname);
    if (wanted > *length) {
      *length = static_cast<plat::DWORD>(wanted);
      plat::SetLastError(plat::ERROR_INSUFFICIENT_BUFFER);
    } else {
      plat::SetLastError(plat::ERROR_FILE_NOT_FOUND);
    }
    return 0;
  }
  // A name the code page cannot hold has '?' in place of what it lost, and
  // would name another file or none.
  if (entry.unrepresentable) {
    plat::FindClose(search);
    plat::SetLastError(plat::ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }

  const void* end_of_name =
      std::memchr(entry.cFileName, '\0', sizeof entry.cFileName);
  const std::size_t found =
      end_of_name != nullptr
          ? static_cast<std::size_t>(static_cast<const char*>(end_of_name) -
                                     entry.cFileName)
          : sizeof entry.cFileName;
  // The name needs one byte more than its length for the terminator.
  if (found >= *length) {
    plat::FindClose(search);
    *length = static_cast<plat::DWORD>(found);
    plat::SetLastError(plat::ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(Tname, entry.cFileName, found);
  plat::FindClose(search);
  return 1;
}

int SplitWholeName(const char* name, NameParts* parts) {
  if (SplitName(name, parts->drive, parts->directory, parts->base,
                parts->extension) == 0) {
    plat::SetLastError(plat::ERROR_FILENAME_EXCED_RANGE);
    return 0;
  }
  return 1;
}

bool FoundUnderAnotherName(const char* Uname, const char* Tname) {
  NameParts parts;
  return !SameIgnoringCase(LastComponent(Uname, &parts), Tname);
}

int MakeCdpName(const char* Uname, char* Cname, plat::DWORD* length) {
  if (EnterNameOperation(Uname, Cname, length) == 0) return 0;
  std::memset(Cname, 0, *length);

  NameParts parts;
  if (SplitWholeName(Uname, &parts) == 0) return 0;
  return BuildName(Cname, *length, parts.drive, parts.directory, parts.base,
                   COMPANION_EXTENSION);
}

int MakeBackupName(const char* Tname, char* Bname, plat::DWORD* length) {
  if (EnterNameOperation(Tname, Bname, length) == 0) return 0;

  for (int pass = 1;; ++pass) {
    std::memset(Bname, 0, *length);

    plat::SYSTEMTIME now{};
    plat::GetSystemTime(&now);
    char stamp[plat::MAX_NAME];
    if (GetLocalStamp(&now, stamp, sizeof stamp) == 0) return 0;

    NameParts parts;
    if (SplitWholeName(Tname, &parts) == 0) return 0;
    char stamped_base[plat::MAX_NAME];
    const int stamped_length = std::snprintf(stamped_base, sizeof stamped_base,
                                             "%s.%s", parts.base, stamp);
    if (stamped_length < 0 ||
        static_cast<std::size_t>(stamped_length) >= sizeof stamped_base) {
      plat::SetLastError(plat::ERROR_FILENAME_EXCED_RANGE);
      return 0;
    }
    if (BuildName(Bname, *length, parts.drive, parts.directory, stamped_base,
                  parts.extension) == 0) {
      return 0;
    }

    plat::FindData entry{};
    const plat::FindHandle search = plat::FindFirstFileA(Bname, &entry);
    if (search == plat::FIND_INVALID) return 1;
    plat::FindClose(search);
    DbgMessage("Dbg: ERROR:%x  The file %s already exists. Redriving.\n",
               plat::ERROR_FILE_EXISTS, Bname);
    if (pass == BACKUP_RETRY_PASSES) {
      std::memset(Bname, 0, *length);
      plat::SetLastError(plat::ERROR_FILE_EXISTS);
      return 0;
    }
    // The passes can take seconds; a request to stop ends them.
    if (ContinueRun(OutputCheck::kSeenSoFar) == 0) {
      std::memset(Bname, 0, *length);
      return 0;
    }
    plat::Sleep(BACKUP_RETRY_PAUSE_MS);
  }
}

bool IsBackupName(const char* name) {
  NameParts parts;
  SplitName(name, parts.drive, parts.directory, parts.base, parts.extension);
  return FindStamp(&parts) != nullptr;
}

int MakeProfileName(const char* Bname, char* Pname, plat::DWORD size) {
  NameParts parts;
  if (SplitWholeName(Bname, &parts) == 0) return 0;
  char* const stamp = FindStamp(&parts);
  if (stamp == nullptr) {
    plat::SetLastError(plat::ERROR_INVALID_PARAMETER);
    return 0;
  }
  *stamp = '\0';
  return BuildName(Pname, size, parts.drive, parts.directory, parts.base,
                   parts.extension);
}

}  // namespace vx
