#pragma once
// The serializer's switches for one call.

#include <optional>
#include <string_view>

#include "inliner/input_kind.h"

namespace morvane::html {

struct SerializeOptions {
  std::optional<std::string_view> at_rules_text;  // present only when at-rules are kept
  bool keep_style_tags = false;
  bool keep_link_tags = false;
  bool minify_css = false;
  InputKind mode = InputKind::Document;
};

}  // namespace morvane::html
