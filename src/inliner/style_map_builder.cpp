#include "inliner/style_map_builder.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "base/open_table.h"

namespace morvane {
namespace {

// The log is resolved once it holds this many applications per node (or,
// for small documents, this many in all): memory stays a few words per
// node, and each fold's pass over the nodes is paid for by the log it
// empties.
constexpr std::size_t kFoldPerNode = 4;
constexpr std::size_t kFoldMinimum = std::size_t{1} << 16;

// The distinct maps a fold remembers, to give nodes made of the same the
// same entries (and so one style attribute, written once): a large
// document's elements come in thousands of shapes, each shared by a few;
// the table stays under a megabyte.
constexpr std::size_t kMostShapes = 8192;

}  // namespace

StyleMapBuilder::StyleMapBuilder(std::span<const css::Declaration> declarations, std::size_t nodes,
                                 std::size_t log_limit)
    : styles_(declarations),
      nodes_(nodes),
      fold_limit_(log_limit != 0 ? log_limit
                                 : std::min(std::max(kFoldMinimum, nodes * kFoldPerNode),
                                            std::size_t{StyleMap::kAbsent / 2})),
      slots_(styles_.property_count()) {
  check_invariant(nodes < StyleMap::kAbsent, "Size overflow");
}

std::uint32_t StyleMapBuilder::add_winners(std::span<const StyleEntry> winners) {
  check_invariant(winners_.size() + winners.size() < StyleMap::kAbsent && winner_sets_.size() < StyleMap::kAbsent,
                  "Size overflow");
  winner_sets_.push_back(Winners{static_cast<std::uint32_t>(winners_.size()), static_cast<std::uint32_t>(winners.size())});
  winners_.insert(winners_.end(), winners.begin(), winners.end());
  for (const StyleEntry& w : winners) winner_properties_.push_back(styles_.property_of(w.declaration));
  return static_cast<std::uint32_t>(winner_sets_.size() - 1);
}

std::uint32_t StyleMapBuilder::add_application(std::uint32_t winners, css::Specificity specificity) {
  check_invariant(applications_.size() < StyleMap::kAbsent, "Size overflow");
  applications_.push_back(Application{winner_sets_[winners], specificity});
  return static_cast<std::uint32_t>(applications_.size() - 1);
}

void StyleMapBuilder::new_stamp() {
  if (++stamp_ == 0) [[unlikely]] {
    std::fill(slots_.begin(), slots_.end(), Slot{});
    stamp_ = 1;
  }
}

// Inlined into the fold's loop over a map's applications, where most of
// the fold's work is.
[[gnu::always_inline]] inline StyleEntry* StyleMapBuilder::resolve(const Application& application, StyleEntry* start,
                                                                  StyleEntry* end) {
  const StyleEntry* w = winners_.data() + application.winners.first;
  const std::uint32_t* property = winner_properties_.data() + application.winners.first;
  for (const StyleEntry* const last = w + application.winners.size; w != last; ++w, ++property) {
    const StyleEntry entry{w->declaration, w->weight | application.specificity};
    Slot& slot = slots_[*property];
    if (slot.stamp != stamp_) {
      slot = Slot{stamp_, static_cast<std::uint32_t>(end - start)};
      *end++ = entry;
    } else if (StyleEntry& old = start[slot.position]; entry.weight >= old.weight) {
      old = entry;
    }
  }
  return end;
}

bool StyleMapBuilder::same_shape(const Shape& shape, std::uint32_t old, std::uint32_t begin,
                                 std::uint32_t end) const {
  if (shape.old != old || shape.end - shape.begin != end - begin) return false;
  for (std::uint32_t i = begin, j = shape.begin; i < end; ++i, ++j) {
    if (sorted_[i] != sorted_[j]) return false;
  }
  return true;
}

void StyleMapBuilder::fold() {
  StyleMap& s = styles_;
  if (s.run_of_.size() < nodes_) {
    s.run_of_.resize(nodes_, StyleMap::kAbsent);
    seen_.resize((nodes_ + 63) / 64);
  }

  // A counting sort of the log by node, over the nodes seen so far (a set
  // of bits, so that nodes no rule matched cost next to nothing). Counting
  // also finds the elements applied to for the first time, in the order
  // they were.
  starts_.assign(nodes_, 0);
  for (const Applied& a : log_) {
    if (starts_[a.node]++ == 0 && !is_seen(a.node)) {
      seen_[a.node / 64] |= std::uint64_t{1} << (a.node % 64);
      s.order_.push_back(a.node);
    }
  }
  std::uint32_t total = 0;
  for_each_seen([&](std::uint32_t node) {
    const std::uint32_t count = starts_[node];
    starts_[node] = total;
    total += count;
  });
  sorted_.resize(log_.size());
  // In log order, so that each node's applications keep theirs; starts_
  // ends up holding where each node's applications end.
  for (const Applied& a : log_) sorted_[starts_[a.node]++] = a.application;

  // The maps' entries, written from the front into a block that grows, by
  // doubling, whenever the next map might not fit: it holds the entries
  // written, and room for one map more.
  std::size_t capacity = s.entries_size_ + log_.size() + 16;
  check_invariant(capacity < StyleMap::kAbsent, "Size overflow");
  auto entries = std::make_unique_for_overwrite<StyleEntry[]>(capacity);
  std::size_t used = 0;
  const auto make_room = [&](std::size_t need) {
    if (capacity - used >= need) return;
    const std::size_t larger = std::max(capacity * 2, used + need);
    check_invariant(larger < StyleMap::kAbsent, "Size overflow");
    auto block = std::make_unique_for_overwrite<StyleEntry[]>(larger);
    std::copy_n(entries.get(), used, block.get());
    entries = std::move(block);
    capacity = larger;
  };
  std::size_t text_size = 0;
  // Shapes of earlier folds are stale: their fold number is another.
  ++folds_;
  lone_runs_.resize(applications_.size());
  new_runs_.clear();
  std::size_t shapes_used = 0;
  const auto is_used = [&](const Shape& shape) { return shape.fold == folds_; };
  std::uint32_t begin = 0;
  for_each_seen([&](std::uint32_t node) {
    std::uint32_t& run = s.run_of_[node];
    const std::uint32_t end = starts_[node];
    const std::uint32_t old_number = run;
    const bool had_map = old_number != StyleMap::kAbsent;
    const StyleMap::Run old = had_map ? s.runs_[old_number] : StyleMap::Run{};
    // A node made of the same as one resolved before gets the same entries:
    // a new map of one application, as most are, is found by the
    // application; any other by its shape.
    const bool lone = !had_map && end - begin == 1;
    if (lone) {
      const LoneRun& earlier = lone_runs_[sorted_[begin]];
      if (earlier.fold == folds_) {
        run = earlier.run;
        text_size += earlier.text_size;
        begin = end;
        return;
      }
    }
    // A map holds each property once, and this one at most what it held
    // and what its applications bring.
    std::size_t need = old.size;
    std::uint64_t hash = (std::uint64_t{old_number} + 1) * 0x9E3779B97F4A7C15ull;
    for (std::uint32_t i = begin; i < end; ++i) {
      hash = (hash ^ sorted_[i]) * 0xFF51AFD7ED558CCDull;
      need += applications_[sorted_[i]].winners.size;
    }
    hash ^= hash >> 29;
    for (std::size_t i = hash & (shapes_.size() - 1); !lone && !shapes_.empty() && is_used(shapes_[i]);
         i = (i + 1) & (shapes_.size() - 1)) {
      const Shape& shape = shapes_[i];
      if (shape.hash == hash && same_shape(shape, old_number, begin, end)) {
        run = shape.run;
        text_size += shape.text_size;
        begin = end;
        return;
      }
    }
    make_room(std::min<std::size_t>(need, property_count()));
    StyleEntry* const start = entries.get() + used;
    StyleEntry* written = start;
    if (had_map) {
      new_stamp();
      for (std::uint32_t k = 0; k < old.size; ++k) {
        const StyleEntry e = s.entries_[old.first + k];
        slots_[s.property_of(e.declaration)] = Slot{stamp_, k};
        *written++ = e;
      }
      for (std::uint32_t i = begin; i < end; ++i) written = resolve(applications_[sorted_[i]], start, written);
    } else if (end - begin == 1) {
      // One application to a new map: its winners are distinct properties.
      const Application& a = applications_[sorted_[begin]];
      for (std::uint32_t k = 0; k < a.winners.size; ++k) {
        const StyleEntry& w = winners_[a.winners.first + k];
        *written++ = StyleEntry{w.declaration, w.weight | a.specificity};
      }
    } else {
      new_stamp();
      for (std::uint32_t i = begin; i < end; ++i) written = resolve(applications_[sorted_[i]], start, written);
    }
    run = static_cast<std::uint32_t>(new_runs_.size());
    new_runs_.push_back(StyleMap::Run{static_cast<std::uint32_t>(used), static_cast<std::uint32_t>(written - start)});
    used = static_cast<std::size_t>(written - entries.get());
    std::size_t run_text_size = 0;
    for (const StyleEntry* e = start; e != written; ++e) run_text_size += s.text_sizes_[e->declaration];
    text_size += run_text_size;
    if (lone) {
      lone_runs_[sorted_[begin]] = LoneRun{run, run_text_size, folds_};
    } else if (shapes_used < kMostShapes) {
      if ((shapes_used + 1) * 2 > shapes_.size())
        base::grow_open_table(shapes_, 32, is_used, [](const Shape& shape) { return shape.hash; });
      std::size_t i = hash & (shapes_.size() - 1);
      while (is_used(shapes_[i])) i = (i + 1) & (shapes_.size() - 1);
      shapes_[i] = Shape{hash, old_number, begin, end, run, run_text_size, folds_};
      ++shapes_used;
    }
    begin = end;
  });
  s.entries_ = std::move(entries);
  s.entries_size_ = used;
  std::swap(s.runs_, new_runs_);
  s.text_size_ = text_size;
  s.live_ = s.order_.size();
  log_.clear();
}

StyleMap StyleMapBuilder::finish() && {
  if (!log_.empty()) fold();
  return std::move(styles_);
}

}  // namespace morvane
