#include "inliner/style_map_builder.h"

#include <algorithm>
#include <utility>

namespace morvane {
namespace {

// The log is resolved once it holds this many applications per node (or,
// for small documents, this many in all): memory stays a few words per
// node, and each fold's pass over the nodes is paid for by the log it
// empties.
constexpr std::size_t kFoldPerNode = 4;
constexpr std::size_t kFoldMinimum = std::size_t{1} << 16;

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
  return static_cast<std::uint32_t>(winner_sets_.size() - 1);
}

std::uint32_t StyleMapBuilder::add_application(std::uint32_t winners, css::Specificity specificity) {
  check_invariant(applications_.size() < StyleMap::kAbsent, "Size overflow");
  applications_.push_back(Application{winner_sets_[winners], specificity});
  return static_cast<std::uint32_t>(applications_.size() - 1);
}

void StyleMapBuilder::resolve(const Application& application, std::vector<StyleEntry>& entries, std::size_t start) {
  const StyleEntry* w = winners_.data() + application.winners.first;
  const StyleEntry* const end = w + application.winners.size;
  for (; w != end; ++w) {
    const StyleEntry entry{w->declaration, w->weight | application.specificity};
    Slot& slot = slots_[styles_.property_of(w->declaration)];
    if (slot.stamp != stamp_) {
      slot = Slot{stamp_, static_cast<std::uint32_t>(entries.size() - start)};
      entries.push_back(entry);
    } else if (StyleEntry& old = entries[start + slot.position]; entry.weight >= old.weight) {
      old = entry;
    }
  }
}

void StyleMapBuilder::fold() {
  StyleMap& s = styles_;
  if (s.runs_.size() < nodes_) s.runs_.resize(nodes_);

  // A counting sort of the log by node. Counting also finds the elements
  // applied to for the first time, in the order they were.
  starts_.assign(nodes_ + 1, 0);
  for (const Applied& a : log_) {
    if (starts_[a.node]++ == 0 && !s.runs_[a.node].present()) s.order_.push_back(a.node);
  }
  std::uint32_t total = 0;
  for (std::uint32_t& start : starts_) {
    total += start;
    start = total;  // for now, where the node's applications end
  }
  sorted_.resize(log_.size());
  // From the back, so that each node's applications keep their order and
  // starts_ ends up holding where they start.
  for (std::size_t i = log_.size(); i-- > 0;) sorted_[--starts_[log_[i].node]] = log_[i].application;

  std::vector<StyleEntry> entries;
  entries.reserve(s.entries_.size() + log_.size());
  std::size_t text_size = 0;
  // The last map resolved: what it was made of and what it came to. A node
  // made of the same gets the same entries.
  struct Last {
    StyleMap::Run old;
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
    StyleMap::Run run;
    std::size_t text_size = 0;
    bool valid = false;
  } last;
  for (std::size_t node = 0; node < nodes_; ++node) {
    StyleMap::Run& run = s.runs_[node];
    const std::uint32_t begin = starts_[node];
    const std::uint32_t end = starts_[node + 1];
    if (begin == end && !run.present()) continue;
    const StyleMap::Run old = run;
    if (last.valid && old.first == last.old.first && old.size == last.old.size && end - begin == last.end - last.begin &&
        std::equal(sorted_.begin() + begin, sorted_.begin() + end, sorted_.begin() + last.begin)) {
      run = last.run;
      text_size += last.text_size;
      continue;
    }
    const std::size_t start = entries.size();
    if (old.present()) {
      ++stamp_;
      for (std::uint32_t k = 0; k < old.size; ++k) {
        const StyleEntry e = s.entries_[old.first + k];
        slots_[s.property_of(e.declaration)] = Slot{stamp_, k};
        entries.push_back(e);
      }
      for (std::uint32_t i = begin; i < end; ++i) resolve(applications_[sorted_[i]], entries, start);
    } else if (end - begin == 1) {
      // One application to a new map: its winners are distinct properties.
      const Application& a = applications_[sorted_[begin]];
      for (std::uint32_t k = 0; k < a.winners.size; ++k) {
        const StyleEntry& w = winners_[a.winners.first + k];
        entries.push_back(StyleEntry{w.declaration, w.weight | a.specificity});
      }
    } else {
      ++stamp_;
      for (std::uint32_t i = begin; i < end; ++i) resolve(applications_[sorted_[i]], entries, start);
    }
    check_invariant(entries.size() < StyleMap::kAbsent, "Size overflow");
    run = StyleMap::Run{static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(entries.size() - start)};
    std::size_t run_text_size = 0;
    for (std::size_t k = start; k < entries.size(); ++k) run_text_size += s.text_size_of(entries[k].declaration);
    text_size += run_text_size;
    last = Last{old, begin, end, run, run_text_size, true};
  }
  s.entries_ = std::move(entries);
  s.text_size_ = text_size;
  s.live_ = s.order_.size();
  log_.clear();
}

StyleMap StyleMapBuilder::finish() && {
  if (!log_.empty()) fold();
  return std::move(styles_);
}

}  // namespace morvane
