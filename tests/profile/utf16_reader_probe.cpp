// Asks the system's profile functions what they read in UTF-16 profiles:
// each case of utf16_reader_cases.h, as UTF-16LE and UTF-16BE with CR LF,
// LF and CR line ends, is written to a file and read back with
// GetPrivateProfileStringW (the BOXES section's key list, then each key's
// value), and for comparison GetPrivateProfileStringA (what a program that
// reads through the ANSI code page gets: the system's best-fit
// conversion). It prints every answer, says where the system answers
// otherwise than the table, and exits with 1 when it does anywhere. A few
// further files are only shown: their answers are not the system's rule
// but whatever lies past the file's end.
//
// It is built with the Windows presets and runs with their tests (ctest -R
// utf16_reader_probe). To see its answers, run it under the 64-bit Wine:
//
//   cmake --workflow --preset windows-x64
//   export WINEPREFIX=$PWD/build/windows-x64/wine
//   cmake/wine-run build/windows-x64/tests/profile/utf16_reader_probe.exe
//
// or on Windows itself, where it shows whether Windows reads as Wine does.
// It writes its files in the current directory and deletes them.
#include <windows.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "profile/utf16_reader_cases.h"
#include "support/utf16_file.h"

namespace vx::test {
namespace {

constexpr std::size_t kRoom = 1 << 16;
const wchar_t kMissing[] = L"ERROR:2";

struct Variant {
  const char* what;
  ByteOrder order;
  std::u16string line_end;
};

const Variant kVariants[] = {
    {"UTF-16LE, CR LF", ByteOrder::kLittleEndian, u"\r\n"},
    {"UTF-16LE, LF", ByteOrder::kLittleEndian, u"\n"},
    {"UTF-16LE, CR", ByteOrder::kLittleEndian, u"\r"},
    {"UTF-16BE, CR LF", ByteOrder::kBigEndian, u"\r\n"},
    {"UTF-16BE, LF", ByteOrder::kBigEndian, u"\n"},
    {"UTF-16BE, CR", ByteOrder::kBigEndian, u"\r"},
};

std::u16string Units(std::wstring_view text) { return {text.begin(), text.end()}; }

std::string ShownBytes(std::string_view text) {
  std::string shown;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
      shown += c;
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02x", byte);
      shown += escape;
    }
  }
  return shown;
}

// A file of its own for each question: the system may keep a profile it
// read, and a file rewritten within the same second could look unchanged.
class ProbeFile {
 public:
  ProbeFile(const std::string& bytes, int number) {
    const std::wstring name = L"utf16-probe-" + std::to_wstring(number) + L".ini";
    wchar_t full[MAX_PATH];
    ::GetFullPathNameW(name.c_str(), MAX_PATH, full, nullptr);
    path_ = full;
    char ansi[MAX_PATH];
    ::WideCharToMultiByte(CP_ACP, 0, full, -1, ansi, MAX_PATH, nullptr, nullptr);
    ansi_path_ = ansi;
    const HANDLE file = ::CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr,
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    ok_ = file != INVALID_HANDLE_VALUE &&
          ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()),
                      &written, nullptr) &&
          written == bytes.size();
    if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
  }
  ~ProbeFile() { ::DeleteFileW(path_.c_str()); }

  bool ok() const { return ok_; }
  const std::wstring& path() const { return path_; }
  const std::string& ansi_path() const { return ansi_path_; }

 private:
  std::wstring path_;
  std::string ansi_path_;
  bool ok_ = false;
};

// The BOXES entries as the system reads them: its key list up to the first
// empty name, then each key's value; none when the list is the default
// text (no such section).
std::optional<ReadEntries> SystemEntries(const ProbeFile& file) {
  std::vector<wchar_t> keys(kRoom);
  const DWORD length = ::GetPrivateProfileStringW(
      L"BOXES", nullptr, kMissing, keys.data(), kRoom, file.path().c_str());
  if (std::wstring_view(keys.data(), length) == kMissing) return std::nullopt;
  ReadEntries entries;
  std::vector<wchar_t> value(kRoom);
  for (const wchar_t* key = keys.data(); *key != L'\0'; key += wcslen(key) + 1) {
    const DWORD size = ::GetPrivateProfileStringW(
        L"BOXES", key, kMissing, value.data(), kRoom, file.path().c_str());
    entries.push_back({Units(key), Units({value.data(), size})});
  }
  return entries;
}

