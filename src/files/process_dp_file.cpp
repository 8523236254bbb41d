// The per-file update transaction. The DP file is written once, by an
// atomic replacement from a rescaled work copy, and only after a backup of
// it is safely on disk; every failure undoes what the transaction made.
// From before the backup to the end, the run holds the DP file against
// other runs, so that no run's update is lost to another's.
#include "files/process_dp_file.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "diag/diagnostics.h"
#include "diag/run_flags.h"
#include "diag/stop_request.h"
#include "files/file_names.h"
#include "files/undo_journal.h"
#include "platform/platform.h"
#include "platform/text_rules.h"
#include "profile/scale_damage_boxes.h"

namespace vx {
namespace {

using plat::DWORD;

constexpr char WORK_FILE_PREFIX[] = "QTV";

// A file another process holds is tried again every so often. Anyone who
// may read a profile may hold it, for as long as they like: the user hears
// of the wait after about a second, and the file fails after about thirty,
// so that the rest of the run is not kept waiting.
constexpr DWORD GUARD_RETRY_PAUSE_MS = 50;
constexpr int GUARD_PASSES_BEFORE_TELLING = 1000 / GUARD_RETRY_PAUSE_MS;
constexpr int GUARD_PASSES_BEFORE_GIVING_UP = 30000 / GUARD_RETRY_PAUSE_MS;

// The names one call works with. All start zero-filled.
struct FileNames {
  char Tname[plat::MAX_NAME];  // the name as stored, no directory part
  char Cname[plat::MAX_NAME];  // the companion, beside the argument
  char Bname[plat::MAX_NAME];  // the backup, beside the DP file
  char Xname[plat::MAX_NAME];  // the work copy, beside the DP file
  // The DP file as reached from the current directory: the argument's drive
  // and directory followed by Tname, so that the file named is the file
  // processed, wherever it lies.
  char path[plat::MAX_NAME];
  // Where the work copy is made: the DP file's directory, "." when the
  // argument has none.
  char work_directory[plat::MAX_NAME];
};

// Reads the failing step's code at once, before anything can disturb it,
// and shows it under -x. The undo that follows keeps the code.
int ReportFailure(const char* format) {
  const DWORD code = plat::GetLastError();
  DbgMessage(format, code);
  plat::SetLastError(code);
  return 0;
}

int FailWith(DWORD code) {
  plat::SetLastError(code);
  return 0;
}

// A read-only file (a backup copies the attribute from its source) cannot
// be deleted on Windows: it is made writable first, but only when that is
// what stands in the way, so that no attribute is set on a name that may
// lead elsewhere by now.
int DiscardFile(const UndoStep& step) {
  if (plat::DeleteFileA(step.name) != 0) return 1;
  const DWORD code = plat::GetLastError();
  const DWORD attributes = plat::GetFileAttributesA(step.name);
  if (code != plat::ERROR_ACCESS_DENIED ||
      attributes == plat::INVALID_FILE_ATTRIBUTES ||
      (attributes & plat::FILE_ATTRIBUTE_READONLY) == 0 ||
      plat::SetFileAttributesA(step.name, plat::FILE_ATTRIBUTE_NORMAL) == 0) {
    return FailWith(code);
  }
  return plat::DeleteFileA(step.name);
}

int RestoreAttributes(const UndoStep& step) {
  return plat::SetFileAttributesA(step.name, step.value);
}

int ReleaseGuard(const UndoStep& step) {
  return plat::ReleaseFileGuard(step.guard);
}

// What the transaction makes, and how each is undone. The backup outlives
// a successful update; the guard, the work file and the cleared attributes
// never do.
constexpr UndoKind kGuardTaken{ReleaseGuard, true, nullptr, nullptr};
constexpr UndoKind kBackupMade{DiscardFile, false, nullptr, nullptr};
constexpr UndoKind kAttributesCleared{
    RestoreAttributes, true, "Cannot restore the attributes of",
    "Dbg: ERROR:%x  Cannot restore file attributes.\n"};
constexpr UndoKind kWorkFileMade{DiscardFile, true, "Cannot delete work file",
                                 "Dbg: ERROR:%x  Cannot delete work file.\n"};

bool ViewOnly() { return (RunFlags & FLAG_VIEWONLY) != 0; }

int LocateBesideArgument(const char* Uname, FileNames* names) {
  NameParts parts;
  if (SplitWholeName(Uname, &parts) == 0) return 0;
  if (BuildName(names->path, sizeof names->path, parts.drive, parts.directory,
                names->Tname, "") == 0) {
    return 0;
  }
  if (parts.directory[0] == '\0') {
    std::strcpy(names->work_directory, ".");
    return 1;
  }
  return BuildName(names->work_directory, sizeof names->work_directory,
                   parts.drive, parts.directory, "", "");
}

// Only a regular file is a profile. Anything else fails at once, before
// anything is made: a directory as Windows refuses to open one as a file,
// and a device, FIFO or socket, which could block the program or never hold
// still for a backup, as a request that is not supported.
int CheckIsFile(const char* name, DWORD attributes) {
  if ((attributes & plat::FILE_ATTRIBUTE_DIRECTORY) != 0) {
    DbgMessage("Dbg: ERROR:%x  Not a file: %s is a directory.\n",
               plat::ERROR_ACCESS_DENIED, name);
    return FailWith(plat::ERROR_ACCESS_DENIED);
  }
  if ((attributes & plat::FILE_ATTRIBUTE_DEVICE) != 0 ||
      plat::IsReservedDeviceName(name) != 0) {
    DbgMessage("Dbg: ERROR:%x  Not a file: %s is a device, pipe or socket.\n",
               plat::ERROR_NOT_SUPPORTED, name);
    return FailWith(plat::ERROR_NOT_SUPPORTED);
  }
  return 1;
}

int AcquireNames(const char* Uname, bool listed, FileNames* names) {
  DWORD length = plat::MAX_NAME;
  if (GetTrueName(Uname, names->Tname, &length, listed) == 0) {
    return ReportFailure("Dbg: ERROR:%x  Cannot acquire file.\n");
  }
  DbgMessage("Dbg: Uname= %s, Tname= %s\n", Uname, names->Tname);

  if (LocateBesideArgument(Uname, names) == 0) {
    return ReportFailure("Dbg: ERROR:%x  Cannot acquire file.\n");
  }
  // The companion is named after the file found: a companion made from a
  // pattern would be a pattern too, and one made from a short name would
  // miss the companion, which is named after the long one.
  const char* const companion_of =
      FoundUnderAnotherName(Uname, names->Tname) ? names->path : Uname;
  length = plat::MAX_NAME;
  if (MakeCdpName(companion_of, names->Cname, &length) == 0) {
    return ReportFailure("Dbg: ERROR:%x  Cannot acquire file.\n");
  }
  DbgMessage("Dbg: Cname= %s\n", names->Cname);
  return 1;
}

int MakeBackup(FileNames* names, UndoJournal* journal) {
  DWORD length = plat::MAX_NAME;
  if (MakeBackupName(names->path, names->Bname, &length) == 0) {
    return ReportFailure("Dbg: ERROR:%x  Cannot create backup filename.\n");
  }
  DbgMessage("Dbg: Bname= %s\n", names->Bname);

  if (plat::CopyFileA(names->path, names->Bname, 1) == 0 ||
      journal->Register(kBackupMade, names->Bname) == 0) {
    return ReportFailure("Dbg: ERROR:%x  Cannot create backup file.\n");
  }
  // The backup must survive a crash of the machine, under its name, before
  // the DP file may be replaced; one that cannot be made durable is no
  // backup.
  if (plat::FlushFileToDisk(names->Bname) == 0 ||
      plat::FlushDirectoryEntry(names->Bname) == 0) {
    return ReportFailure("Dbg: ERROR:%x  Cannot create backup file.\n");
  }
  DbgMessage("Dbg: Backup file created: %s\n", names->Bname);
  return 1;
}

// Waits for the file that another process holds, trying again every so
// often, until it is this run's: saying so under -x at once and to the user
// after about a second, failing with ERROR_SHARING_VIOLATION after about
// thirty, or with ERROR_OPERATION_ABORTED when the run is asked to stop.
int WaitForGuard(const char* path, DWORD flags, plat::FileGuard* guard) {
  DbgMessage("Dbg: %s is in use by another run; waiting.\n", path);
  for (int pass = 1;; ++pass) {
    if (ContinueRun(OutputCheck::kSeenSoFar) == 0) return 0;
    if (pass == GUARD_PASSES_BEFORE_TELLING) {
      TellUser("%s is in use by another program; waiting (Ctrl-C to stop)\n",
               path);
    }
    if (pass > GUARD_PASSES_BEFORE_GIVING_UP) {
      return FailWith(plat::ERROR_SHARING_VIOLATION);
    }
    plat::Sleep(GUARD_RETRY_PAUSE_MS);
    if (plat::TakeFileGuard(path, flags, guard) != 0) return 1;
    if (plat::GetLastError() != plat::ERROR_LOCK_VIOLATION) return 0;
  }
}

// Holds the DP file against other runs of the program from before the
// backup until the clean-up is done: registered first, the guard is given
// free last, on every way out. An update takes only a file this process
// may replace.
int GuardDpFile(const char* path, UndoJournal* journal) {
  const DWORD flags = ViewOnly() ? 0 : plat::GUARD_FOR_UPDATE;
  plat::FileGuard guard = plat::GUARD_NONE;
  int taken = plat::TakeFileGuard(path, flags, &guard);
  if (taken == 0 && plat::GetLastError() == plat::ERROR_LOCK_VIOLATION) {
    taken = WaitForGuard(path, flags, &guard);
  }
  if (taken == 0 || journal->Register(kGuardTaken, path, 0, guard) == 0) {
    return ReportFailure(
        ViewOnly() ? "Dbg: ERROR:%x  Cannot acquire file.\n"
                   : "Dbg: ERROR:%x  Cannot acquire file for update.\n");
  }
  return 1;
}

int ReadAttributes(const char* path, DWORD* attributes) {
  *attributes = plat::GetFileAttributesA(path);
  if (*attributes != plat::INVALID_FILE_ATTRIBUTES) return 1;
  return ReportFailure("Dbg: ERROR:%x  Cannot acquire file attributes.\n");
}

// Writable from here until the clean-up: the work copy is made from the
// file in that state, and a read-only file can be replaced.
int ClearAttributes(const FileNames& names, DWORD saved_attributes,
                    UndoJournal* journal) {
  if (plat::SetFileAttributesA(names.path, plat::FILE_ATTRIBUTE_NORMAL) == 0 ||
      journal->Register(kAttributesCleared, names.path, saved_attributes) == 0) {
    return ReportFailure("Dbg: ERROR:%x  Cannot set file attributes.\n");
  }
  return 1;
}

int MakeWorkCopy(FileNames* names, UndoJournal* journal) {
  if (plat::GetTempFileNameA(names->work_directory, WORK_FILE_PREFIX, 0,
                             names->Xname) == 0 ||
      journal->Register(kWorkFileMade, names->Xname) == 0) {
    return ReportFailure("Dbg: ERROR:%x  Cannot create temporary filename.\n");
  }
  DbgMessage("Dbg: Xname= %s\n", names->Xname);

  if (plat::CopyFileA(names->path, names->Xname, 0) == 0) {
    return ReportFailure("Dbg: ERROR:%x  Cannot create temporary file.\n");
  }
  DbgMessage("Dbg: Temporary file created: %s\n", names->Xname);
  return 1;
}

// The companion is stale once the DP file is replaced. One that is not
// there is no error; one that stays is a leftover, since the update itself
// succeeded.
void DeleteCompanion(const char* Cname, Leftovers* leftovers) {
  if (plat::DeleteFileA(Cname) != 0) return;
  const DWORD code = plat::GetLastError();
  if (code == plat::ERROR_FILE_NOT_FOUND || code == plat::ERROR_PATH_NOT_FOUND) {
    return;
  }
  DbgMessage("Dbg: ERROR:%x  Cannot delete companion.\n", code);
  AddLeftover(leftovers, code, "Cannot delete companion", Cname);
}

// Whether the file `path` leads to was handled already in this run, under
// any name: then `*skip` is set and the file is left out, said under -x.
// Otherwise the file counts as handled from now on.
int CheckNotHandled(const char* Uname, const char* path, HandledFiles* handled,
                    bool* skip) {
  *skip = false;
  if (handled == nullptr) return 1;
  plat::FileIdentity file{};
  if (plat::GetFileIdentity(path, &file) == 0) {
    return ReportFailure("Dbg: ERROR:%x  Cannot acquire file identity.\n");
  }
  if (handled->Contains(file)) {
    DbgMessage("Dbg: %s was processed already in this run; skipped.\n", Uname);
    *skip = true;
    return 1;
  }
  handled->Add(file);
  return 1;
}

// The replaced profile's name leads to a new file, which counts as handled
// too. Should its identity not be had, or not be kept for want of memory,
// the file is no less done.
void CountReplacementHandled(const char* path, HandledFiles* handled) {
  plat::FileIdentity file{};
  if (handled == nullptr || plat::GetFileIdentity(path, &file) == 0) return;
  try {
    handled->Add(file);
  } catch (const std::bad_alloc&) {
  }
}

// Puts the rescaled work copy in the DP file's place. The DP file is
// touched only here, once the whole work copy is rescaled; a failed
// replacement leaves it exactly as it was, so its backup is not needed.
int ReplaceDpFile(const FileNames& names, UndoJournal* journal,
                  Leftovers* leftovers, HandledFiles* handled) {
  if (plat::ReplaceFileContents(names.Xname, names.path) == 0) {
    return ReportFailure("Dbg: ERROR:%x  Cannot update DP file.\n");
  }
  journal->Commit();
  DbgMessage("Dbg: DP file updated.\n");
  CountReplacementHandled(names.path, handled);
  // An argument named like a companion (FOO.CDP) has itself for companion:
  // the file just updated is not deleted.
  if (!SameIgnoringCase(names.Cname, names.path)) {
    DeleteCompanion(names.Cname, leftovers);
  }
  return 1;
}

// Lists the DP file where it is: a view changes nothing and makes nothing,
// so it needs no right but to read the file, whatever the directory or the
// medium allows.
int ListDpFile(const char* path, std::int32_t Scale) {
  std::printf("%s:\n", path);
  if (ContinueRun(OutputCheck::kFlushFirst) == 0) return 0;
  if (ScaleDamageBoxes(path, Scale) == 0) {
    return ReportFailure("Dbg: ERROR:%x  Cannot update damage boxes.\n");
  }
  return 1;
}

// The steps of one file. Whatever a step makes is registered in the
// journal, which undoes it on every way out unless the file succeeded.
// Between the steps the run may be stopped (an interruption, a closed
// output): the step then fails, and the journal undoes the file, up to the
// replacement; from there on the file is finished.
int UpdateDpFile(const char* Uname, std::int32_t Scale, Leftovers* leftovers,
                 bool listed, HandledFiles* handled) {
  // A device name needs no directory entry: it is refused whatever the
  // search would make of it.
  if (CheckIsFile(Uname, 0) == 0) return 0;
  FileNames names{};
  if (AcquireNames(Uname, listed, &names) == 0) return 0;

  DWORD attributes = 0;
  if (ReadAttributes(names.path, &attributes) == 0) return 0;
  if (CheckIsFile(names.path, attributes) == 0) return 0;
  bool skip = false;
  if (CheckNotHandled(Uname, names.path, handled, &skip) == 0) return 0;
  if (skip) return 1;

  UndoJournal journal(leftovers);
  if (GuardDpFile(names.path, &journal) == 0) return 0;
  if (ViewOnly()) return ListDpFile(names.path, Scale);

  // Read again under the guard: another run may have had them cleared
  // until it gave the file free.
  DWORD saved_attributes = 0;
  if (ReadAttributes(names.path, &saved_attributes) == 0) return 0;

  if (ContinueRun(OutputCheck::kFlushFirst) == 0) return 0;
  if (MakeBackup(&names, &journal) == 0) return 0;
  if (ContinueRun(OutputCheck::kFlushFirst) == 0) return 0;
  if (ClearAttributes(names, saved_attributes, &journal) == 0) return 0;

  std::printf("%s:\n", names.path);

  if (ContinueRun(OutputCheck::kFlushFirst) == 0) return 0;
  if (MakeWorkCopy(&names, &journal) == 0) return 0;
  if (ContinueRun(OutputCheck::kFlushFirst) == 0) return 0;
  if (ScaleDamageBoxes(names.Xname, Scale) == 0) {
    return ReportFailure("Dbg: ERROR:%x  Cannot update damage boxes.\n");
  }
  // The listing is out before the DP file changes.
  if (ContinueRun(OutputCheck::kFlushFirst) == 0) return 0;
  return ReplaceDpFile(names, &journal, leftovers, handled);
}

}  // namespace

int ProcessDpFile(const char* Uname, std::int32_t Scale, Leftovers* leftovers,
                  bool listed, HandledFiles* handled) noexcept {
  if (leftovers != nullptr) leftovers->count = 0;
  try {
    return UpdateDpFile(Uname, Scale, leftovers, listed, handled);
  } catch (...) {
    // The journal has undone the file on the way out.
    const DWORD code = CodeOfCurrentException();
    DbgMessage("Dbg: ERROR:%x  Cannot process the file.\n", code);
    return FailWith(code);
  }
}

}  // namespace vx
