// The floor of the benchmarks: the least work a durable rescale of each
// named file must do, with no parsing and no rescaling. For every file, in
// the current directory: read it whole; write its bytes to a new backup and
// flush it; flush the directory; write the bytes to a new sibling and flush
// it; rename the sibling over the file; flush the directory. Any failure
// stops the run with status 1.
//
// Usage: vextor_floor FILE...
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

bool Fail(const std::string& what) {
  std::fprintf(stderr, "vextor_floor: %s: %s\n", what.c_str(), std::strerror(errno));
  return false;
}

bool ReadAll(const std::string& name, std::string* bytes) {
  const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail(name);
  struct stat info {};
  if (fstat(fd, &info) != 0) return close(fd), Fail(name);
  bytes->resize(static_cast<std::size_t>(info.st_size));
  std::size_t done = 0;
  while (done < bytes->size()) {
    const ssize_t got = read(fd, bytes->data() + done, bytes->size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return close(fd), Fail(name);
    done += static_cast<std::size_t>(got);
  }
  close(fd);
  return true;
}

// Creates `name`, which must not exist, with `bytes` and flushes it.
bool WriteNewFlushed(const std::string& name, const std::string& bytes) {
  const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return Fail(name);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return close(fd), Fail(name);
    done += static_cast<std::size_t>(put);
  }
  if (fsync(fd) != 0) return close(fd), Fail(name);
  return close(fd) == 0 || Fail(name);
}

bool FlushDirectory(int directory) {
  return fsync(directory) == 0 || Fail("directory");
}

bool Rescale(const std::string& name, int directory, std::string* bytes) {
  return ReadAll(name, bytes) && WriteNewFlushed(name + ".floor-backup", *bytes) &&
         FlushDirectory(directory) && WriteNewFlushed("." + name + ".floor", *bytes) &&
         (rename(("." + name + ".floor").c_str(), name.c_str()) == 0 || Fail(name)) &&
         FlushDirectory(directory);
}

}  // namespace

int main(int argc, char** argv) {
  const int directory = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) return Fail("."), 1;
  std::string bytes;
  for (int i = 1; i < argc; ++i) {
    if (!Rescale(argv[i], directory, &bytes)) return 1;
  }
  close(directory);
  return 0;
}