// What the ANSI function gives for the key list and for each key it lists.
std::string AnsiAnswers(const ProbeFile& file) {
  std::vector<char> keys(kRoom);
  const DWORD length = ::GetPrivateProfileStringA(
      "BOXES", nullptr, "ERROR:2", keys.data(), kRoom, file.ansi_path().c_str());
  if (std::string_view(keys.data(), length) == "ERROR:2") return "    A: no section\n";
  std::string shown;
  std::vector<char> value(kRoom);
  for (const char* key = keys.data(); *key != '\0'; key += strlen(key) + 1) {
    const DWORD size = ::GetPrivateProfileStringA(
        "BOXES", key, "ERROR:2", value.data(), kRoom, file.ansi_path().c_str());
    shown += "    A: " + ShownBytes(key) + " = " +
             ShownBytes({value.data(), size}) + "\n";
  }
  return shown;
}

std::string Shown(const std::optional<ReadEntries>& entries) {
  if (!entries) return "    no section\n";
  std::string shown;
  for (const ReadEntry& entry : *entries) {
    shown += "    " + ShownUnits(entry.key) + " = " + ShownUnits(entry.value) + "\n";
  }
  return shown.empty() ? "    no entries\n" : shown;
}

bool Same(const std::optional<ReadEntries>& a, const std::optional<ReadEntries>& b) {
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  if (a->size() != b->size()) return false;
  for (std::size_t i = 0; i < a->size(); ++i) {
    if ((*a)[i].key != (*b)[i].key || (*a)[i].value != (*b)[i].value) return false;
  }
  return true;
}

int ProbeCases() {
  int differences = 0;
  int number = 0;
  for (const Utf16ReaderCase& c : Utf16ReaderCases()) {
    for (const Variant& v : kVariants) {
      const ProbeFile file(Utf16File(c.text, v.order, v.line_end, c.mark), ++number);
      if (!file.ok()) {
        std::printf("cannot write %s\n", ShownBytes(file.ansi_path()).c_str());
        return 1;
      }
      const std::optional<ReadEntries> read = SystemEntries(file);
      const bool same = Same(read, c.system);
      if (!same) ++differences;
      std::printf("%s (%s): %s\n%s%s", c.what, v.what,
                  same ? "as the table says" : "OTHERWISE than the table says",
                  Shown(read).c_str(), AnsiAnswers(file).c_str());
      if (!same) std::printf("  the table:\n%s", Shown(c.system).c_str());
    }
  }
  return differences;
}

// Files whose last odd byte the system reads together with whatever
// follows it in memory.
void ShowOddLengths() {
  const struct {
    const char* what;
    std::string bytes;
  } files[] = {
      {"UTF-16LE, an odd last byte",
       Utf16File(u"[BOXES]\r\nB=abc", ByteOrder::kLittleEndian) + "d"},
      {"UTF-16BE, an odd last byte",
       Utf16File(u"[BOXES]\r\nB=abc", ByteOrder::kBigEndian) + "d"},
      {"UTF-16LE, an odd last byte after the last line end",
       Utf16File(u"[BOXES]\r\nB=abc\r\n", ByteOrder::kLittleEndian) + "d"},
  };
  int number = 1000;
  for (const auto& f : files) {
    const ProbeFile file(f.bytes, ++number);
    std::printf("%s (shown only):\n%s%s", f.what, Shown(SystemEntries(file)).c_str(),
                AnsiAnswers(file).c_str());
  }
}

}  // namespace
}  // namespace vx::test

int main() {
  const int differences = vx::test::ProbeCases();
  vx::test::ShowOddLengths();
  std::printf("%d answers otherwise than the table says\n", differences);
  return differences == 0 ? 0 : 1;
}
