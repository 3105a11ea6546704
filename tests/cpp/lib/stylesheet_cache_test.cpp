#include "lib/stylesheet_cache.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace morvane {
namespace {

// The entries a cache holds, probed without changing recency.
std::vector<std::string> held(const StylesheetCache& cache, const std::vector<std::string>& candidates) {
  std::vector<std::string> out;
  for (const auto& c : candidates)
    if (cache.contains(c)) out.push_back(c);
  return out;
}

std::optional<std::string> get(StylesheetCache& cache, std::string_view location) {
  std::string out;
  if (!cache.append_if_cached(location, out)) return std::nullopt;
  return out;
}

// Each case runs a script of operations: "+k" puts k (text "k-text"), "?k"
// looks k up; then checks which keys survive.
TEST(StylesheetCache, RecencyAndEviction) {
  struct Case {
    const char* name;
    std::size_t capacity;
    std::vector<std::string> script;
    std::vector<std::string> survivors;
  };
  const std::vector<Case> cases = {
      {"capacity one keeps the last", 1, {"+a", "+b"}, {"b"}},
      {"oldest evicted first", 2, {"+a", "+b", "+c"}, {"b", "c"}},
      {"lookup refreshes", 2, {"+a", "+b", "?a", "+c"}, {"a", "c"}},
      {"miss does not refresh", 2, {"+a", "+b", "?x", "+c"}, {"b", "c"}},
      {"re-put refreshes without growing", 2, {"+a", "+b", "+a", "+c"}, {"a", "c"}},
      {"under capacity nothing leaves", 4, {"+a", "+b", "+c"}, {"a", "b", "c"}},
  };
  const std::vector<std::string> keys = {"a", "b", "c", "x"};
  for (const auto& c : cases) {
    StylesheetCache cache(c.capacity);
    for (const auto& op : c.script) {
      std::string key = op.substr(1);
      if (op[0] == '+') {
        cache.put(key, key + "-text");
      } else {
        (void)get(cache, key);
      }
    }
    EXPECT_EQ(held(cache, keys), c.survivors) << c.name;
    EXPECT_EQ(cache.size(), c.survivors.size()) << c.name;
  }
}

TEST(StylesheetCache, HitAppendsTextAndReplacementWins) {
  StylesheetCache cache(3);
  EXPECT_TRUE(cache.is_empty());
  cache.put("http://x/a.css", "a{}");
  cache.put("http://x/a.css", "b{}");
  EXPECT_FALSE(cache.is_empty());
  EXPECT_EQ(cache.size(), 1u);
  std::string css = "prefix;";
  EXPECT_TRUE(cache.append_if_cached("http://x/a.css", css));
  EXPECT_EQ(css, "prefix;b{}");
  // Keys are compared byte for byte: no URL normalisation.
  EXPECT_FALSE(cache.append_if_cached("http://x/./a.css", css));
  EXPECT_FALSE(cache.append_if_cached("HTTP://x/a.css", css));
  EXPECT_EQ(css, "prefix;b{}");
}

TEST(StylesheetCache, HugeCapacityCostsNothingUpFront) {
  StylesheetCache cache(4294967295u);
  EXPECT_TRUE(cache.is_empty());
  EXPECT_EQ(cache.capacity(), 4294967295u);
  for (int i = 0; i < 100; ++i) cache.put(std::to_string(i), "x");
  EXPECT_EQ(cache.size(), 100u);
}

// Several threads hammering one cache: under the sanitizers this catches an
// unlocked path; the size bound must hold throughout.
TEST(StylesheetCache, SharedBetweenThreads) {
  StylesheetCache cache(8);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&cache, t] {
      std::string out;
      for (int i = 0; i < 2000; ++i) {
        std::string key = std::to_string((i * 7 + t) % 13);
        if (!cache.append_if_cached(key, out)) cache.put(key, key);
        out.clear();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_LE(cache.size(), 8u);
  EXPECT_FALSE(cache.is_empty());
}

}  // namespace
}  // namespace morvane
