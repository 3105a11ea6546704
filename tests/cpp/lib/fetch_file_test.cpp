// The built-in fetcher's local-file half: path derivation and every error.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "fetch_test_support.h"
#include "lib/file_fetch.h"
#include "lib/stylesheet_fetcher.h"

namespace morvane {
namespace {

using testing::TempDir;

// Cancellation is tested first so that it gets a fixed word of its own, whatever its message says.
// The prefixes keep an empty stylesheet, `ok: `, distinct from any failure.
std::string describe(const std::expected<std::string, InlineError>& result) {
  if (!result && std::holds_alternative<InlineError::Cancelled>(result.error().kind)) return "cancelled";
  return result ? "ok: " + *result : "error: " + message(result.error());
}

// The message of a failed fetch, or the text of a successful one.
std::string outcome(std::string_view location) {
  // The default context lets local files be read and carries no cancel flag.
  return describe(builtin_fetcher()->fetch(location, {}));
}

TEST(FilePath, StripsEveryLeadingFilePrefixAndDecodesWhatFollows) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/a.css", "/a.css"},
      {"file:///a.css", "/a.css"},
      {"file://file:///a.css", "/a.css"},
      {"file://file://file://x", "x"},
      {"file://host/a.css", "host/a.css"},      // no host recognised
      {"file:///a%20b.css", "/a b.css"},        // a URL path is percent-decoded
      {"file:///%C3%BC/x%2", "/\xC3\xBC/x%2"},   // an incomplete escape stays
      {"/a%20b.css", "/a%20b.css"},             // a plain path is read as written
      {"FILE:///a.css", "FILE:///a.css"},       // the prefix is case-sensitive
      {"file:/a.css", "file:/a.css"},
      {"file://", ""},
  };
  for (auto [location, path] : cases) EXPECT_EQ(file_path_of(location), std::string(path)) << location;
}

TEST(FileFetch, ReadsFilesAndReportsEachFailure) {
  TempDir dir;
  dir.write("a.css", "a { color: red }\n\xC3\xA9");
  dir.write("empty.css", "");
  // The byte FF cannot occur anywhere in UTF-8, while E2 82 in the next file is the start of a
  // three-byte character cut off by the end of the file.
  dir.write("bad.css", "a{}\xFF");
  dir.write("cut.css", "a{}\xE2\x82");
  dir.write("sub/b.css", "b{}");
  const std::string root = dir.path().string();
  const std::pair<std::string, std::string> cases[] = {
      {root + "/a.css", "ok: a { color: red }\n\xC3\xA9"},
      {"file://" + root + "/a.css", "ok: a { color: red }\n\xC3\xA9"},
      {"file://file://" + root + "/sub/b.css", "ok: b{}"},
      {root + "/empty.css", "ok: "},
      {root + "/missing.css", "error: Missing stylesheet file: " + root + "/missing.css"},
      {"file://" + root + "/missing.css", "error: Missing stylesheet file: " + root + "/missing.css"},
      {root + "/sub", "error: Is a directory (os error 21)"},
      {root + "/a.css/x", "error: Not a directory (os error 20)"},
      {root + "/bad.css", "error: stream did not contain valid UTF-8"},
      {root + "/cut.css", "error: stream did not contain valid UTF-8"},
      // Capitals are not a URL scheme here: a file name like any other.
      {"HTTP://" + root, "error: Missing stylesheet file: HTTP://" + root},
  };
  for (const auto& [location, expected] : cases) EXPECT_EQ(outcome(location), expected) << location;
}

