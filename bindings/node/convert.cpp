#include "convert.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "base/ascii.h"
#include "base/scan.h"
#include "base/spare_buffer.h"
#include "base/utf16.h"
#include "base/utf8.h"

namespace morvane::node {
namespace {

BindingError failure(napi_status status, std::string reason) {
  return BindingError{normalize_status(status), std::move(reason)};
}

// Copies the UTF-8 bytes of a string value (at most `length` of them) into
// one buffer. Node writes the bytes and a terminating NUL, which is cut off
// by returning the copied length; the buffer is never zero-filled first.
// The buffers of input texts, kept from call to call on each thread.
struct InputText;
using SpareInput = base::SpareBuffer<std::string, InputText>;
using SpareUnits = base::SpareBuffer<std::u16string>;

Result<std::string> copy_utf8(napi_env env, napi_value value, std::size_t length) {
  napi_status status = napi_ok;
  std::string text = SpareInput::take();
  text.resize_and_overwrite(length + 1, [&](char* buffer, std::size_t size) {
    std::size_t copied = 0;
    status = napi_get_value_string_utf8(env, value, buffer, size, &copied);
    return status == napi_ok ? copied : 0;
  });
  if (status != napi_ok) return std::unexpected(failure(status, "Failed to read utf8 string, copying its bytes failed"));
  return text;
}

// Describing a value runs JavaScript (getters, toJSON) and may meet values
// with no JSON form; whatever happens, it ends with a short text and leaves
// no exception pending, so the caller's StringExpected error is what throws.

// Descriptions are cut to this many UTF-16 units, the last being "…".
constexpr std::size_t kDescriptionLimit = 200;
// Values visited while writing an object's JSON text, so that properties
// that write nothing (undefined, functions) cannot make the work unbounded.
constexpr std::size_t kMaxVisits = 1000;

void clear_pending_exception(napi_env env) {
  bool pending = false;
  if (napi_is_exception_pending(env, &pending) == napi_ok && pending) {
    napi_value ignored;
    (void)napi_get_and_clear_last_exception(env, &ignored);
  }
}

constexpr bool is_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Whether units[i] and units[i + 1] form a surrogate pair.
bool starts_pair(std::u16string_view units, std::size_t i) {
  return units[i] >= 0xD800 && units[i] <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
         units[i + 1] <= 0xDFFF;
}

// The first units of a string value (one more than a description can show,
// so that the cut can tell it was cut); nothing if it is not a string.
std::optional<std::u16string> string_head(napi_env env, napi_value value) {
  std::u16string units(kDescriptionLimit + 1, u'\0');
  std::size_t copied = 0;
  if (napi_get_value_string_utf16(env, value, units.data(), units.size() + 1, &copied) != napi_ok) {
    clear_pending_exception(env);
    return std::nullopt;
  }
  units.resize(copied);
  return units;
}

std::optional<std::string> head_text(napi_env env, napi_value value) {
  auto units = string_head(env, value);
  if (!units) return std::nullopt;
  return base::utf16_to_utf8(*units);
}

// `text` cut to kDescriptionLimit UTF-16 units, ending in "…" when cut.
std::string cut_description(std::string text, bool known_longer = false) {
  std::size_t units = 0;
  std::size_t keep = 0;  // bytes of the first kDescriptionLimit - 1 units
  for (std::size_t i = 0; i < text.size();) {
    // The text is valid UTF-8 (written from UTF-16 units); a stray byte would
    // count as one unit.
    const std::size_t length = std::max<std::size_t>(base::decode_utf8(std::string_view(text).substr(i)).length, 1);
    const std::size_t width = length == 4 ? 2 : 1;
    if (units + width <= kDescriptionLimit - 1) keep = std::min(i + length, text.size());
    units += width;
    i += length;
  }
  if (units <= kDescriptionLimit && !known_longer) return text;
  text.resize(keep);
  text += "\u2026";
  return text;
}

// A Buffer, typed array, DataView or ArrayBuffer as its type and length
// ("Buffer(5)", "Float64Array(2)", "ArrayBuffer(16)"): serialising the
// content would cost time and memory in proportion to it. Nothing for any
// other value.
std::optional<std::string> binary_description(napi_env env, napi_value value) {
  bool is = false;
  std::size_t length = 0;
  if (napi_is_typedarray(env, value, &is) == napi_ok && is) {
    napi_typedarray_type type;
    if (napi_get_typedarray_info(env, value, &type, &length, nullptr, nullptr, nullptr) != napi_ok) return "Object";
    static constexpr const char* kNames[] = {"Int8Array",    "Uint8Array",    "Uint8ClampedArray", "Int16Array",
                                             "Uint16Array",  "Int32Array",    "Uint32Array",       "Float32Array",
                                             "Float64Array", "BigInt64Array", "BigUint64Array"};
    std::string name = static_cast<std::size_t>(type) < std::size(kNames) ? kNames[type] : "TypedArray";
    // A Buffer is a Uint8Array whose prototype is Buffer.prototype.
    napi_value global, buffer, buffer_prototype, prototype;
    bool same = false;
    if (type == napi_uint8_array && napi_get_global(env, &global) == napi_ok &&
        napi_get_named_property(env, global, "Buffer", &buffer) == napi_ok &&
        napi_get_named_property(env, buffer, "prototype", &buffer_prototype) == napi_ok &&
        napi_get_prototype(env, value, &prototype) == napi_ok &&
        napi_strict_equals(env, prototype, buffer_prototype, &same) == napi_ok && same) {
      name = "Buffer";
    }
    clear_pending_exception(env);
    return name + "(" + std::to_string(length) + ")";
  }
  if (napi_is_dataview(env, value, &is) == napi_ok && is) {
    if (napi_get_dataview_info(env, value, &length, nullptr, nullptr, nullptr) != napi_ok) return "Object";
    return "DataView(" + std::to_string(length) + ")";
  }
  if (napi_is_arraybuffer(env, value, &is) == napi_ok && is) {
    if (napi_get_arraybuffer_info(env, value, nullptr, &length) != napi_ok) return "Object";
    return "ArrayBuffer(" + std::to_string(length) + ")";
  }
  return std::nullopt;
}

// The JSON text of a value as JSON.stringify writes it (toJSON, key order,
// string escapes, undefined and functions left out or written null), but
// only as far as a description can show: it stops after kDescriptionLimit
// UTF-16 units or kMaxVisits values. Values with no JSON form (a cycle, a
// BigInt, a getter or toJSON that throws) make the whole text fail, as they
// make JSON.stringify throw. Binary data inside is written by type and
// length. Boxed primitives are written as the objects they are.
class BoundedJson {
 public:
  explicit BoundedJson(napi_env env) : env_(env) {}

