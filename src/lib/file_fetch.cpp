#include "lib/file_fetch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "base/utf8.h"
#include "url/percent_encode.h"

namespace morvane {
namespace {

constexpr std::string_view file_prefix = "file://";

// Bounds one read() so a cancellation is seen between chunks of a big file.
constexpr std::size_t read_chunk = std::size_t{1} << 20;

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

std::unexpected<InlineError> io_error(std::string description) {
  return std::unexpected(InlineError{InlineError::Io{std::move(description)}});
}

std::unexpected<InlineError> too_large(std::size_t limit, std::string_view path) {
  return io_error("Stylesheet file larger than " + describe_byte_count(limit) + ": " + std::string(path));
}

bool cancelled(const CancelFlag* cancel) { return cancel && cancel->cancelled(); }

}  // namespace

std::string file_path_of(std::string_view location) {
  if (!location.starts_with(file_prefix)) return std::string(location);
  while (location.starts_with(file_prefix)) location.remove_prefix(file_prefix.size());
  return url::percent_decode(location);
}

std::expected<std::string, InlineError> read_stylesheet_file(std::string_view path, const FileReadSettings& settings,
                                                             const CancelFlag* cancel) {
  if (cancelled(cancel)) return std::unexpected(InlineError{InlineError::Cancelled{}});
  // The OS takes a NUL-terminated name; an embedded NUL would silently
  // shorten it to a different file.
  if (path.find('\0') != std::string_view::npos) return io_error("file name contained an unexpected NUL byte");
  const std::string name(path);
  // O_NONBLOCK: opening a FIFO must not wait for a writer. The type is then
  // checked on this very descriptor, so no rename between a check and the
  // open can swap in another file. O_NOCTTY: a terminal never becomes ours.
  FileDescriptor fd(::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) return os_error(errno, path);

  struct stat info;
  if (::fstat(fd.get(), &info) != 0) return os_error(errno, path);
  if (S_ISDIR(info.st_mode)) return os_error(EISDIR, path);
  // Devices, FIFOs and sockets can block or never end.
  if (!S_ISREG(info.st_mode)) return io_error("Not a regular file: " + std::string(path));
  const std::size_t limit = settings.max_bytes;
  if (info.st_size > 0 && static_cast<std::uintmax_t>(info.st_size) > limit) return too_large(limit, path);

  // One spare byte lets the final read see end-of-file without regrowing,
  // and lets a file that grew past the limit show it; files that report no
  // size (/proc) start from a page and grow, never past limit + 1.
  std::size_t capacity = info.st_size > 0 ? static_cast<std::size_t>(info.st_size) + 1 : 4096;
  capacity = std::min(capacity, limit + 1);
  std::string data;
  data.resize(capacity);
  std::size_t length = 0;
  for (;;) {
    if (cancelled(cancel)) return std::unexpected(InlineError{InlineError::Cancelled{}});
    if (length == data.size()) {
      if (length > limit) return too_large(limit, path);
      data.resize(std::min(data.size() * 2, limit + 1));
    }
    const std::size_t want = std::min(data.size() - length, read_chunk);
    ssize_t n = ::read(fd.get(), data.data() + length, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_error(errno, path);
    }
    if (n == 0) break;
    length += static_cast<std::size_t>(n);
  }
  if (length > limit) return too_large(limit, path);
  data.resize(length);
  if (!base::is_valid_utf8(data)) return io_error("stream did not contain valid UTF-8");
  return data;
}

}  // namespace morvane
