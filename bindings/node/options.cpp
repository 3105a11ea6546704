#include "options.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "convert.h"
#include "options_script.h"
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

// The fields in the table's order, the order they are read in; the first
// failure stops the reading.
enum class FieldKind { Bool, Text, Uint32, Cache, CodeBlocks };
struct Field {
  const char* name;
  FieldKind kind;
  std::optional<bool> OptionsRecord::*flag = nullptr;         // Bool fields
  std::optional<std::string> OptionsRecord::*text = nullptr;  // Text fields
};
constexpr std::array<Field, kOptionFieldCount> kFields = {{
    {"inlineStyleTags", FieldKind::Bool, &OptionsRecord::inline_style_tags},
    {"keepStyleTags", FieldKind::Bool, &OptionsRecord::keep_style_tags},
    {"keepLinkTags", FieldKind::Bool, &OptionsRecord::keep_link_tags},
    {"keepAtRules", FieldKind::Bool, &OptionsRecord::keep_at_rules},
    {"minifyCss", FieldKind::Bool, &OptionsRecord::minify_css},
    {"baseUrl", FieldKind::Text, nullptr, &OptionsRecord::base_url},
    {"loadRemoteStylesheets", FieldKind::Bool, &OptionsRecord::load_remote_stylesheets},
    {"cache", FieldKind::Cache, nullptr},
    {"extraCss", FieldKind::Text, nullptr, &OptionsRecord::extra_css},
    {"preallocateNodeCapacity", FieldKind::Uint32, nullptr},
    {"keepPseudoRules", FieldKind::Bool, &OptionsRecord::keep_pseudo_rules},
    {"resolveCssVariables", FieldKind::Bool, &OptionsRecord::resolve_css_variables},
    {"applyTableAttributes", FieldKind::Bool, &OptionsRecord::apply_table_attributes},
    {"stripImportant", FieldKind::Bool, &OptionsRecord::strip_important},
    {"codeBlocks", FieldKind::CodeBlocks, nullptr},
}};
// The script returns two bits a field in one number built with JavaScript's
// bitwise operators, which stay non-negative below bit 31.
static_assert(2 * kFields.size() <= 31);

template <typename T>
Result<void> store(Result<T> value, std::optional<T>& slot) {
  if (!value) return std::unexpected(std::move(value.error()));
  slot = std::move(*value);
  return {};
}

// Converts the present value of field `index` into its slot. A failure gets
// " on Options.<field>", but those of codeBlocks carry their own suffix,
// which names the array element.
Result<void> read_value(napi_env env, std::size_t index, const Property& property, OptionsRecord& record) {
  const Field& field = kFields[index];
  Result<void> read;
  switch (field.kind) {
    case FieldKind::Bool:
      read = store(to_bool(env, property), record.*field.flag);
      break;
    case FieldKind::Text:
      read = store(to_text(env, property), record.*field.text);
      break;
    case FieldKind::Uint32:
      read = store(to_uint32(env, property), record.preallocate_node_capacity);
      break;
    case FieldKind::Cache:
      read = store(to_cache(env, property), record.cache);
      break;
    case FieldKind::CodeBlocks:
      return store(to_code_blocks(env, property), record.code_blocks);
  }
  if (!read) return std::unexpected(std::move(read.error()).with_suffix(" on Options." + std::string(field.name)));
  return {};
}

// Reads the fields from `first` on through property access.
Result<void> read_fields(napi_env env, napi_value object, std::size_t first, OptionsRecord& record) {
  for (std::size_t index = first; index < kFields.size(); ++index) {
    auto property = get_property(env, object, kFields[index].name);
    if (!property)
      return std::unexpected(std::move(property.error()).with_suffix(" on Options." + std::string(kFields[index].name)));
    if (!*property) continue;
    if (auto read = read_value(env, index, **property, record); !read) return read;
  }
  return {};
}

// The flags that the script read as booleans: two bits a field, the lower
// saying it is present, the upper its value.
void store_flags(std::uint32_t bits, std::size_t count, OptionsRecord& record) {
  for (std::size_t index = 0; index < count; ++index) {
    const std::uint32_t field_bits = bits >> (2 * index);
    if ((field_bits & 1) == 0) continue;
    const bool on = (field_bits & 2) != 0;
    const Field& field = kFields[index];
    if (field.kind == FieldKind::Bool)
      record.*field.flag = on;
    else  // codeBlocks
      record.code_blocks = on ? default_code_block_markers() : std::vector<CodeBlockMarkers>();
  }
}

