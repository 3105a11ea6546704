#pragma once
// The serializer's switches for one call.

#include <optional>
#include <string_view>

#include "inliner/input_kind.h"
#include "inliner/substituted_values.h"

namespace morvane::html {

class WrittenNodes;

struct SerializeOptions {
  std::optional<std::string_view> at_rules_text;  // present only when at-rules are kept
  bool keep_style_tags = false;
  bool keep_link_tags = false;
  bool minify_css = false;
  InputKind mode = InputKind::Document;
  // Inlined declarations are written without their importance marker.
  bool strip_important = false;
  // img, table, td, th and body get attributes derived from their style.
  bool apply_table_attributes = false;
  // Values to write in place of recorded ones (var() substituted); null:
  // none.
  const SubstitutedValues* substituted = nullptr;
  // The bare placeholder opener of template code (lib/code_blocks.h); a
  // style attribute item holding it that does not parse is kept as
  // written. Empty: no template code.
  std::string_view code_block_opener;
  // Told of every node the walk has written with all its content, whose
  // memory it then gives back; null: nothing is given back.
  WrittenNodes* written = nullptr;
};

}  // namespace morvane::html
