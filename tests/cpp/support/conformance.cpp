/*
 * Turns the text of known failures into a map per suite and holds each conformance case's outcome
 * against it. parse_expectations collects problems instead of stopping, expectations() keeps the
 * result for the whole process, and a ConformanceRun refers to the entries of its own suite. Each
 * case goes through record(), then fail_case() if that returns true; finish() comes last, because
 * it compares the ids seen with the ids listed. A mismatch is a non-fatal test failure, so the run
 * carries on.
 */
#include "support/conformance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

namespace morvane::test_support {
namespace {

// Every suite that reads the expectations file; an entry naming another is
// a typo or a leftover.
constexpr std::array<std::string_view, 6> kSuites = {
    "wpt-url", "wpt-toascii", "html5lib-tokenizer", "html5lib-tree", "css-parsing-tests", "css-an+b",
};

// The result is a view into the caller's text. A carriage return is dropped only at the end.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// A suite without entries gets the static empty map, so the reference stays valid. Otherwise it
// points into `all` and lives only as long as that does.
const KnownCases& entries_of(const Expectations& all, std::string_view suite) {
  static const KnownCases none;
  const auto it = all.by_suite.find(suite);
  return it == all.by_suite.end() ? none : it->second;
}

}  // namespace

Expectations parse_expectations(std::string_view text, std::string_view name) {
  Expectations out;
  std::size_t number = 0;
  while (!text.empty()) {
    ++number;
    const std::size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    // The last line may lack a newline: `eol` is then npos, and removing the whole rest ends the
    // loop.
    text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    // The trim test comes first, so front() never sees an empty line. A '#' after leading blanks
    // starts no comment.
    if (trim(line).empty() || line.front() == '#') continue;
    const std::string where = std::string(name) + ":" + std::to_string(number) + ": ";
    const std::size_t tab1 = line.find('\t');
    const std::size_t tab2 = tab1 == std::string_view::npos ? std::string_view::npos : line.find('\t', tab1 + 1);
    if (tab2 == std::string_view::npos) {
      out.problems.push_back(where + "not <suite>\\t<case id>\\t<reason>: " + std::string(line));
      continue;
    }
    const std::string suite(line.substr(0, tab1));
    // The id is kept exactly as written, blanks included. For `wpt-url\t"a"\twhy` the tabs are at
    // 7 and 11, so the id is the 3 characters from 8. Later tabs belong to the reason.
    const std::string id(line.substr(tab1 + 1, tab2 - tab1 - 1));
    const std::string_view reason = trim(line.substr(tab2 + 1));
    // A line gets at most one problem, from the first test it fails. The insertion is the last
    // test, so a rejected line adds no entry and a repeated id keeps its first reason.
    if (std::find(kSuites.begin(), kSuites.end(), suite) == kSuites.end()) {
      out.problems.push_back(where + "no suite is named \"" + suite + "\"");
    } else if (id.empty()) {
      out.problems.push_back(where + "the case id is empty");
    } else if (reason.empty()) {
      out.problems.push_back(where + suite + " case " + id + " gives no reason");
    } else if (!out.by_suite[suite].emplace(id, std::string(reason)).second) {
      out.problems.push_back(where + suite + " case " + id + " is listed twice");
    }
  }
  return out;
}

const Expectations& expectations() {
  static const Expectations all = [] {
    const std::string path = std::string(MORVANE_SOURCE_DIR) + "/tests/conformance/known-failures.txt";
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      Expectations none;
      // An unreadable file becomes a problem, which makes every run fail instead of treating the
      // list as empty.
      none.problems.push_back("cannot open " + path);
      return none;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return parse_expectations(text.str(), "known-failures.txt");
  }();
  return all;
}

const KnownCases& known_failures(std::string_view suite) { return entries_of(expectations(), suite); }

ConformanceRun::ConformanceRun(std::string suite, std::string scope)
    : ConformanceRun(std::move(suite), std::move(scope), expectations()) {}

// known_ refers into `expectations`, which must outlive the run. The lookup uses suite_, since
// `suite` has already been moved from.
ConformanceRun::ConformanceRun(std::string suite, std::string scope, const Expectations& expectations)
    : suite_(std::move(suite)), scope_(std::move(scope)), known_(entries_of(expectations, suite_)) {
  EXPECT_NE(std::find(kSuites.begin(), kSuites.end(), suite_), kSuites.end())
      << "suite " << suite_ << " is not one the expectations file knows";
  for (const std::string& problem : expectations.problems) ADD_FAILURE() << problem;
}

bool ConformanceRun::record(const std::string& id, bool passed) {
  ++total_;
  ++group_total_;
  if (passed) {
    ++passed_;
    ++group_passed_;
  }
  // A repeated id is reported but has already been counted again in the totals.
  if (!seen_.insert(id).second) ADD_FAILURE() << suite_ << " names case " << id << " twice: ids must be unique";
  const auto listed = known_.find(id);
  if (listed == known_.end()) return !passed;
  if (passed)
    ADD_FAILURE() << suite_ << " case " << id << " is listed as a known failure (" << listed->second
                  << ") but passes: remove its line";
  return false;
}

void ConformanceRun::fail_case(const std::string& id, const std::string& description) const {
  ADD_FAILURE() << suite_ << " case " << id << " fails\n" << description;
}

void ConformanceRun::group(std::string name) {
  // Closing the old group first prints its counts under its own name and zeroes them for the new
  // one.
  end_group();
  group_ = std::move(name);
}

void ConformanceRun::end_group() {
  // Cases recorded before any group is named count in the run's total but get no group line.
  if (!group_.empty())
    std::printf("[ %s ] %-45s %zu/%zu passed\n", suite_.c_str(), group_.c_str(), group_passed_, group_total_);
  group_.clear();
  group_passed_ = group_total_ = 0;
}

void ConformanceRun::finish() {
  ASSERT_FALSE(finished_) << "finish() called twice";
  finished_ = true;
  end_group();
  std::size_t listed = 0;
  for (const auto& [id, reason] : known_) {
    // The scope is a plain prefix: "a.dat:1" also covers "a.dat:10". An empty scope covers every
    // entry.
    if (!id.starts_with(scope_)) continue;
    ++listed;
    if (!seen_.contains(id)) ADD_FAILURE() << suite_ << " known failure " << id << " names no case of the suite";
  }
  const std::string what = scope_.empty() ? "total" : scope_;
  std::printf("[ %s ] %s %zu/%zu passed (%zu known failures)\n", suite_.c_str(), what.c_str(), passed_, total_,
              listed);
  std::fflush(stdout);
}

}  // namespace morvane::test_support
