#pragma once
// The options object of `inline` and `inlineFragment`: read field by field,
// then turned into the inliner's InlineOptions.

#include <node_api.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "binding_error.h"
#include "lib/inline_options.h"

namespace morvane::node {

// The fields of the options object that read_options reads.
inline constexpr std::size_t kOptionFieldCount = 15;

// The converted but not yet validated options; absent fields are nullopt.
struct OptionsRecord {
  struct Cache {
    std::uint32_t size = 0;
  };
  std::optional<bool> inline_style_tags;
  std::optional<bool> keep_style_tags;
  std::optional<bool> keep_link_tags;
  std::optional<bool> keep_at_rules;
  std::optional<bool> minify_css;
  std::optional<std::string> base_url;
  std::optional<bool> load_remote_stylesheets;
  std::optional<Cache> cache;
  std::optional<std::string> extra_css;
  std::optional<std::uint32_t> preallocate_node_capacity;
  std::optional<bool> keep_pseudo_rules;
  std::optional<bool> resolve_css_variables;
  std::optional<bool> apply_table_attributes;
  std::optional<bool> strip_important;
  // `true` reads as the default markers, `false` as none.
  std::optional<std::vector<CodeBlockMarkers>> code_blocks;
};

// Nothing for `undefined` and `null`. Any other value is read through
// property access, so a primitive yields a record with every field absent.
// The first bad field (in the order above) is reported, with its suffix.
[[nodiscard]] Result<std::optional<OptionsRecord>> read_options(napi_env env, napi_value value);

// Parses the base URL and creates the cache; nothing gives the defaults.
[[nodiscard]] Result<InlineOptions> build_inline_options(std::optional<OptionsRecord> record);

}  // namespace morvane::node
