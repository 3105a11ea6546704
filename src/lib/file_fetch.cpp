#include "lib/file_fetch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "lib/lossy_utf8.h"

namespace morvane {
namespace {

constexpr std::string_view file_prefix = "file://";

// Closes the descriptor on every path out of the read.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

std::unexpected<InlineError> os_error(int error_number, std::string_view path) {
  if (error_number == ENOENT) return std::unexpected(InlineError{InlineError::MissingFile{std::string(path)}});
  return std::unexpected(InlineError::from_os_error(error_number));
}

}  // namespace

std::string_view file_path_of(std::string_view location) {
  while (location.starts_with(file_prefix)) location.remove_prefix(file_prefix.size());
  return location;
}

std::expected<std::string, InlineError> read_stylesheet_file(std::string_view path) {
  // The OS takes a NUL-terminated name; an embedded NUL would silently
  // shorten it to a different file.
  if (path.find('\0') != std::string_view::npos)
    return std::unexpected(InlineError{InlineError::Io{"file name contained an unexpected NUL byte"}});
  const std::string name(path);
  FileDescriptor fd(::open(name.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return os_error(errno, path);

  struct stat info;
  if (::fstat(fd.get(), &info) != 0) return os_error(errno, path);
  // One spare byte lets the final read see end-of-file without regrowing;
  // files that report no size (pipes, /proc) start from a page and grow.
  std::size_t capacity = info.st_size > 0 ? static_cast<std::size_t>(info.st_size) + 1 : 4096;
  std::string data;
  data.resize(capacity);
  std::size_t length = 0;
  for (;;) {
    if (length == data.size()) data.resize(data.size() * 2);
    ssize_t n = ::read(fd.get(), data.data() + length, data.size() - length);
    if (n < 0) {
      if (errno == EINTR) continue;
      // A directory opens fine and fails here with EISDIR.
      return os_error(errno, path);
    }
    if (n == 0) break;
    length += static_cast<std::size_t>(n);
  }
  data.resize(length);
  if (valid_utf8_prefix(data) != data.size())
    return std::unexpected(InlineError{InlineError::Io{"stream did not contain valid UTF-8"}});
  return data;
}

}  // namespace morvane
