// The WPT URL suites: urltestdata.json (parsing with and without a base,
// every component) and toascii.json (hosts through domain to ASCII). Known
// failures come from tests/conformance/known-failures.txt.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>

#include "url/url.h"

namespace {

using nlohmann::json;
using morvane::url::Url;

json load_suite(const std::string& name) {
  std::ifstream file(std::string(MORVANE_SHARED_DIR) + "/conformance/wpt-url/" + name);
  EXPECT_TRUE(file.good()) << "cannot open " << name;
  return json::parse(file);
}

// Case ids of `suite` listed in the expectations file.
std::set<std::string> known_failures(const std::string& suite) {
  std::ifstream file(std::string(MORVANE_SOURCE_DIR) + "/tests/conformance/known-failures.txt");
  std::set<std::string> ids;
  std::string line;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#')
      continue;
    const auto tab1 = line.find('\t');
    const auto tab2 = line.find('\t', tab1 + 1);
    if (tab1 == std::string::npos || line.substr(0, tab1) != suite)
      continue;
    ids.insert(line.substr(tab1 + 1, tab2 == std::string::npos ? std::string::npos : tab2 - tab1 - 1));
  }
  return ids;
}

// Case ids are the inputs as JSON strings, non-ASCII escaped so invisible
// code points stay readable in the expectations file.
std::string case_id(const std::string& text) { return json(text).dump(-1, ' ', true); }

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
    const std::string want = expected.at(name).get<std::string>();
    if (value != want)
      diff += "  " + name + ": got " + json(value).dump() + ", want " + json(want).dump() + "\n";
  }
  return diff;
}

// Checks the outcome of each case against the expectations file and prints
// the pass count.
void report(const std::string& suite, const std::map<std::string, std::string>& failures,
            std::size_t total) {
  const std::set<std::string> known = known_failures(suite);
  for (const auto& [id, diff] : failures)
    if (!known.contains(id))
      ADD_FAILURE() << suite << " case " << id << " fails:\n" << diff;
  for (const std::string& id : known)
    if (!failures.contains(id))
      ADD_FAILURE() << suite << " case " << id << " is listed as a known failure but passes";
  std::cout << "[ " << suite << " ] " << total - failures.size() << " of " << total
            << " cases pass, " << failures.size() << " known failures\n";
}

TEST(UrlConformance, UrlTestData) {
  const json cases = load_suite("urltestdata.json");
  std::map<std::string, std::string> failures;
  std::size_t total = 0;
  for (const json& c : cases) {
    if (!c.is_object())
      continue;
    ++total;
    const std::string input = c.at("input").get<std::string>();
    std::string id = case_id(input);
    std::optional<Url> base;
    if (!c.at("base").is_null()) {
      const std::string base_text = c.at("base").get<std::string>();
      id += " with base " + case_id(base_text);
      auto parsed_base = morvane::url::parse(base_text);
      if (!parsed_base) {
        failures[id] = "  base does not parse: " + std::string(description(parsed_base.error())) + "\n";
        continue;
      }
      base = std::move(*parsed_base);
    }
    const auto url = morvane::url::parse(input, base ? &*base : nullptr);
    if (c.contains("failure")) {
      if (url)
        failures[id] = "  should fail, got " + std::string(url->href()) + "\n";
      continue;
    }
    if (!url) {
      failures[id] = "  fails with \"" + std::string(description(url.error())) + "\", want " +
                     c.at("href").get<std::string>() + "\n";
      continue;
    }
    if (std::string diff = component_differences(*url, c); !diff.empty())
      failures[id] = diff;
  }
  report("wpt-url", failures, total);
}

TEST(UrlConformance, ToAscii) {
  const json cases = load_suite("toascii.json");
  std::map<std::string, std::string> failures;
  std::size_t total = 0;
  for (const json& c : cases) {
    if (!c.is_object())
      continue;
    ++total;
    const std::string input = c.at("input").get<std::string>();
    const std::string id = case_id(input);
    const auto url = morvane::url::parse("https://" + input + "/x");
    if (c.at("output").is_null()) {
      if (url)
        failures[id] = "  should fail, got host " + std::string(url->host()) + "\n";
      continue;
    }
    const std::string want = c.at("output").get<std::string>();
    if (!url)
      failures[id] = "  fails with \"" + std::string(description(url.error())) + "\", want " + want + "\n";
    else if (url->host() != want || url->pathname() != "/x")
      failures[id] = "  host " + std::string(url->host()) + ", want " + want + "\n";
  }
  report("wpt-toascii", failures, total);
}

}  // namespace
