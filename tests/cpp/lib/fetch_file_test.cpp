// The built-in fetcher's local-file half: path derivation and every error.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "fetch_test_support.h"
#include "lib/file_fetch.h"
#include "lib/stylesheet_fetcher.h"

namespace morvane {
namespace {

using testing::TempDir;

// The message of a failed fetch, or the text of a successful one.
std::string outcome(std::string_view location) {
  auto result = builtin_fetcher()->fetch(location);
  return result ? "ok: " + *result : "error: " + message(result.error());
}

TEST(FilePath, StripsEveryLeadingFilePrefixAndNothingElse) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/a.css", "/a.css"},
      {"file:///a.css", "/a.css"},
      {"file://file:///a.css", "/a.css"},
      {"file://file://file://x", "x"},
      {"file://host/a.css", "host/a.css"},      // no host recognised
      {"file:///a%20b.css", "/a%20b.css"},      // no percent decoding
      {"FILE:///a.css", "FILE:///a.css"},       // the prefix is case-sensitive
      {"file:/a.css", "file:/a.css"},
      {"file://", ""},
  };
  for (auto [location, path] : cases) EXPECT_EQ(file_path_of(location), path) << location;
}

TEST(FileFetch, ReadsFilesAndReportsEachFailure) {
  TempDir dir;
  dir.write("a.css", "a { color: red }\n\xC3\xA9");
  dir.write("empty.css", "");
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
  for (int i = 0; i < 200'000; ++i) big += "p{x:" + std::to_string(i) + "}";
  const std::string path = dir.write("big.css", big);
  auto result = builtin_fetcher()->fetch(path);
  ASSERT_TRUE(result) << message(result.error());
  EXPECT_EQ(*result, big);
}

TEST(FileFetch, RelativePathsAreAgainstTheWorkingDirectory) {
  TempDir dir;
  dir.write("styles/main.css", "m{}");
  std::string previous = std::filesystem::current_path().string();
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  std::string found = outcome("styles/main.css");
  std::string via_prefix = outcome("file://styles/main.css");
  std::string missing = outcome("styles/other.css");
  ASSERT_EQ(::chdir(previous.c_str()), 0);
  EXPECT_EQ(found, "ok: m{}");
  EXPECT_EQ(via_prefix, "ok: m{}");
  EXPECT_EQ(missing, "error: Missing stylesheet file: styles/other.css");
}

}  // namespace
}  // namespace morvane