  // The text, or nothing if the value has no JSON form. `cut` tells
  // whether the text stops short of the whole.
  std::optional<std::string> write(napi_value value, bool& cut) {
    napi_value key;
    if (napi_create_string_utf8(env_, "", 0, &key) != napi_ok) return std::nullopt;
    const Step step = write_property(key, value, false);
    clear_pending_exception(env_);
    if (step == Step::Failed || step == Step::Nothing) return std::nullopt;
    cut = step == Step::Full;
    return std::move(text_);
  }

 private:
  enum class Step { Written, Nothing, Full, Failed };

  [[nodiscard]] bool full() const { return units_ >= kDescriptionLimit || visits_ >= kMaxVisits; }

  void emit(std::string_view ascii) {
    text_.append(ascii);
    units_ += ascii.size();
  }

  // A JSON string literal of the string value's first units.
  Step write_string(napi_value value) {
    auto units = string_head(env_, value);
    if (!units) return Step::Failed;
    emit("\"");
    static constexpr char kHex[] = "0123456789abcdef";
    for (std::size_t i = 0; i < units->size() && !full(); ++i) {
      const char16_t c = (*units)[i];
      const bool pair = starts_pair(*units, i);
      switch (c) {
        case u'"': emit("\\\""); continue;
        case u'\\': emit("\\\\"); continue;
        case u'\b': emit("\\b"); continue;
        case u'\f': emit("\\f"); continue;
        case u'\n': emit("\\n"); continue;
        case u'\r': emit("\\r"); continue;
        case u'\t': emit("\\t"); continue;
        default: break;
      }
      if (c < 0x20 || (is_surrogate(c) && !pair)) {
        // Control characters and lone surrogates are escaped.
        const char escape[] = {'\\', 'u', kHex[c >> 12], kHex[(c >> 8) & 0xF], kHex[(c >> 4) & 0xF], kHex[c & 0xF]};
        emit(std::string_view(escape, sizeof escape));
      } else if (pair) {
        text_ += base::utf16_to_utf8(std::u16string_view(units->data() + i, 2));
        units_ += 2;
        ++i;
      } else {
        text_ += base::utf16_to_utf8(std::u16string_view(units->data() + i, 1));
        units_ += 1;
      }
    }
    if (full()) return Step::Full;
    emit("\"");
    return Step::Written;
  }

  Step write_primitive_text(napi_value value) {
    napi_value text;
    if (napi_coerce_to_string(env_, value, &text) != napi_ok) return Step::Failed;
    auto head = head_text(env_, text);
    if (!head) return Step::Failed;
    emit(*head);
    return Step::Written;
  }

