// The conformance harness itself: the expectations file's format, and what a
// run reports for each combination of outcome and listing.

#include "support/conformance.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>

namespace morvane::test_support {
namespace {

// Each text is parsed on its own. Accepted rows must leave exactly one wpt-url entry, rejected
// rows exactly one problem.
TEST(ConformanceExpectations, RejectsMalformedLines) {
  struct Case {
    const char* text;
    const char* problem;  // nullptr: the line is accepted
  };
  // The second row mixes a comment, an empty line, a blank line and a CRLF ending. In the row with
  // a leading tab the first tab is at 0, so the suite name is empty.
  const Case cases[] = {
      {"wpt-url\t\"a\"\tlibidn2 rejects it\n", nullptr},
      {"# a comment\n\n   \nwpt-url\t\"a\"\treason\r\n", nullptr},
      {"wpt-url\t\"a\"\n", "not <suite>\\t<case id>\\t<reason>"},
      {"wpt-url\t\"a\"\t  \n", "gives no reason"},
      {"wpt-url\t\tsome reason\n", "the case id is empty"},
      {"wpt-urls\t\"a\"\tsome reason\n", "no suite is named \"wpt-urls\""},
      {"\twpt-url\t\"a\"\tsome reason\n", "no suite is named \"\""},
      {"wpt-url\t\"a\"\tone\nwpt-url\t\"a\"\ttwo\n", "is listed twice"},
  };
  for (const Case& c : cases) {
    const Expectations e = parse_expectations(c.text, "f");
    if (c.problem == nullptr) {
      EXPECT_TRUE(e.problems.empty()) << "text: " << c.text << "\nproblem: " << e.problems.front();
      EXPECT_EQ(e.by_suite.at("wpt-url").size(), 1u) << "text: " << c.text;
    } else {
      // Fatal, because the next line reads problems[0].
      ASSERT_EQ(e.problems.size(), 1u) << "text: " << c.text;
      EXPECT_NE(e.problems[0].find(c.problem), std::string::npos) << "text: " << c.text << "\ngot: " << e.problems[0];
    }
  }
}

TEST(ConformanceExpectations, MalformedFileFailsEveryRun) {
  const Expectations e = parse_expectations("html5lib-tree\ta.dat:1\n", "f");
  // The constructor reports the problem, so it has to run inside the macro. The bad line names
  // another suite, yet the wpt-url run still fails.
  EXPECT_NONFATAL_FAILURE(ConformanceRun("wpt-url", "", e).finish(), "f:1: not <suite>");
}

// Listed: a.dat:1 (fails, as listed) and a.dat:2 (passes now).
const Expectations& listed() {
  // Static because each run keeps a reference into these expectations.
  static const Expectations e =
      parse_expectations("html5lib-tree\ta.dat:1\tthe reason\nhtml5lib-tree\ta.dat:2\tanother reason\n", "f");
  return e;
}

TEST(ConformanceRun, ListedFailureAndUnlistedPassAreExpected) {
  // This scope leaves a.dat:2 out, so finish() does not miss it. b.dat:0 lies outside the scope
  // but still counts, giving 1 passed of 2.
  ConformanceRun run("html5lib-tree", "a.dat:1", listed());
  run.check("a.dat:1", false, [] { return std::string("unused"); });
  run.check("b.dat:0", true, [] { return std::string("unused"); });
  run.finish();
  EXPECT_EQ(run.passed(), 1u);
  EXPECT_EQ(run.total(), 2u);
}

TEST(ConformanceRun, UnlistedFailurePrintsItsDescription) {
  // No listed id starts with "b.dat", so finish() adds no failure of its own.
  ConformanceRun run("html5lib-tree", "b.dat", listed());
  EXPECT_NONFATAL_FAILURE(run.check("b.dat:0", false, [] { return std::string("input: <p>"); }),
                          "html5lib-tree case b.dat:0 fails\ninput: <p>");
  run.finish();
}

TEST(ConformanceRun, ListedCaseThatPassesIsStale) {
  ConformanceRun run("html5lib-tree", "a.dat:2", listed());
  EXPECT_NONFATAL_FAILURE(run.check("a.dat:2", true, [] { return std::string(); }),
                          "is listed as a known failure (another reason) but passes");
  // The id was seen although its listing is stale, so finish() does not report it a second time.
  run.finish();
}

TEST(ConformanceRun, ListedCaseThatNoCheckNamesIsStale) {
  // The scope covers both listed cases and only a.dat:1 is checked, which leaves a.dat:2 for
  // finish() to report.
  ConformanceRun run("html5lib-tree", "a.dat", listed());
  run.check("a.dat:1", false, [] { return std::string(); });
  EXPECT_NONFATAL_FAILURE(run.finish(), "known failure a.dat:2 names no case of the suite");
}

TEST(ConformanceRun, CaseIdsAreUnique) {
  ConformanceRun run("html5lib-tree", "c.dat", listed());
  run.check("c.dat:0", true, [] { return std::string(); });
  // The case passes and is unlisted, so the repeated id is the single failure the macro expects.
  EXPECT_NONFATAL_FAILURE(run.check("c.dat:0", true, [] { return std::string(); }), "twice");
  run.finish();
}

}  // namespace
}  // namespace morvane::test_support
