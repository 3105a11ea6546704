#pragma once
// One harness for the data-driven conformance suites. Every suite checks
// each case through a ConformanceRun, which compares the outcome with
// tests/conformance/known-failures.txt: an unlisted failure fails with the
// case's description, a listed case that passes fails (its line is stale),
// and so does a listed case that the run never names. The run prints the
// suite's pass count.
//
// The expectations file is read once per process, for every suite. Each
// line is "<suite>\t<case id>\t<reason>"; a line without a reason, with an
// unknown suite name or repeating an entry fails every run.

#include <cstddef>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::test_support {

using KnownCases = std::map<std::string, std::string, std::less<>>;  // case id -> reason

// The expectations file's content: the entries by suite, and a description
// of every malformed line.
struct Expectations {
  std::map<std::string, KnownCases, std::less<>> by_suite;
  std::vector<std::string> problems;
};

// Reads the text of an expectations file (`name` prefixes the problems).
[[nodiscard]] Expectations parse_expectations(std::string_view text, std::string_view name);

// tests/conformance/known-failures.txt, read once per process.
[[nodiscard]] const Expectations& expectations();

// The listed cases of `suite`.
[[nodiscard]] const KnownCases& known_failures(std::string_view suite);

class ConformanceRun {
 public:
  // `scope`: for a suite split over several tests (one per data file), the
  // prefix of the case ids this run covers; listed cases outside it belong
  // to another run.
  explicit ConformanceRun(std::string suite, std::string scope = {});
  // The same against given expectations (the harness's own tests).
  ConformanceRun(std::string suite, std::string scope, const Expectations& expectations);
  ConformanceRun(const ConformanceRun&) = delete;
  ConformanceRun& operator=(const ConformanceRun&) = delete;

  // Records one case. `describe` is called only for an unexpected failure
  // and returns what to print: the input and the difference.
  template <class Describe>
  void check(const std::string& id, bool passed, Describe&& describe) {
    if (record(id, passed)) fail_case(id, describe());
  }

  // Starts a group of cases (a data file); each group's own count is
  // printed when the next group starts and at finish().
  void group(std::string name);

  // Prints the pass count and fails on every listed case of this run that
  // no check named. Call once, after the last case.
  void finish();

  [[nodiscard]] std::size_t passed() const { return passed_; }
  [[nodiscard]] std::size_t total() const { return total_; }

 private:
  // Counts the case; true when it is an unlisted failure.
  bool record(const std::string& id, bool passed);
  void fail_case(const std::string& id, const std::string& description) const;
  void end_group();

  std::string suite_;
  std::string scope_;
  const KnownCases& known_;
  std::set<std::string, std::less<>> seen_;
  std::size_t passed_ = 0;
  std::size_t total_ = 0;
  std::string group_;
  std::size_t group_passed_ = 0;
  std::size_t group_total_ = 0;
  bool finished_ = false;
};

}  // namespace morvane::test_support