TEST(FileFetch, LargeFileIsReadWhole) {
  TempDir dir;
  std::string big;
  // The number in each rule makes it unique, so a lost, repeated or misplaced piece would change
  // the text. The total is 2,088,890 bytes, well under the 64 MiB limit.
  for (int i = 0; i < 200'000; ++i) big += "p{x:" + std::to_string(i) + "}";
  const std::string path = dir.write("big.css", big);
  auto result = builtin_fetcher()->fetch(path, {});
  ASSERT_TRUE(result) << message(result.error());
  EXPECT_EQ(*result, big);
}

TEST(FileFetch, RelativePathsAreAgainstTheWorkingDirectory) {
  TempDir dir;
  dir.write("styles/main.css", "m{}");
  std::string previous = std::filesystem::current_path().string();
  // The working directory belongs to the whole process, so the results are only collected here and
  // compared once the old directory is back.
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  std::string found = outcome("styles/main.css");
  // Without its prefix this is `styles/main.css`, still a relative path.
  std::string via_prefix = outcome("file://styles/main.css");
  std::string missing = outcome("styles/other.css");
  ASSERT_EQ(::chdir(previous.c_str()), 0);
  EXPECT_EQ(found, "ok: m{}");
  EXPECT_EQ(via_prefix, "ok: m{}");
  EXPECT_EQ(missing, "error: Missing stylesheet file: styles/other.css");
}

// Each of these would block the call or never end if it were read.
TEST(FileFetch, OnlyRegularFilesAreRead) {
  TempDir dir;
  const std::string fifo = dir.at("fifo.css");
  // A plain open of a FIFO for reading waits until a writer appears, so the fetcher has to turn it
  // down without such a wait.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string link_to_fifo = dir.at("link.css");
  // The link shows that the type of the target counts, while the message names the path that was
  // asked for.
  ASSERT_EQ(::symlink(fifo.c_str(), link_to_fifo.c_str()), 0);
  // A pipe with no writer but this process, reached through /proc.
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  // Opening this path reaches the pipe itself. Its write end stays open in this process, so a read
  // would wait for data and never see an end.
  const std::string proc_pipe = "/proc/self/fd/" + std::to_string(pipe_ends[0]);
  // A listening Unix socket: open() itself refuses it.
  const std::string socket_path = dir.at("s.sock");
  int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Copying at most one byte less than the array holds leaves the last byte of the zeroed address
  // as the terminator.
  std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 1), 0);

  // `/dev/null` would read as an empty stylesheet, so its error shows that the type decides and
  // not the content. The socket fails earlier, in open(), and so carries the system's error 6.
  const std::pair<std::string, std::string> cases[] = {
      {fifo, "error: Not a regular file: " + fifo},
      {"file://" + fifo, "error: Not a regular file: " + fifo},
      {link_to_fifo, "error: Not a regular file: " + link_to_fifo},
      {proc_pipe, "error: Not a regular file: " + proc_pipe},
      {"/dev/zero", "error: Not a regular file: /dev/zero"},
      {"/dev/urandom", "error: Not a regular file: /dev/urandom"},
      {"/dev/null", "error: Not a regular file: /dev/null"},
      {socket_path, "error: No such device or address (os error 6)"},
  };
  for (const auto& [location, expected] : cases) EXPECT_EQ(outcome(location), expected) << location;
  ::close(listener);
  ::close(pipe_ends[0]);
  ::close(pipe_ends[1]);
}

TEST(FileFetch, FilesOverTheSizeLimitFail) {
  TempDir dir;
  const std::string at_limit = dir.write("16.css", std::string(16, 'a'));
  const std::string over = dir.write("17.css", std::string(17, 'a'));
  // The limit is inclusive: 16 bytes pass and 17 fail.
  const FileReadSettings small{16};
  const std::pair<std::string, std::string> cases[] = {
      {at_limit, "ok: " + std::string(16, 'a')},
      {over, "error: Stylesheet file larger than 16 bytes: " + over},
      // Reports size 0 and is read until its end: the limit still holds.
      {"/proc/self/status", "error: Stylesheet file larger than 16 bytes: /proc/self/status"},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(describe(read_stylesheet_file(path, small)), expected) << path;

  // The shipped limit, on a sparse file: refused from its size, unread.
  const std::string huge = dir.at("huge.css");
  // Extends the empty file to 67,108,865 bytes, one more than 64 MiB, without writing any data.
  ASSERT_EQ(::truncate(dir.write("huge.css", "").c_str(), (off_t{64} << 20) + 1), 0);
  EXPECT_EQ(outcome(huge), "error: Stylesheet file larger than 64 MiB: " + huge);
}

TEST(FileFetch, ARemoteBaseUrlForbidsLocalFiles) {
  TempDir dir;
  const std::string file = dir.write("a.css", "a{}");
  FetchContext web;
  web.read_local_files = false;
  for (const std::string& location : {file, "file://" + file, std::string("c:/a.css"), "HTTP://" + file}) {
    EXPECT_EQ(describe(builtin_fetcher()->fetch(location, web)),
              "error: local files are not read for a document with a remote base URL: " + location)
        << location;
  }
}

TEST(FileFetch, CancelledBeforeTheFileIsTouched) {
  CancelFlag flag;
  flag.cancel();
  // Without the flag, the first path would fail as not a regular file and the second as missing.
  // Getting `cancelled` for both shows that the flag is checked before either.
  for (std::string_view path : {"/dev/zero", "/no/such/file.css"}) {
    EXPECT_EQ(describe(read_stylesheet_file(path, {}, &flag)), "cancelled") << path;
    // Local files are allowed in this context, so the refusal for remote base URLs cannot be what
    // ends the fetch.
    EXPECT_EQ(describe(builtin_fetcher()->fetch(path, {&flag, true})), "cancelled") << path;
  }
}

}  // namespace
}  // namespace morvane
