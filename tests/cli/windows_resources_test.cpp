// The built vextor.exe, read back through the system's own resource
// functions: its application manifest as the system parses it (the run
// level and the supported Windows versions), and its version information
// as Properties > Details finds it.
#include "platform/windows/windows_headers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The program under test and the values the build put in its resources.
#if !defined(VEXTOR_PROGRAM_FILE) || !defined(VEXTOR_TITLE) || \
    !defined(VEXTOR_VERSION) || !defined(VEXTOR_COPYRIGHT)
#error "the build must define the program's file and its resource values"
#endif

std::wstring Wide(const char* text) {
  const int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  std::wstring wide(length > 0 ? length - 1 : 0, L'\0');
  if (length > 1) MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), length);
  return wide;
}

const std::wstring& ProgramFile() {
  static const std::wstring file = Wide(VEXTOR_PROGRAM_FILE);
  return file;
}

// An activation context made from the program's embedded manifest, as the
// system makes one when it starts the program.
class ProgramManifest : public testing::Test {
 protected:
  void SetUp() override {
    ACTCTXW request{};
    request.cbSize = sizeof request;
    request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    request.lpSource = ProgramFile().c_str();
    request.lpResourceName = MAKEINTRESOURCEW(1);  // the process manifest
    context_ = CreateActCtxW(&request);
    ASSERT_NE(context_, INVALID_HANDLE_VALUE)
        << "no usable manifest in " VEXTOR_PROGRAM_FILE ", error " << GetLastError();
  }
  void TearDown() override {
    if (context_ != INVALID_HANDLE_VALUE) ReleaseActCtx(context_);
  }

  // What QueryActCtxW reports of `info_class` for the context, or an empty
  // buffer when it reports nothing.
  std::vector<std::uint8_t> Query(ULONG info_class) const {
    SIZE_T size = 0;
    QueryActCtxW(0, context_, nullptr, info_class, nullptr, 0, &size);
    std::vector<std::uint8_t> buffer(size);
    if (size == 0 ||
        !QueryActCtxW(0, context_, nullptr, info_class, buffer.data(), size, &size)) {
      buffer.clear();
    }
    return buffer;
  }

  HANDLE context_ = INVALID_HANDLE_VALUE;
};

// Declared as run with the starter's own rights: without the declaration,
// Windows would redirect the 32-bit program's writes in protected folders.
TEST_F(ProgramManifest, RunsAsInvoker) {
  const std::vector<std::uint8_t> level = Query(RunlevelInformationInActivationContext);
  ASSERT_GE(level.size(), sizeof(ACTIVATION_CONTEXT_RUN_LEVEL_INFORMATION));
  const auto* info = reinterpret_cast<const ACTIVATION_CONTEXT_RUN_LEVEL_INFORMATION*>(level.data());
  EXPECT_EQ(info->RunLevel, ACTCTX_RUN_LEVEL_AS_INVOKER);
  EXPECT_EQ(info->UiAccess, 0u);
}

// The elements of the list QueryActCtxW gives for
// CompatibilityInformationInActivationContext: a count, then that many
// elements. Their size depends on the system: newer Windows (and Wine) add
// a 64-bit MaxVersionTested to each, which also aligns the list to 8 bytes;
// MinGW-w64's headers have the older, 20-byte form.
std::vector<GUID> SupportedSystems(const std::vector<std::uint8_t>& list) {
  std::vector<GUID> systems;
  if (list.size() < sizeof(DWORD)) return systems;
  const DWORD count = *reinterpret_cast<const DWORD*>(list.data());
  for (const std::size_t offset : {sizeof(DWORD), sizeof(ULONGLONG)}) {
    for (const std::size_t element : {sizeof(COMPATIBILITY_CONTEXT_ELEMENT), std::size_t{32}}) {
      if (offset + count * element != list.size()) continue;
      for (DWORD i = 0; i < count; ++i) {
        COMPATIBILITY_CONTEXT_ELEMENT entry;
        std::memcpy(&entry, list.data() + offset + i * element, sizeof entry);
        if (entry.Type == ACTCTX_COMPATIBILITY_ELEMENT_TYPE_OS) systems.push_back(entry.Id);
      }
      return systems;
    }
  }
  ADD_FAILURE() << "a compatibility list of " << list.size() << " bytes for " << count
                << " elements";
  return systems;
}

