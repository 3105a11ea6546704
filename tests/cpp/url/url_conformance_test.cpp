// The WPT URL suites: urltestdata.json (parsing with and without a base,
// every component) and toascii.json (hosts through domain to ASCII), checked
// through the shared conformance harness.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "support/conformance.h"
#include "url/url.h"

namespace {

using nlohmann::json;
using morvane::url::Url;

// A missing file is recorded as a non-fatal failure, so the function carries on; json::parse then
// throws on the empty input, and that exception ends the calling test.
json load_suite(const std::string& name) {
  std::ifstream file(std::string(MORVANE_SHARED_DIR) + "/conformance/wpt-url/" + name);
  EXPECT_TRUE(file.good()) << "cannot open " << name;
  return json::parse(file);
}

// Case ids are the inputs as JSON strings, non-ASCII escaped so invisible
// code points stay readable in the expectations file.
std::string case_id(const std::string& text) { return json(text).dump(-1, ' ', true); }

// host() leaves the port out while the suite's "host" field includes it, so the two are joined
// here: "example.com" with port 8080 gives "example.com:8080". With no port set, the bare host is
// returned.
std::string host_with_port(const Url& url) {
  std::string host(url.host());
  if (url.port()) {
    host.push_back(':');
    host.append(std::to_string(*url.port()));
  }
  return host;
}

// Compares every component the suite lists; returns the differences.
std::string component_differences(const Url& url, const json& expected) {
  // Keys are the suite's own field names, because the loop looks each one up in the expected
  // object. The scheme gets its colon back, and an absent port becomes an empty string, to match
  // the suite's notation.
  const std::map<std::string, std::string> actual = {
      {"href", std::string(url.href())},
      {"protocol", std::string(url.scheme()) + ":"},
      {"username", std::string(url.username())},
      {"password", std::string(url.password())},
      {"host", host_with_port(url)},
      {"hostname", std::string(url.host())},
      {"port", url.port() ? std::to_string(*url.port()) : ""},
      {"pathname", std::string(url.pathname())},
      {"search", std::string(url.search())},
      {"hash", std::string(url.hash())},
  };
  std::string diff;
  for (const auto& [name, value] : actual) {
    // at() throws when a field is absent, which would end the whole test and not just this case.
    const std::string want = expected.at(name).get<std::string>();
    if (value != want)
      diff += "  " + name + ": got " + json(value).dump() + ", want " + json(want).dump() + "\n";
  }
  return diff;
}

TEST(UrlConformance, UrlTestData) {
  const json cases = load_suite("urltestdata.json");
  morvane::test_support::ConformanceRun run("wpt-url");
  for (const json& c : cases) {
    // The array mixes plain strings, used as section remarks, with the case objects.
    if (!c.is_object())
      continue;
    const std::string input = c.at("input").get<std::string>();
    std::string id = case_id(input);
    std::string diff;
    std::optional<Url> base;
    if (!c.at("base").is_null()) {
      const std::string base_text = c.at("base").get<std::string>();
      // The same input can recur with different bases, so the base has to be part of the id.
      id += " with base " + case_id(base_text);
      auto parsed_base = morvane::url::parse(base_text);
      if (parsed_base)
        base = std::move(*parsed_base);
      else
        diff = "  base does not parse: " + std::string(description(parsed_base.error())) + "\n";
    }
    // A base that failed to parse has already filled diff. Parsing the input anyway would pass a
    // null base and bury the real cause.
    if (diff.empty()) {
      const auto url = morvane::url::parse(input, base ? &*base : nullptr);
      // Only the presence of the key counts; its value is not read.
      if (c.contains("failure")) {
        if (url)
          diff = "  should fail, got " + std::string(url->href()) + "\n";
      } else if (!url) {
        diff = "  fails with \"" + std::string(description(url.error())) + "\", want " +
               c.at("href").get<std::string>() + "\n";
      } else {
        diff = component_differences(*url, c);
      }
    }
    // The lambda refers to this iteration's diff, so it must not be kept beyond the loop body.
    run.check(id, diff.empty(), [&] { return diff; });
  }
  run.finish();
}

TEST(UrlConformance, ToAscii) {
  const json cases = load_suite("toascii.json");
  morvane::test_support::ConformanceRun run("wpt-toascii");
  for (const json& c : cases) {
    if (!c.is_object())
      continue;
    const std::string input = c.at("input").get<std::string>();
    // The trailing "/x" shows whether the whole input was taken as the host. An input "a/b" would
    // give host "a" and path "/b/x", which the pathname check below rejects.
    const auto url = morvane::url::parse("https://" + input + "/x");
    std::string diff;
    if (c.at("output").is_null()) {
      if (url)
        diff = "  should fail, got host " + std::string(url->host()) + "\n";
    } else {
      const std::string want = c.at("output").get<std::string>();
      if (!url)
        diff = "  fails with \"" + std::string(description(url.error())) + "\", want " + want + "\n";
      else if (url->host() != want || url->pathname() != "/x")
        diff = "  host " + std::string(url->host()) + ", want " + want + "\n";
    }
    run.check(case_id(input), diff.empty(), [&] { return diff; });
  }
  run.finish();
}

}  // namespace