  // SerializeJSONProperty: `value` is holder[key]; Nothing when it writes
  // nothing (undefined, a function, a symbol).
  Step write_property(napi_value key, napi_value value, bool in_array) {
    if (full()) return Step::Full;
    ++visits_;
    napi_valuetype type;
    if (napi_typeof(env_, value, &type) != napi_ok) return Step::Failed;
    if (type == napi_object) {
      if (auto binary = binary_description(env_, value)) {
        emit(*binary);
        return Step::Written;
      }
    }
    if (type == napi_object || type == napi_bigint) {
      napi_value to_json;
      napi_valuetype to_json_type;
      if (napi_get_named_property(env_, value, "toJSON", &to_json) != napi_ok ||
          napi_typeof(env_, to_json, &to_json_type) != napi_ok)
        return Step::Failed;
      if (to_json_type == napi_function) {
        napi_value result;
        if (napi_call_function(env_, value, to_json, 1, &key, &result) != napi_ok ||
            napi_typeof(env_, result, &type) != napi_ok)
          return Step::Failed;
        value = result;
      }
    }
    switch (type) {
      case napi_null:
        emit("null");
        return Step::Written;
      case napi_boolean:
      case napi_number: {
        if (type == napi_number) {
          double number = 0;
          if (napi_get_value_double(env_, value, &number) != napi_ok) return Step::Failed;
          if (!std::isfinite(number)) {
            emit("null");
            return Step::Written;
          }
        }
        return write_primitive_text(value);
      }
      case napi_string:
        return write_string(value);
      case napi_object:
        return write_object(value);
      case napi_bigint:
        return Step::Failed;  // JSON.stringify throws a TypeError
      default:
        if (in_array) {
          emit("null");
          return Step::Written;
        }
        return Step::Nothing;
    }
  }

  Step write_object(napi_value value) {
    for (napi_value ancestor : ancestors_) {
      bool same = false;
      if (napi_strict_equals(env_, ancestor, value, &same) != napi_ok || same) return Step::Failed;  // a cycle
    }
    ancestors_.push_back(value);
    bool is_array = false;
    const Step step = napi_is_array(env_, value, &is_array) != napi_ok ? Step::Failed
                      : is_array                                       ? write_array_items(value)
                                                                       : write_object_members(value);
    ancestors_.pop_back();
    return step;
  }

  Step write_array_items(napi_value array) {
    std::uint32_t length = 0;
    if (napi_get_array_length(env_, array, &length) != napi_ok) return Step::Failed;
    emit("[");
    for (std::uint32_t i = 0; i < length; ++i) {
      if (i > 0) emit(",");
      napi_value index, element;
      if (napi_create_uint32(env_, i, &index) != napi_ok || napi_get_element(env_, array, i, &element) != napi_ok)
        return Step::Failed;
      napi_value key;
      if (napi_coerce_to_string(env_, index, &key) != napi_ok) return Step::Failed;
      const Step step = write_property(key, element, true);
      if (step != Step::Written) return step;
    }
    if (full()) return Step::Full;
    emit("]");
    return Step::Written;
  }

  Step write_object_members(napi_value object) {
    napi_value keys;
    std::uint32_t count = 0;
    if (napi_get_all_property_names(env_, object, napi_key_own_only,
                                    static_cast<napi_key_filter>(napi_key_enumerable | napi_key_skip_symbols),
                                    napi_key_numbers_to_strings, &keys) != napi_ok ||
        napi_get_array_length(env_, keys, &count) != napi_ok)
      return Step::Failed;
    emit("{");
    bool first = true;
    for (std::uint32_t i = 0; i < count; ++i) {
      if (full()) return Step::Full;
      napi_value key, member;
      if (napi_get_element(env_, keys, i, &key) != napi_ok || napi_get_property(env_, object, key, &member) != napi_ok)
        return Step::Failed;
      // A member that writes nothing takes its key (and comma) back out.
      const std::size_t size_before = text_.size();
      const std::size_t units_before = units_;
      if (!first) emit(",");
      Step step = write_string(key);
      if (step == Step::Written) {
        emit(":");
        step = write_property(key, member, false);
      }
      if (step == Step::Nothing) {
        text_.resize(size_before);
        units_ = units_before;
        continue;
      }
      first = false;
      if (step != Step::Written) return step;
    }
    if (full()) return Step::Full;
    emit("}");
    return Step::Written;
  }

