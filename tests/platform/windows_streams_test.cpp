// The buffering of standard output and standard error: only a console must
// show each print before it returns; a file, a pipe and a device such as NUL
// get a buffer, so that a print costs no system call of its own.
//
// Wine offers no console without a display, so the console case is left to
// a run on Windows; every other kind of handle is made here.
#include "platform/platform.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/windows/standard_streams.h"
#include "support/scratch_dir.h"

namespace vx::plat {
namespace {

class OwnedHandle {
 public:
  explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
  ~OwnedHandle() {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

HANDLE OpenForWriting(const char* name, DWORD disposition) {
  return ::CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

TEST(StreamBuffering, EverythingButAConsoleIsBuffered) {
  test::ScratchDir dir;
  const OwnedHandle file(OpenForWriting("out.txt", CREATE_ALWAYS));
  ASSERT_NE(file.get(), INVALID_HANDLE_VALUE);
  EXPECT_EQ(BufferingFor(file.get()), StreamBuffering::kFull);

  const OwnedHandle device(OpenForWriting("NUL", OPEN_EXISTING));
  ASSERT_NE(device.get(), INVALID_HANDLE_VALUE);
  ASSERT_EQ(::GetFileType(device.get()), static_cast<DWORD>(FILE_TYPE_CHAR));
  EXPECT_EQ(BufferingFor(device.get()), StreamBuffering::kFull);

  HANDLE read_end = INVALID_HANDLE_VALUE;
  HANDLE write_end = INVALID_HANDLE_VALUE;
  ASSERT_TRUE(::CreatePipe(&read_end, &write_end, nullptr, 0));
  const OwnedHandle reader(read_end);
  const OwnedHandle writer(write_end);
  EXPECT_EQ(BufferingFor(writer.get()), StreamBuffering::kFull);

  EXPECT_EQ(BufferingFor(INVALID_HANDLE_VALUE), StreamBuffering::kFull);
  EXPECT_EQ(BufferingFor(nullptr), StreamBuffering::kFull);
}

// A stream the runtime left unbuffered, as it leaves one that goes to NUL,
// collects its text once set up, and writes it out when flushed.
TEST(StreamBuffering, SetUpStreamCollectsTheText) {
  test::ScratchDir dir;
  std::FILE* stream = std::fopen("out.txt", "wb");
  ASSERT_NE(stream, nullptr);
  ASSERT_EQ(std::setvbuf(stream, nullptr, _IONBF, 0), 0);
  char buffer[256];
  EXPECT_EQ(SetUpStream(stream, buffer, sizeof buffer),
            StreamBuffering::kFull);

  std::fputs("TANK.DP:\n", stream);
  EXPECT_EQ(dir.Read("out.txt"), "");
  std::fflush(stream);
  EXPECT_EQ(dir.Read("out.txt"), "TANK.DP:\n");
  // A text longer than the buffer still arrives whole and in order.
  const std::string long_text(1000, 'x');
  std::fputs(long_text.c_str(), stream);
  std::fclose(stream);
  EXPECT_EQ(dir.Read("out.txt"), "TANK.DP:\n" + long_text);
}

}  // namespace
}  // namespace vx::plat
