/*
 * Lets the matcher borrow one call's selector caches, which must outlive it.
 */
#include "html/iter/indexed_element.h"

#include "html/iter/selector_caches.h"

namespace morvane::html {

IndexedMatchCaches::IndexedMatchCaches(SelectorCaches& caches)
    : caches_(&caches), stack_(&caches.indexed_match_stack()) {}

// Goes through the node, so unlisted elements work too.
css::SiblingPositions IndexedMatchCaches::sibling_positions(const IndexedElement& element) {
  return caches_->sibling_positions(element.element());
}

}  // namespace morvane::html
