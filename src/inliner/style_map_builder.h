#pragma once
// Builds a StyleMap from the rules' applications as matching finds them:
// each (element, application) is noted in a log, in the order the rules
// apply, and the maps are worked out element after element only at the end.
// Matching visits elements rule by rule, so updating maps as it goes would
// reach for a different element's map at every step; resolving from the
// log grouped by element keeps each map's work in one place and writes the
// maps front to back.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "css/specificity.h"
#include "base/internal_error.h"
#include "css/stylesheet.h"
#include "html/node/node.h"
#include "inliner/style_map.h"

namespace morvane {

class StyleMapBuilder {
 public:
  // Maps over `declarations` (which must outlive the maps) for the elements
  // of a document whose NodeId values stay below `nodes`. `log_limit`, for
  // tests: resolve the log whenever it holds that many applications.
  StyleMapBuilder(std::span<const css::Declaration> declarations, std::size_t nodes, std::size_t log_limit = 0);

  // The property numbers: see StyleMap.
  [[nodiscard]] std::uint32_t property_of(std::uint32_t d) const { return styles_.property_of(d); }
  [[nodiscard]] std::uint32_t property_count() const { return styles_.property_count(); }

  // Notes a rule's winners: entries of distinct properties, each weight
  // holding its kImportant bit and no specificity. Returns their number.
  [[nodiscard]] std::uint32_t add_winners(std::span<const StyleEntry> winners);
  // Notes that winners `winners` apply with `specificity`; returns the
  // application's number.
  [[nodiscard]] std::uint32_t add_application(std::uint32_t winners, css::Specificity specificity);
  // Applies `application` to `element`, after everything applied so far.
  void apply(html::NodeId element, std::uint32_t application) {
    check_invariant(element.value() < nodes_, "Node id out of range");
    log_.push_back(Applied{static_cast<std::uint32_t>(element.value()), application});
    if (log_.size() >= fold_limit_) [[unlikely]]
      fold();
  }

  // The maps. Each property's entry is the winner by the precedence rule
  // (importance, then specificity, a tie going to the later), in the place
  // where the property was first recorded; elements are in the order they
  // were first applied to.
  [[nodiscard]] StyleMap finish() &&;

 private:
  struct Applied {
    std::uint32_t node;
    std::uint32_t application;
  };
  // Entries winners_[first, first + size).
  struct Winners {
    std::uint32_t first;
    std::uint32_t size;
  };
  struct Application {
    Winners winners;
    css::Specificity specificity;
  };
  // Where a property's entry sits in the map being resolved, valid while
  // `stamp` is the current one.
  struct Slot {
    std::uint32_t stamp = 0;
    std::uint32_t position = 0;
  };

  // A map resolved in the current fold: what it was made of (its entries
  // before, and its applications sorted_[begin, end)) and what it came to.
  struct Shape {
    std::uint64_t hash = 0;
    std::uint32_t old = StyleMap::kAbsent;  // its run before, if any
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
    std::uint32_t run = 0;
    std::size_t text_size = 0;
    std::uint64_t fold = 0;  // the fold it was resolved in; 0 for a free slot
  };
  // The map a new node of one application came to, by application.
  struct LoneRun {
    std::uint32_t run = 0;
    std::size_t text_size = 0;
    std::uint64_t fold = 0;  // the fold it was resolved in; 0 for none
  };
  [[nodiscard]] bool same_shape(const Shape& shape, std::uint32_t old, std::uint32_t begin, std::uint32_t end) const;

  // Resolves the log into the maps, on top of what earlier folds left, and
  // empties it: the log stays bounded by the number of nodes, however many
  // rules match each element.
  void fold();
  // Starts resolving a map: no property has a slot yet.
  void new_stamp();
  // Applies `application` to the map being resolved, which runs from
  // `start` to `end`; returns its new end.
  [[nodiscard]] StyleEntry* resolve(const Application& application, StyleEntry* start, StyleEntry* end);

  StyleMap styles_;
  std::size_t nodes_;
  std::size_t fold_limit_;
  std::vector<StyleEntry> winners_;
  std::vector<std::uint32_t> winner_properties_;  // by winner
  std::vector<Winners> winner_sets_;
  std::vector<Application> applications_;
  std::vector<Applied> log_;
  [[nodiscard]] bool is_seen(std::uint32_t node) const {
    return (seen_[node / 64] >> (node % 64) & 1) != 0;
  }
  // Calls f(node) for every node applied to so far, in NodeId order.
  template <typename F>
  void for_each_seen(F&& f) const {
    for (std::size_t word = 0; word < seen_.size(); ++word) {
      for (std::uint64_t bits = seen_[word]; bits != 0; bits &= bits - 1)
        f(static_cast<std::uint32_t>(word * 64 + static_cast<std::size_t>(std::countr_zero(bits))));
    }
  }

  // The nodes applied to so far, a bit each.
  std::vector<std::uint64_t> seen_;
  // Reused by every fold: per node, where its applications start in
  // sorted_, then where they end; the applications grouped by node, each
  // node's in log order.
  std::vector<std::uint32_t> starts_;
  std::vector<std::uint32_t> sorted_;
  std::vector<Shape> shapes_;  // open addressing, at most half full
  std::uint64_t folds_ = 0;
  std::vector<LoneRun> lone_runs_;  // by application
  std::vector<StyleMap::Run> new_runs_;  // the runs a fold makes, by number
  std::vector<Slot> slots_;    // by property
  std::uint32_t stamp_ = 0;
};

}  // namespace morvane
