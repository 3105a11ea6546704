#include "utf16_text.h"

#include <dlfcn.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "convert.h"

namespace morvane::node {
namespace {

bool is_high_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low_surrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Writes the UTF-8 for `units` into `out`, which has room for three bytes a
// unit, and returns the number of bytes written. ASCII runs go four units at
// a time.
std::size_t encode_utf8(std::u16string_view units, char* out) {
  const char16_t* p = units.data();
  const char16_t* const end = p + units.size();
  char* o = out;
  while (p < end) {
    while (end - p >= 4) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      if ((w & 0xFF80FF80FF80FF80ULL) != 0) break;
      for (int i = 0; i < 4; ++i) o[i] = static_cast<char>(p[i]);
      p += 4;
      o += 4;
    }
    if (p >= end) break;
    char32_t c = *p++;
    if (c < 0x80) {
      *o++ = static_cast<char>(c);
    } else if (c < 0x800) {
      *o++ = static_cast<char>(0xC0 | (c >> 6));
      *o++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (is_high_surrogate(c) && p < end && is_low_surrogate(*p)) {
      c = 0x10000 + ((c - 0xD800) << 10) + (*p++ - 0xDC00);
      *o++ = static_cast<char>(0xF0 | (c >> 18));
      *o++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *o++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
      if (is_high_surrogate(c) || is_low_surrogate(c)) c = 0xFFFD;
      *o++ = static_cast<char>(0xE0 | (c >> 12));
      *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *o++ = static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return static_cast<std::size_t>(o - out);
}

// Decodes valid UTF-8 into `out` (room for one unit a byte) and returns the
// number of units, or nothing at the first ill-formed sequence.
std::optional<std::size_t> decode_utf8(std::string_view text, char16_t* out) {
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
    const auto continuation = [&](std::size_t i) { return (p[i] & 0xC0) == 0x80; };
    if (b0 < 0x80) {
      *o++ = b0;
      p += 1;
    } else if (b0 >= 0xC2 && b0 <= 0xDF && avail >= 2 && continuation(1)) {
      *o++ = static_cast<char16_t>(((b0 & 0x1F) << 6) | (p[1] & 0x3F));
      p += 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF && avail >= 3 && continuation(1) && continuation(2)) {
      const char32_t c = ((b0 & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
      if (c < 0x800 || is_high_surrogate(c) || is_low_surrogate(c)) return std::nullopt;
      *o++ = static_cast<char16_t>(c);
      p += 3;
    } else if (b0 >= 0xF0 && b0 <= 0xF4 && avail >= 4 && continuation(1) && continuation(2) && continuation(3)) {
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

bool is_ascii(std::string_view text) {
  const char* p = text.data();
  std::size_t n = text.size();
  for (; n >= 32; p += 32, n -= 32) {
    std::uint64_t w[4];
    std::memcpy(w, p, 32);
    if (((w[0] | w[1] | w[2] | w[3]) & 0x8080808080808080ULL) != 0) return false;
  }
  for (; n > 0; ++p, --n) {
    if (static_cast<unsigned char>(*p) >= 0x80) return false;
  }
  return true;
}

BindingError result_failure(napi_status status) {
  return BindingError{normalize_status(status), "Failed to convert the result text into a JavaScript string"};
}

// node_api_create_external_string_latin1 and _utf16, looked up at run time:
// Node.js versions before 20.4 do not have them.
template <typename Char>
using CreateExternal = napi_status (*)(napi_env, Char*, std::size_t, napi_finalize, void*, napi_value*, bool*);

struct ExternalStrings {
  CreateExternal<char> latin1;
  CreateExternal<char16_t> utf16;
};

const ExternalStrings& external_strings() {
  static const ExternalStrings functions{
      reinterpret_cast<CreateExternal<char>>(dlsym(RTLD_DEFAULT, "node_api_create_external_string_latin1")),
      reinterpret_cast<CreateExternal<char16_t>>(dlsym(RTLD_DEFAULT, "node_api_create_external_string_utf16")),
  };
  return functions;
}

// Below this size a copy costs less than the bookkeeping of an external
// string; above the engine's longest string it would fail anyway.
constexpr std::size_t kExternalMinBytes = 16 * 1024;
constexpr std::size_t kEngineMaxLength = (std::size_t{1} << 29) - 24;

// The buffer an external string points into, and the size reported to the
// engine for it.
template <typename Text>
struct ExternalText {
  Text text;
  std::int64_t bytes;
};

// Hands `text` over to an external string: the string, a failure (then the
// text is gone), or nothing when the text is better copied (then `text` is
// left alone). The engine
// does not count an external string's characters towards its collection
// schedule, so they are reported as external memory for as long as the
// string lives; otherwise a quick run of large results grows the process
// without ever prompting a collection.
template <typename Text>
std::optional<Result<napi_value>> external_string(napi_env env, CreateExternal<typename Text::value_type> create,
                                                  Text& text) {
  const auto bytes = static_cast<std::int64_t>(text.size() * sizeof(typename Text::value_type));
  if (!create || text.size() > kEngineMaxLength || bytes < static_cast<std::int64_t>(kExternalMinBytes))
    return std::nullopt;
  auto owned = std::make_unique<ExternalText<Text>>(ExternalText<Text>{std::move(text), bytes});
  // The finalizer gets the characters as its data and the owner as its
  // hint; its env is null when the environment went away first. When the
  // engine copies the text instead, it runs before create() returns.
  const napi_finalize release = [](napi_env env, void*, void* hint) {
    std::unique_ptr<ExternalText<Text>> done(static_cast<ExternalText<Text>*>(hint));
    std::int64_t ignored;
    if (env) napi_adjust_external_memory(env, -done->bytes, &ignored);
  };
  std::int64_t ignored;
  napi_adjust_external_memory(env, bytes, &ignored);
  napi_value result;
  bool copied = false;
  auto* const raw = owned.release();
  // On failure who owns the text is not said; it is left to leak rather
  // than risk freeing it twice.
  const napi_status status = create(env, raw->text.data(), raw->text.size(), release, raw, &result, &copied);
  if (status != napi_ok) return std::unexpected(result_failure(status));
  return result;
}

}  // namespace

Result<std::u16string> read_utf16(napi_env env, napi_value value) {
  std::size_t length = 0;
  if (napi_get_value_string_utf16(env, value, nullptr, 0, &length) != napi_ok) {
    // Not a string: let the synchronous reader build the error.
    auto text = to_string(env, value);
    if (!text) return std::unexpected(std::move(text.error()));
    return std::unexpected(BindingError{napi_string_expected, "Failed to read the string"});
  }
  napi_status status = napi_ok;
  std::u16string units;
  units.resize_and_overwrite(length + 1, [&](char16_t* buffer, std::size_t size) {
    std::size_t copied = 0;
    status = napi_get_value_string_utf16(env, value, buffer, size, &copied);
    return status == napi_ok ? copied : 0;
  });
  if (status != napi_ok)
    return std::unexpected(BindingError{normalize_status(status), "Failed to read utf16 string, copying its units failed"});
  return units;
}

std::string utf16_to_utf8(std::u16string_view units) {
  std::string text;
  text.resize_and_overwrite(units.size() * 3, [&](char* buffer, std::size_t) { return encode_utf8(units, buffer); });
  return text;
}

ReadyText ready_for_js(std::string text) {
  ReadyText ready;
  if (is_ascii(text)) {
    ready.bytes = std::move(text);
    return ready;
  }
  std::optional<std::size_t> length;
  ready.units.resize_and_overwrite(text.size(), [&](char16_t* buffer, std::size_t) {
    length = decode_utf8(text, buffer);
    return length.value_or(0);
  });
  if (length) {
    ready.form = ReadyText::Form::Utf16;
  } else {
    ready.form = ReadyText::Form::Utf8;
    ready.units.clear();
    ready.bytes = std::move(text);
  }
  return ready;
}

Result<napi_value> create_ready_string(napi_env env, ReadyText text) {
  std::optional<Result<napi_value>> handed;
  if (text.form == ReadyText::Form::Latin1) handed = external_string(env, external_strings().latin1, text.bytes);
  if (text.form == ReadyText::Form::Utf16) handed = external_string(env, external_strings().utf16, text.units);
  if (handed) return *handed;
  napi_value result;
  napi_status status;
  switch (text.form) {
    case ReadyText::Form::Latin1:
      status = napi_create_string_latin1(env, text.bytes.data(), text.bytes.size(), &result);
      break;
    case ReadyText::Form::Utf16:
      status = napi_create_string_utf16(env, text.units.data(), text.units.size(), &result);
      break;
    default:
      status = napi_create_string_utf8(env, text.bytes.data(), text.bytes.size(), &result);
      break;
  }
  if (status != napi_ok) return std::unexpected(result_failure(status));
  return result;
}

}  // namespace morvane::node
