#include "options.h"

#include <memory>
#include <string_view>
#include <utility>

#include "convert.h"
#include "lib/stylesheet_cache.h"
#include "url/url.h"

namespace morvane::node {
namespace {

BindingError failure(napi_status status, std::string reason) {
  return BindingError{normalize_status(status), std::move(reason)};
}

// A property and its type; an absent (undefined) property reads as nothing.
struct Property {
  napi_value value;
  napi_valuetype type;
};

Result<std::optional<Property>> get_property(napi_env env, napi_value object, const char* field) {
  Property property;
  napi_status status = napi_get_named_property(env, object, field, &property.value);
  if (status != napi_ok)
    return std::unexpected(failure(status, "Failed to get property with field `" + std::string(field) + "`"));
  status = napi_typeof(env, property.value, &property.type);
  if (status != napi_ok)
    return std::unexpected(failure(status, "Failed to read the type of field `" + std::string(field) + "`"));
  // null is not absent: it reaches the reader and fails there.
  if (property.type == napi_undefined) return std::nullopt;
  return property;
}

Result<bool> to_bool(napi_env env, const Property& property) {
  bool value = false;
  const napi_status status = napi_get_value_bool(env, property.value, &value);
  if (status != napi_ok) return std::unexpected(failure(status, "Failed to convert napi value into a boolean"));
  return value;
}

Result<std::uint32_t> to_uint32(napi_env env, const Property& property) {
  // Node truncates: fractions dropped, values taken modulo 2^32.
  std::uint32_t value = 0;
  const napi_status status = napi_get_value_uint32(env, property.value, &value);
  if (status != napi_ok) {
    return std::unexpected(failure(status, "Failed to convert napi value " + std::string(type_name(property.type)) +
                                               " into an unsigned 32-bit integer"));
  }
  return value;
}

Result<std::string> to_text(napi_env env, const Property& property) { return to_string(env, property.value); }

Result<OptionsRecord::Cache> to_cache(napi_env env, const Property& property) {
  // Reading a property of null would throw a TypeError without a code; any
  // other value reads as an object (a primitive has no `size`).
  if (property.type == napi_null)
    return std::unexpected(
        BindingError{napi_object_expected, "Failed to convert napi value Null into a StylesheetCache object"});
  auto size = get_property(env, property.value, "size");
  if (!size) return std::unexpected(std::move(size.error()).with_suffix(" on StylesheetCache.size"));
  if (!*size) return std::unexpected(BindingError{napi_invalid_arg, "Missing field `size`"});
  auto value = to_uint32(env, **size);
  if (!value) return std::unexpected(std::move(value.error()).with_suffix(" on StylesheetCache.size"));
  return OptionsRecord::Cache{*value};
}

// A marker of a code block: a non-empty string.
Result<std::string> to_marker(napi_env env, napi_value object, const char* field) {
  auto property = get_property(env, object, field);
  if (!property) return std::unexpected(std::move(property.error()));
  if (!*property) return std::unexpected(BindingError{napi_invalid_arg, "Missing field `" + std::string(field) + "`"});
  auto text = to_string(env, (*property)->value);
  if (!text)
    return std::unexpected(std::move(text.error()).with_suffix(std::string(" on CodeBlock.") + field));
  if (text->empty())
    return std::unexpected(
        BindingError{napi_invalid_arg, std::string("Code block markers must not be empty on CodeBlock.") + field});
  return text;
}

// `true` (the default markers), `false` (none) or an array of
// `{ start, end }` objects. A failure inside the array names the element:
// " on Options.codeBlocks[1]"; the caller adds nothing more.
Result<std::vector<CodeBlockMarkers>> to_code_blocks(napi_env env, const Property& property) {
  constexpr std::string_view kSuffix = " on Options.codeBlocks";
  if (property.type == napi_boolean) {
    auto on = to_bool(env, property);
    if (!on) return std::unexpected(std::move(on.error()).with_suffix(kSuffix));
    return *on ? default_code_block_markers() : std::vector<CodeBlockMarkers>();
  }
  bool is_array = false;
  napi_status status = napi_is_array(env, property.value, &is_array);
  if (status != napi_ok) return std::unexpected(failure(status, std::string("Failed to read Options.codeBlocks")));
  if (!is_array) {
    return std::unexpected(BindingError{
        napi_array_expected, "Failed to convert napi value " + std::string(type_name(property.type)) +
                                 " into true or an array of code block markers" + std::string(kSuffix)});
  }
  std::uint32_t length = 0;
  status = napi_get_array_length(env, property.value, &length);
  if (status != napi_ok)
    return std::unexpected(failure(status, "Failed to read the length of Options.codeBlocks"));
  if (length > kMaxCodeBlockMarkers) {
    return std::unexpected(BindingError{napi_invalid_arg, "At most " + std::to_string(kMaxCodeBlockMarkers) +
                                                              " code block markers are allowed" +
                                                              std::string(kSuffix)});
  }
  std::vector<CodeBlockMarkers> markers;
  markers.reserve(length);
  for (std::uint32_t i = 0; i < length; ++i) {
    const std::string where = std::string(kSuffix) + "[" + std::to_string(i) + "]";
    napi_value element;
    status = napi_get_element(env, property.value, i, &element);
    napi_valuetype type = napi_undefined;
    if (status == napi_ok) status = napi_typeof(env, element, &type);
    if (status != napi_ok) return std::unexpected(failure(status, "Failed to read an element" + where));
    if (type != napi_object) {
      return std::unexpected(BindingError{napi_object_expected, "Failed to convert napi value " +
                                                                    std::string(type_name(type)) +
                                                                    " into a CodeBlock object" + where});
    }
    auto start = to_marker(env, element, "start");
    if (!start) return std::unexpected(std::move(start.error()).with_suffix(where));
    auto end = to_marker(env, element, "end");
    if (!end) return std::unexpected(std::move(end.error()).with_suffix(where));
    markers.push_back(CodeBlockMarkers{std::move(*start), std::move(*end)});
  }
  return markers;
}

// Reads one field into `slot`; a failure gets " on Options.<field>".
template <typename T, typename Reader>
Result<void> read_field(napi_env env, napi_value object, const char* field, std::optional<T>& slot, Reader reader) {
  auto property = get_property(env, object, field);
  if (property && *property) {
    auto value = reader(env, **property);
    if (value) {
      slot = std::move(*value);
      return {};
    }
    property = std::unexpected(std::move(value.error()));
  }
  if (!property) return std::unexpected(std::move(property.error()).with_suffix(" on Options." + std::string(field)));
  return {};
}

}  // namespace

Result<std::optional<OptionsRecord>> read_options(napi_env env, napi_value value) {
  napi_valuetype type;
  const napi_status status = napi_typeof(env, value, &type);
  if (status != napi_ok)
    return std::unexpected(failure(status, "Failed to convert the options value into an optional Options object"));
  if (type == napi_undefined || type == napi_null) return std::nullopt;

  // Fields in the table's order; the first failure stops the reading.
  OptionsRecord record;
  Result<void> read = read_field(env, value, "inlineStyleTags", record.inline_style_tags, to_bool);
  if (read) read = read_field(env, value, "keepStyleTags", record.keep_style_tags, to_bool);
  if (read) read = read_field(env, value, "keepLinkTags", record.keep_link_tags, to_bool);
  if (read) read = read_field(env, value, "keepAtRules", record.keep_at_rules, to_bool);
  if (read) read = read_field(env, value, "minifyCss", record.minify_css, to_bool);
  if (read) read = read_field(env, value, "baseUrl", record.base_url, to_text);
  if (read) read = read_field(env, value, "loadRemoteStylesheets", record.load_remote_stylesheets, to_bool);
  if (read) read = read_field(env, value, "cache", record.cache, to_cache);
  if (read) read = read_field(env, value, "extraCss", record.extra_css, to_text);
  if (read) read = read_field(env, value, "preallocateNodeCapacity", record.preallocate_node_capacity, to_uint32);
  if (read) read = read_field(env, value, "keepPseudoRules", record.keep_pseudo_rules, to_bool);
  if (read) read = read_field(env, value, "resolveCssVariables", record.resolve_css_variables, to_bool);
  if (read) read = read_field(env, value, "applyTableAttributes", record.apply_table_attributes, to_bool);
  if (read) read = read_field(env, value, "stripImportant", record.strip_important, to_bool);
  if (!read) return std::unexpected(std::move(read.error()));
  // Its errors carry their own suffix, which names the array element.
  auto code_blocks = get_property(env, value, "codeBlocks");
  if (!code_blocks) return std::unexpected(std::move(code_blocks.error()).with_suffix(" on Options.codeBlocks"));
  if (*code_blocks) {
    auto markers = to_code_blocks(env, **code_blocks);
    if (!markers) return std::unexpected(std::move(markers.error()));
    record.code_blocks = std::move(*markers);
  }
  return record;
}

Result<InlineOptions> build_inline_options(std::optional<OptionsRecord> record) {
  InlineOptions options;
  if (!record) return options;
  if (record->base_url) {
    auto parsed = url::parse(*record->base_url);
    if (!parsed) {
      return std::unexpected(BindingError{
          napi_invalid_arg, std::string(url::description(parsed.error())) + ": " + *record->base_url});
    }
    options.base_url = std::move(*parsed);
  }
  options.extra_css = std::move(record->extra_css);
  if (record->cache) {
    if (record->cache->size == 0)
      return std::unexpected(BindingError{napi_generic_failure, "Cache size must be an integer greater than zero"});
    options.cache = std::make_shared<StylesheetCache>(record->cache->size);
  }
  if (record->preallocate_node_capacity) options.preallocate_node_capacity = *record->preallocate_node_capacity;
  options.inline_style_tags = record->inline_style_tags.value_or(options.inline_style_tags);
  options.keep_style_tags = record->keep_style_tags.value_or(options.keep_style_tags);
  options.keep_link_tags = record->keep_link_tags.value_or(options.keep_link_tags);
  options.keep_at_rules = record->keep_at_rules.value_or(options.keep_at_rules);
  options.minify_css = record->minify_css.value_or(options.minify_css);
  options.load_remote_stylesheets = record->load_remote_stylesheets.value_or(options.load_remote_stylesheets);
  options.keep_pseudo_rules = record->keep_pseudo_rules.value_or(options.keep_pseudo_rules);
  options.resolve_css_variables = record->resolve_css_variables.value_or(options.resolve_css_variables);
  options.apply_table_attributes = record->apply_table_attributes.value_or(options.apply_table_attributes);
  options.strip_important = record->strip_important.value_or(options.strip_important);
  if (record->code_blocks) options.code_blocks = std::move(*record->code_blocks);
  return options;
}

}  // namespace morvane::node
