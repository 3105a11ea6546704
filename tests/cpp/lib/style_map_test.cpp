// The style maps, as the builder resolves them from the log, against a plain
// list per element: maps resolved in one go or over several folds, entries
// shared (and numbered alike) by elements whose maps came out the same, and
// sorting for output.

#include "inliner/style_map.h"
#include "inliner/style_map_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace morvane {
namespace {

std::string render(const ElementStyleMap& map) {
  std::string out;
  for (const auto& item : map) {
    out += std::string(item.name) + "=" + std::string(item.value) + "@" + std::to_string(item.specificity) +
           (item.important ? "!" : "") + " ";
  }
  return out;
}

TEST(StyleMap, PropertyNumbersAreEqualExactlyForEqualNames) {
  // Names of every length up to 40 bytes, with near twins that differ in
  // one byte at the start, the middle or the end, or only in length.
  std::vector<std::string> names;
  for (std::size_t length = 0; length <= 40; ++length) {
    std::string name;
    for (std::size_t i = 0; i < length; ++i) name.push_back(static_cast<char>('a' + i % 26));
    names.push_back(name);
    for (const std::size_t at : {std::size_t{0}, length / 2, length - 1}) {
      if (length == 0) break;
      std::string twin = name;
      twin[at] = '-';
      names.push_back(twin);
    }
  }
  std::vector<css::Declaration> declarations;
  for (int round = 0; round < 2; ++round) {
    for (const std::string& name : names) declarations.push_back(css::Declaration{name, "v"});
  }
  const StyleMap styles(declarations);
  for (std::size_t a = 0; a < declarations.size(); ++a) {
    for (std::size_t b = 0; b < declarations.size(); ++b) {
      const bool same_name = declarations[a].name == declarations[b].name;
      const bool same_number = styles.property_of(static_cast<std::uint32_t>(a)) ==
                               styles.property_of(static_cast<std::uint32_t>(b));
      ASSERT_EQ(same_name, same_number) << "«" << declarations[a].name << "» «" << declarations[b].name << "»";
    }
  }
}

TEST(StyleMap, AgreesWithPlainListsWhateverTheFolds) {
  // 100 properties, two declarations per property.
  std::vector<std::string> names;
  std::vector<std::string> values;
  std::vector<css::Declaration> declarations;
  for (int p = 0; p < 100; ++p) names.push_back(std::string("p").append(std::to_string(p)));
  for (int d = 0; d < 200; ++d) values.push_back(std::string("v").append(std::to_string(d)));
  for (int d = 0; d < 200; ++d) declarations.push_back(css::Declaration{names[d % 100], values[d]});

  struct Plain {
    std::uint32_t declaration;
    std::uint32_t weight;
  };
  std::mt19937 random(5);
  for (int round = 0; round < 40; ++round) {
    const int elements = 2 + static_cast<int>(random() % 100);
    // The log resolved only at the end, or every so many applications.
    const std::size_t log_limits[] = {0, 1, 7, 60};
    const std::size_t log_limit = log_limits[round % 4];
    StyleMapBuilder builder(declarations, static_cast<std::size_t>(elements) + 2, log_limit);
    std::vector<std::vector<Plain>> plain(static_cast<std::size_t>(elements) + 2);
    std::vector<int> order;
    for (int piece = 0; piece < 40; ++piece) {
      // A rule: distinct properties, some important, with one specificity.
      std::vector<StyleEntry> winners;
      std::vector<bool> used(100);
      const int count = static_cast<int>(random() % 30);
      for (int k = 0; k < count; ++k) {
        const auto d = static_cast<std::uint32_t>(random() % 200);
        if (used[d % 100]) continue;
        used[d % 100] = true;
        winners.push_back(StyleEntry{d, random() % 4 == 0 ? StyleEntry::kImportant : 0});
      }
      const auto specificity = static_cast<std::uint32_t>(random() % 3);
      const std::uint32_t application = builder.add_application(builder.add_winners(winners), specificity);
      // The elements it matches, in order, some of them styled for the
      // first time; runs of elements alike, so that some maps come out the
      // same as the one before.
      const int stride = 1 + static_cast<int>(random() % 3);
      for (int e = 2; e < elements + 2; ++e) {
        if ((e / stride) % 3 == static_cast<int>(random() % 3)) continue;
        builder.apply(html::NodeId::new_(static_cast<std::size_t>(e)), application);
        if (std::find(order.begin(), order.end(), e) == order.end()) order.push_back(e);
        std::vector<Plain>& list = plain[static_cast<std::size_t>(e)];
        for (const StyleEntry& w : winners) {
          const Plain entry{w.declaration, w.weight | specificity};
          auto old = std::find_if(list.begin(), list.end(),
                                  [&](const Plain& p) { return names[p.declaration % 100] == names[w.declaration % 100]; });
          if (old == list.end()) {
            list.push_back(entry);
          } else if (entry.weight >= old->weight) {
            *old = entry;
          }
        }
      }
    }
    const StyleMap styles = std::move(builder).finish();
    std::vector<int> seen;
    // By run number, the entries of the maps of that number: one run each.
    std::vector<const StyleEntry*> run_entries(styles.run_count());
    styles.for_each([&](html::NodeId id, const ElementStyleMap& map) {
      seen.push_back(static_cast<int>(id.value()));
      ASSERT_LT(map.run(), styles.run_count()) << "round " << round;
      const StyleEntry*& entries = run_entries[map.run()];
      if (entries == nullptr) entries = map.entries().data();
      EXPECT_EQ(entries, map.entries().data()) << "round " << round << ", element " << id.value();
      std::string expected;
      for (const Plain& p : plain[id.value()]) {
        expected += names[p.declaration % 100] + "=" + values[p.declaration] + "@" +
                    std::to_string(p.weight & ~StyleEntry::kImportant) +
                    ((p.weight & StyleEntry::kImportant) != 0 ? "!" : "") + " ";
      }
      EXPECT_EQ(render(map), expected) << "round " << round << ", element " << id.value();
    });
    EXPECT_EQ(seen, order) << "round " << round;
    EXPECT_EQ(styles.size(), order.size()) << "round " << round;
  }
}

TEST(StyleMap, SharedEntriesSortAlikeAndTakenMapsStayValid) {
  std::vector<css::Declaration> declarations;
  std::vector<std::string> names;
  for (int d = 0; d < 40; ++d) names.push_back(std::string("p").append(std::to_string(d)));
  for (int d = 0; d < 40; ++d) declarations.push_back(css::Declaration{names[d], "v"});
  StyleMapBuilder builder(declarations, 8);
  // 40 entries, then, for one element only, every other one again with a
  // falling specificity: past the insertion sort's reach.
  std::vector<StyleEntry> winners;
  for (std::uint32_t d = 0; d < 40; ++d) winners.push_back(StyleEntry{d, 0});
  const std::uint32_t all = builder.add_application(builder.add_winners(winners), 0);
  for (const std::size_t node : {2, 3, 5}) builder.apply(html::NodeId::new_(node), all);
  for (std::uint32_t d = 0; d < 40; d += 2) {
    const StyleEntry entry{d, 0};
    builder.apply(html::NodeId::new_(5), builder.add_application(builder.add_winners(std::span(&entry, 1)), 40 - d));
  }
  StyleMap styles = std::move(builder).finish();
  auto first = styles.take(html::NodeId::new_(2));
  auto second = styles.take(html::NodeId::new_(3));
  auto changed = styles.take(html::NodeId::new_(5));
  ASSERT_TRUE(first && second && changed);
  EXPECT_FALSE(styles.take(html::NodeId::new_(2)));
  EXPECT_EQ(styles.size(), 0u);
  // Maps that came out the same share their entries, and their number.
  EXPECT_EQ(first->entries().data(), second->entries().data());
  EXPECT_EQ(first->run(), second->run());
  EXPECT_NE(first->run(), changed->run());
  first->sort_by_specificity();
  changed->sort_by_specificity();
  // Stable: equal specificities keep their order; the shared entries are
  // sorted for both.
  std::string sorted;
  for (const auto& item : *changed) sorted += std::string(item.name) + ":" + std::to_string(item.specificity) + " ";
  std::string expected;
  for (std::uint32_t d = 1; d < 40; d += 2) expected += names[d] + ":0 ";
  for (std::uint32_t d = 38;; d -= 2) {
    expected += names[d] + ":" + std::to_string(40 - d) + " ";
    if (d == 0) break;
  }
  EXPECT_EQ(sorted, expected);
  std::string unchanged;
  for (const auto& item : *second) unchanged += std::string(item.name) + " ";
  std::string all_names;
  for (std::uint32_t d = 0; d < 40; ++d) all_names += names[d] + " ";
  EXPECT_EQ(unchanged, all_names);
}

}  // namespace
}  // namespace morvane
