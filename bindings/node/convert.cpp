#include "convert.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

namespace morvane::node {
namespace {

BindingError failure(napi_status status, std::string reason) {
  return BindingError{normalize_status(status), std::move(reason)};
}

// Copies the UTF-8 bytes of a string value (at most `length` of them) into
// one buffer. Node writes the bytes and a terminating NUL, which is cut off
// by returning the copied length; the buffer is never zero-filled first.
Result<std::string> copy_utf8(napi_env env, napi_value value, std::size_t length) {
  napi_status status = napi_ok;
  std::string text;
  text.resize_and_overwrite(length + 1, [&](char* buffer, std::size_t size) {
    std::size_t copied = 0;
    status = napi_get_value_string_utf8(env, value, buffer, size, &copied);
    return status == napi_ok ? copied : 0;
  });
  if (status != napi_ok) return std::unexpected(failure(status, "Failed to read utf8 string, copying its bytes failed"));
  return text;
}

// Reads a value that is known to be a string; used while describing values,
// where a failure is reported as such rather than as a type mismatch.
Result<std::string> read_described_string(napi_env env, napi_value value) {
  std::size_t length = 0;
  const napi_status status = napi_get_value_string_utf8(env, value, nullptr, 0, &length);
  if (status != napi_ok) return std::unexpected(failure(status, "Failed to read utf8 string, the value is not a string"));
  return copy_utf8(env, value, length);
}

Result<std::string> coerced_text(napi_env env, napi_value value) {
  napi_value text;
  const napi_status status = napi_coerce_to_string(env, value, &text);
  if (status != napi_ok) return std::unexpected(failure(status, "Failed to convert napi `value` into a string"));
  return read_described_string(env, text);
}

Result<std::string> json_text(napi_env env, napi_value value) {
  napi_value global;
  napi_value json;
  napi_value stringify;
  napi_value text;
  napi_status status = napi_get_global(env, &global);
  if (status == napi_ok) status = napi_get_named_property(env, global, "JSON", &json);
  if (status == napi_ok) status = napi_get_named_property(env, json, "stringify", &stringify);
  if (status == napi_ok) status = napi_call_function(env, json, stringify, 1, &value, &text);
  if (status != napi_ok) return std::unexpected(failure(status, "Failed to convert napi `Object` into JSON text"));
  return read_described_string(env, text);
}

Result<std::string> function_name(napi_env env, napi_value value) {
  napi_value name;
  const napi_status status = napi_get_named_property(env, value, "name", &name);
  if (status != napi_ok) return std::unexpected(failure(status, "Failed to convert napi `Function` name into a string"));
  napi_valuetype type;
  if (napi_typeof(env, name, &type) != napi_ok || type != napi_string) return std::string();
  return read_described_string(env, name);
}

// The length of the ASCII prefix of `text`.
std::size_t ascii_prefix(std::string_view text) {
  const char* const begin = text.data();
  const char* p = begin;
  std::size_t n = text.size();
  for (; n >= 32; p += 32, n -= 32) {
    std::uint64_t w[4];
    std::memcpy(w, p, 32);
    if (((w[0] | w[1] | w[2] | w[3]) & 0x8080808080808080ULL) != 0) break;
  }
  for (; n > 0 && static_cast<unsigned char>(*p) < 0x80; ++p, --n) {
  }
  return static_cast<std::size_t>(p - begin);
}

// Transcodes valid UTF-8 into `out` (sized for the worst case: one unit per
// byte) and returns the number of UTF-16 units, or nothing if the text is
// not valid UTF-8 after all. ASCII runs are widened a word at a time.
std::optional<std::size_t> utf8_to_utf16(std::string_view text, char16_t* out) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = p + text.size();
  char16_t* o = out;
  while (p < end) {
    while (end - p >= 8) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      if ((w & 0x8080808080808080ULL) != 0) break;
      for (int i = 0; i < 8; ++i) o[i] = p[i];
      p += 8;
      o += 8;
    }
    if (p >= end) break;
    const unsigned char b0 = *p;
    const std::size_t avail = static_cast<std::size_t>(end - p);
    if (b0 < 0x80) {
      *o++ = b0;
      p += 1;
    } else if (b0 >= 0xC2 && b0 <= 0xDF && avail >= 2 && (p[1] & 0xC0) == 0x80) {
      *o++ = static_cast<char16_t>(((b0 & 0x1F) << 6) | (p[1] & 0x3F));
      p += 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF && avail >= 3 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
      const char32_t c = ((b0 & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
      if (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
      *o++ = static_cast<char16_t>(c);
      p += 3;
    } else if (b0 >= 0xF0 && b0 <= 0xF4 && avail >= 4 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80 &&
               (p[3] & 0xC0) == 0x80) {
      const char32_t c = ((b0 & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F);
      if (c < 0x10000 || c > 0x10FFFF) return std::nullopt;
      *o++ = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      *o++ = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
      p += 4;
    } else {
      return std::nullopt;
    }
  }
  return static_cast<std::size_t>(o - out);
}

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

Result<std::string> describe_value(napi_env env, napi_value value) {
  napi_valuetype type;
  const napi_status status = napi_typeof(env, value, &type);
  if (status != napi_ok) return std::unexpected(failure(status, "Failed to convert napi `value` type"));
  switch (type) {
    case napi_boolean:
    case napi_number: {
      auto text = coerced_text(env, value);
      if (!text) return text;
      return std::string(type_name(type)) + " " + *text;
    }
    case napi_object: {
      auto text = json_text(env, value);
      if (!text) return text;
      return "Object " + *text;
    }
    case napi_function: {
      auto name = function_name(env, value);
      if (!name) return name;
      return "function " + (name->empty() ? std::string("anonymous") : *name) + "(..) ";
    }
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

// Strings up to this many UTF-16 units are read in one pass into a buffer
// sized for the worst case (3 UTF-8 bytes per unit); only the bytes written
// are touched. Longer strings are measured first so the buffer stays exact.
constexpr std::size_t kOnePassUnits = std::size_t{16} << 20;

Result<std::string> to_string(napi_env env, napi_value value) {
  // The UTF-16 length is known to the engine without a scan, unlike the
  // UTF-8 length, which would cost a second pass over the text.
  std::size_t units = 0;
  if (napi_get_value_string_utf16(env, value, nullptr, 0, &units) == napi_ok && units <= kOnePassUnits)
    return copy_utf8(env, value, units * 3);
  std::size_t length = 0;
  const napi_status status = napi_get_value_string_utf8(env, value, nullptr, 0, &length);
  if (status != napi_ok) {
    auto description = describe_value(env, value);
    if (!description) return std::unexpected(std::move(description.error()));
    return std::unexpected(
        failure(status, "Failed to convert JavaScript value `" + *description + "` into a string"));
  }
  return copy_utf8(env, value, length);
}

Result<napi_value> create_string(napi_env env, std::string_view text) {
  // Pure ASCII is the same string in Latin-1, which Node copies without
  // decoding. Other text is widened here, a word at a time through the ASCII
  // runs, which is much faster than Node's byte-wise UTF-8 decoder; Node then
  // only copies the units.
  napi_value result;
  napi_status status;
  const std::size_t ascii = ascii_prefix(text);
  if (ascii == text.size()) {
    status = napi_create_string_latin1(env, text.data(), text.size(), &result);
  } else {
    std::u16string units;
    std::optional<std::size_t> length;
    units.resize_and_overwrite(text.size(), [&](char16_t* buffer, std::size_t) {
      length = utf8_to_utf16(text, buffer);
      return length.value_or(0);
    });
    status = length ? napi_create_string_utf16(env, units.data(), units.size(), &result)
                    : napi_create_string_utf8(env, text.data(), text.size(), &result);
  }
  if (status != napi_ok)
    return std::unexpected(failure(status, "Failed to convert the result text into a JavaScript string"));
  return result;
}

}  // namespace morvane::node