std::string options_script_source() {
  // Property reads from JavaScript hit the engine's inline caches, where
  // each read through Node-API creates its key and looks it up afresh. The
  // script reads the fields in order and returns the flags as a number, or
  // stops at the first value that is not absent or a boolean of a boolean
  // field and returns [index, value, flags so far], so that every field is
  // read once and none after the first bad one.
  std::string source = "(function (o) {\n'use strict';\nlet f = 0, v;\n";
  for (std::size_t index = 0; index < kFields.size(); ++index) {
    const Field& field = kFields[index];
    const std::string stop = "return [" + std::to_string(index) + ", v, f];";
    source += "v = o." + std::string(field.name) + ";\nif (v !== void 0) { ";
    if (field.kind == FieldKind::Bool || field.kind == FieldKind::CodeBlocks) {
      source += "if (typeof v !== 'boolean') " + stop + " f |= v ? " + std::to_string(3u << (2 * index)) + " : " +
                std::to_string(1u << (2 * index)) + "; }\n";
    } else {
      source += stop + " }\n";
    }
  }
  source += "return f;\n})";
  return source;
}

// What the script read: the flags, and where it stopped, if it did.
struct ScriptStop {
  std::size_t index;
  napi_value value;
};
struct ScriptRead {
  std::uint32_t flags = 0;
  std::optional<ScriptStop> stop;
};

std::uint32_t to_count(napi_env env, napi_value value, napi_status& status) {
  std::uint32_t number = 0;
  if (status == napi_ok) status = napi_get_value_uint32(env, value, &number);
  return number;
}

// Nothing when the script cannot run here. An exception that a getter or a
// proxy raised stays pending, as it would through property access.
Result<std::optional<ScriptRead>> read_by_script(napi_env env, napi_value object) {
  const napi_value script = options_script(env, options_script_source);
  if (!script) return std::nullopt;
  napi_value receiver;
  napi_value result;
  napi_status status = napi_get_undefined(env, &receiver);
  if (status == napi_ok) status = napi_call_function(env, receiver, script, 1, &object, &result);
  napi_valuetype type = napi_undefined;
  if (status == napi_ok) status = napi_typeof(env, result, &type);
  ScriptRead read;
  if (status == napi_ok && type == napi_number) {
    read.flags = to_count(env, result, status);
  } else if (status == napi_ok) {
    napi_value index, value, flags;
    status = napi_get_element(env, result, 0, &index);
    if (status == napi_ok) status = napi_get_element(env, result, 1, &value);
    if (status == napi_ok) status = napi_get_element(env, result, 2, &flags);
    const std::uint32_t at = to_count(env, index, status);
    read.flags = to_count(env, flags, status);
    if (status == napi_ok && at >= kFields.size()) status = napi_generic_failure;
    read.stop = ScriptStop{at, value};
  }
  if (status != napi_ok) return std::unexpected(failure(status, "Failed to read the options object"));
  return read;
}

}  // namespace

Result<std::optional<OptionsRecord>> read_options(napi_env env, napi_value value) {
  napi_valuetype type;
  const napi_status status = napi_typeof(env, value, &type);
  if (status != napi_ok)
    return std::unexpected(failure(status, "Failed to convert the options value into an optional Options object"));
  if (type == napi_undefined || type == napi_null) return std::nullopt;

  OptionsRecord record;
  // A primitive is read through property access as before: the script would
  // see it as itself, not as the object Node-API converts it to.
  std::optional<ScriptRead> script;
  if (type == napi_object || type == napi_function) {
    auto read = read_by_script(env, value);
    if (!read) return std::unexpected(std::move(read.error()));
    script = std::move(*read);
  }
  if (script && !script->stop) {
    store_flags(script->flags, kFields.size(), record);
    return record;
  }
  std::size_t first = 0;
  if (script) {
    store_flags(script->flags, script->stop->index, record);
    napi_valuetype stop_type;
    const napi_status typed = napi_typeof(env, script->stop->value, &stop_type);
    if (typed != napi_ok) {
      return std::unexpected(failure(typed, "Failed to read the type of field `" +
                                                std::string(kFields[script->stop->index].name) + "` on Options." +
                                                kFields[script->stop->index].name));
    }
    if (auto read = read_value(env, script->stop->index, Property{script->stop->value, stop_type}, record); !read)
      return std::unexpected(std::move(read.error()));
    first = script->stop->index + 1;
  }
  if (auto read = read_fields(env, value, first, record); !read) return std::unexpected(std::move(read.error()));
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
