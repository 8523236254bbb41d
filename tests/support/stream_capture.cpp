#include "support/stream_capture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#ifdef _WIN32
#include "platform/windows/windows_headers.h"
#endif

namespace vx::test {
namespace {

#ifdef _WIN32
// The C runtime's tmpfile() gives its name free again before it opens the
// file, so that two test programs running at once can meet on one name and
// one of them fails. The system's unique name stays taken by the empty file
// made for it, which is then opened again; Finish removes it.
std::FILE* OpenScratchFile(std::string* name) {
  char directory[MAX_PATH];
  char path[MAX_PATH];
  if (GetTempPathA(MAX_PATH, directory) == 0 ||
      GetTempFileNameA(directory, "cap", 0, path) == 0) {
    return nullptr;
  }
  *name = path;
  return std::fopen(path, "w+b");
}
#else
std::FILE* OpenScratchFile(std::string* name) {
  name->clear();  // removed by the system when it is closed
  return std::tmpfile();
}
#endif

void CloseScratchFile(std::FILE* file, const std::string& name) {
  std::fclose(file);
  if (!name.empty()) std::remove(name.c_str());
}

std::string ReadAll(std::FILE* file) {
  std::string text;
  std::rewind(file);
  char chunk[4096];
  std::size_t count;
  while ((count = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
    text.append(chunk, count);
  }
  return text;
}

}  // namespace

StreamCapture::StreamCapture(Mode mode) {
  std::fflush(stdout);
  std::fflush(stderr);
  out_file_ = OpenScratchFile(&out_name_);
  err_file_ = mode == kOneFile ? out_file_ : OpenScratchFile(&err_name_);
  saved_out_ = dup(STDOUT_FILENO);
  saved_err_ = dup(STDERR_FILENO);
  if (out_file_ == nullptr || err_file_ == nullptr || saved_out_ < 0 ||
      saved_err_ < 0) {
    ADD_FAILURE() << "cannot redirect the standard streams";
    if (saved_out_ >= 0) close(saved_out_);
    if (saved_err_ >= 0) close(saved_err_);
    if (err_file_ != nullptr && err_file_ != out_file_) {
      CloseScratchFile(err_file_, err_name_);
    }
    if (out_file_ != nullptr) CloseScratchFile(out_file_, out_name_);
    out_file_ = err_file_ = nullptr;
    saved_out_ = saved_err_ = -1;
    return;
  }
  dup2(fileno(out_file_), STDOUT_FILENO);
  dup2(fileno(err_file_), STDERR_FILENO);
}

StreamCapture::~StreamCapture() { Finish(); }

CapturedStreams StreamCapture::Finish() {
  CapturedStreams streams;
  if (saved_out_ < 0) return streams;  // never redirected, or already done
  std::fflush(stdout);
  std::fflush(stderr);
  dup2(saved_out_, STDOUT_FILENO);
  dup2(saved_err_, STDERR_FILENO);
  close(saved_out_);
  close(saved_err_);
  saved_out_ = saved_err_ = -1;
  streams.out = ReadAll(out_file_);
  if (err_file_ != out_file_) {
    streams.err = ReadAll(err_file_);
    CloseScratchFile(err_file_, err_name_);
  }
  CloseScratchFile(out_file_, out_name_);
  out_file_ = err_file_ = nullptr;
  return streams;
}

}  // namespace vx::test