  napi_env env_;
  std::string text_;
  std::size_t units_ = 0;
  std::size_t visits_ = 0;
  std::vector<napi_value> ancestors_;
};

std::string function_description(napi_env env, napi_value value) {
  napi_value name;
  napi_valuetype type;
  std::string text = "function ";
  std::optional<std::string> head;
  if (napi_get_named_property(env, value, "name", &name) == napi_ok && napi_typeof(env, name, &type) == napi_ok &&
      type == napi_string)
    head = head_text(env, name);
  clear_pending_exception(env);
  text += head && !head->empty() ? *head : std::string("anonymous");
  return text + "(..) ";
}

// Transcodes valid UTF-8 into `out` (sized for the worst case: one unit per
// byte) and returns the number of UTF-16 units, or nothing if the text is
// not valid UTF-8 after all. ASCII runs are widened a word at a time.
}  // namespace

std::string_view type_name(napi_valuetype type) {
  switch (type) {
    case napi_undefined:
      return "Undefined";
    case napi_null:
      return "Null";
    case napi_boolean:
      return "Boolean";
    case napi_number:
      return "Number";
    case napi_string:
      return "String";
    case napi_symbol:
      return "Symbol";
    case napi_object:
      return "Object";
    case napi_function:
      return "Function";
    case napi_external:
      return "External";
    default:
      return "Unknown";
  }
}

std::string describe_value(napi_env env, napi_value value) {
  napi_valuetype type;
  if (napi_typeof(env, value, &type) != napi_ok) return "Unknown";
  switch (type) {
    case napi_boolean:
    case napi_number: {
      napi_value text;
      std::optional<std::string> head;
      if (napi_coerce_to_string(env, value, &text) == napi_ok) head = head_text(env, text);
      clear_pending_exception(env);
      return std::string(type_name(type)) + " " + head.value_or("");
    }
    case napi_object: {
      if (auto binary = binary_description(env, value)) return "Object " + *binary;
      bool cut = false;
      auto json = BoundedJson(env).write(value, cut);
      // No JSON form (a cycle, a BigInt, a throwing getter): the type alone.
      if (!json) return "Object";
      return cut_description("Object " + *json, cut);
    }
    case napi_function:
      return cut_description(function_description(env, value));
    case napi_undefined:
    case napi_null:
    case napi_symbol:
    case napi_external:
      return std::string(type_name(type));
    default:
      // Strings never get here; BigInt and anything newer do.
      return std::string("Unknown");
  }
}

namespace {

// Strings up to this many UTF-16 units are read as units and converted here:
// the engine copies units without looking at them, and the conversion takes
// ASCII runs 8 units at a time, where the engine's own UTF-8 writer goes one
// character at a time. The units' buffer is one this thread keeps
// (base::SpareBuffer), so the copy touches no fresh memory; a longer string
// would need a fresh buffer of twice its size, which costs more than it
// saves, and is written as UTF-8 by the engine instead.
constexpr std::size_t kReadAsUnits = base::kSpareBufferBytes / sizeof(char16_t);
// Strings up to this many units are written as UTF-8 in one pass into a
// buffer sized for the worst case (3 bytes a unit), of which only the bytes
// written are touched; longer ones are measured first so the buffer is exact.
constexpr std::size_t kOnePassUnits = std::size_t{16} << 20;

}  // namespace

Result<std::string> to_string(napi_env env, napi_value value) {
  // The UTF-16 length is known to the engine without a scan, unlike the
  // UTF-8 length, which would cost a second pass over the text.
  std::size_t units = 0;
  const bool is_string = napi_get_value_string_utf16(env, value, nullptr, 0, &units) == napi_ok;
  if (is_string && units <= kReadAsUnits) {
    std::u16string copy = SpareUnits::take();
    napi_status status = napi_ok;
    copy.resize_and_overwrite(units + 1, [&](char16_t* buffer, std::size_t size) {
      std::size_t copied = 0;
      status = napi_get_value_string_utf16(env, value, buffer, size, &copied);
      return status == napi_ok ? copied : 0;
    });
    if (status != napi_ok)
      return std::unexpected(failure(status, "Failed to read utf16 string, copying its units failed"));
    std::string text = utf8_text(copy);
    SpareUnits::give_back(std::move(copy));
    return text;
  }
  if (is_string && units <= kOnePassUnits) return copy_utf8(env, value, units * 3);
  std::size_t length = 0;
  const napi_status status = napi_get_value_string_utf8(env, value, nullptr, 0, &length);
  if (status != napi_ok) {
    return std::unexpected(
        failure(status, "Failed to convert JavaScript value `" + describe_value(env, value) + "` into a string"));
  }
  return copy_utf8(env, value, length);
}

std::string utf8_text(std::u16string_view units) {
  std::string text = SpareInput::take();
  text.resize_and_overwrite(units.size() * 3, [&](char* buffer, std::size_t) { return base::utf16_to_utf8(units, buffer); });
  return text;
}

void recycle_text(std::string&& text) noexcept { SpareInput::give_back(std::move(text)); }

}  // namespace morvane::node