TEST_F(ProgramManifest, SupportsWindows7To11) {
  const std::vector<GUID> listed =
      SupportedSystems(Query(CompatibilityInformationInActivationContext));
  // Windows 7, 8, 8.1, and 10 and 11, which share one entry.
  const GUID expected[] = {
      {0x35138b9a, 0x5d96, 0x4fbd, {0x8e, 0x2d, 0xa2, 0x44, 0x02, 0x25, 0xf9, 0x3a}},
      {0x4a2f28e3, 0x53b9, 0x4441, {0xba, 0x9c, 0xd6, 0x9d, 0x4a, 0x4a, 0x6e, 0x38}},
      {0x1f676c76, 0x80e1, 0x4239, {0x95, 0xbb, 0x83, 0xd0, 0xf6, 0xd0, 0xda, 0x78}},
      {0x8e0f7a12, 0xbfb3, 0x4fe8, {0xb9, 0xa5, 0x48, 0xfd, 0x50, 0xa1, 0x5a, 0x9a}},
  };
  ASSERT_EQ(listed.size(), std::size(expected));
  for (std::size_t i = 0; i < listed.size(); ++i) {
    EXPECT_TRUE(IsEqualGUID(listed[i], expected[i])) << "entry " << i;
  }
}

// The version information, read as Properties > Details reads it: the
// fixed part, then the strings of the language its translation table names.
class ProgramVersion : public testing::Test {
 protected:
  void SetUp() override {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(ProgramFile().c_str(), &ignored);
    ASSERT_NE(size, 0u) << "no version information in " VEXTOR_PROGRAM_FILE;
    data_.resize(size);
    ASSERT_TRUE(GetFileVersionInfoW(ProgramFile().c_str(), 0, size, data_.data()));
  }

  std::wstring String(const std::wstring& name) {
    struct Translation {
      WORD language;
      WORD code_page;
    };
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(data_.data(), L"\\VarFileInfo\\Translation", &value, &length) ||
        length < sizeof(Translation)) {
      ADD_FAILURE() << "no translation table";
      return L"";
    }
    const auto* first = static_cast<const Translation*>(value);
    wchar_t block[64];
    swprintf(block, std::size(block), L"\\StringFileInfo\\%04x%04x\\", first->language,
             first->code_page);
    if (!VerQueryValueW(data_.data(), (block + name).c_str(), &value, &length) ||
        length == 0) {
      return L"";
    }
    return std::wstring(static_cast<const wchar_t*>(value), length - 1);
  }

  std::vector<std::uint8_t> data_;
};

TEST_F(ProgramVersion, FixedPartHoldsTheProjectVersion) {
  void* value = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(data_.data(), L"\\", &value, &length));
  ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  unsigned parts[4] = {};
  ASSERT_EQ(std::sscanf(VEXTOR_VERSION, "%u.%u.%u.%u", &parts[0], &parts[1], &parts[2],
                        &parts[3]),
            4);
  const DWORD most = MAKELONG(parts[1], parts[0]);
  const DWORD least = MAKELONG(parts[3], parts[2]);
  EXPECT_EQ(fixed->dwFileVersionMS, most);
  EXPECT_EQ(fixed->dwFileVersionLS, least);
  EXPECT_EQ(fixed->dwProductVersionMS, most);
  EXPECT_EQ(fixed->dwProductVersionLS, least);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
}

TEST_F(ProgramVersion, StringsNameTheProgramAsItsBannerDoes) {
  const struct {
    const char* name;
    const char* value;
  } cases[] = {
      {"ProductName", "Vextor"},
      {"FileDescription", VEXTOR_TITLE},
      {"FileVersion", VEXTOR_VERSION},
      {"ProductVersion", VEXTOR_VERSION},
      {"LegalCopyright", VEXTOR_COPYRIGHT},
      {"OriginalFilename", "vextor.exe"},
  };
  for (const auto& expected : cases) {
    SCOPED_TRACE(expected.name);
    EXPECT_EQ(String(Wide(expected.name)), Wide(expected.value));
  }
}

}  // namespace
