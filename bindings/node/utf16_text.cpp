#include "utf16_text.h"

#include <dlfcn.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "base/scan.h"
#include "base/spare_buffer.h"
#include "convert.h"
#include "lib/inliner.h"

namespace morvane::node {
namespace {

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

// The largest results copied, by call kind. Below 16 KiB a copy costs less
// than the bookkeeping of an external string. A synchronous call copies up
// to 128 KiB, the engine's largest ordinary heap object: a larger string
// goes to its large-object space, which maps fresh pages for each string
// and unmaps them at the next collection, a page fault per 4 KiB that costs
// more than an external string's buffer. Above the engine's longest string
// a copy would fail anyway.
constexpr std::size_t copied_bytes(CallKind kind) {
  return kind == CallKind::Synchronous ? std::size_t{128 * 1024} : std::size_t{16 * 1024};
}
constexpr std::size_t kEngineMaxLength = (std::size_t{1} << 29) - 24;

// The buffer an external string points into, the size reported to the
// engine for it, and whether it goes back to this thread's spare buffers
// when the string is collected.
template <typename Text>
struct ExternalText {
  Text text;
  std::int64_t bytes;
  bool recycled;
};

// The UTF-16 form's buffers, kept from call to call on each thread; a few,
// as results of external strings come back in bunches, when a collection
// frees the strings.
using SpareUnits = base::SpareBuffer<std::u16string, ReadyText, kKeptResults>;

void recycle(std::string&& text) noexcept { recycle_output(std::move(text)); }
void recycle(std::u16string&& units) noexcept { SpareUnits::give_back(std::move(units)); }

// Hands `text` over to an external string: the string, a failure (then the
// text is gone), or nothing when the text is better copied (then `text` is
// left alone). The engine
// does not count an external string's characters towards its collection
// schedule, so they are reported as external memory for as long as the
// string lives; otherwise a quick run of large results grows the process
// without ever prompting a collection.
template <typename Text>
std::optional<Result<napi_value>> external_string(napi_env env, CreateExternal<typename Text::value_type> create,
                                                  Text& text, CallKind kind) {
  const auto bytes = static_cast<std::int64_t>(text.size() * sizeof(typename Text::value_type));
  if (!create || text.size() > kEngineMaxLength || bytes < static_cast<std::int64_t>(copied_bytes(kind)))
    return std::nullopt;
  // A synchronous call's buffer comes back to the thread that made it, the
  // one its string is collected on; an asynchronous call's was made on a
  // pool thread and is freed.
  auto owned = std::make_unique<ExternalText<Text>>(
      ExternalText<Text>{std::move(text), bytes, kind == CallKind::Synchronous});
  // The finalizer gets the characters as its data and the owner as its
  // hint; its env is null when the environment went away first. When the
  // engine copies the text instead, it runs before create() returns.
  const napi_finalize release = [](napi_env env, void*, void* hint) {
    std::unique_ptr<ExternalText<Text>> done(static_cast<ExternalText<Text>*>(hint));
    if (!env) return;
    std::int64_t ignored;
    napi_adjust_external_memory(env, -done->bytes, &ignored);
    if (done->recycled) recycle(std::move(done->text));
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

// Whether UTF-8 `text` holds a character past Latin-1: the lead bytes of
// U+0100 and above.
bool needs_utf16(std::string_view text) {
  static constexpr base::ByteSet<1> kWideLead{{base::ByteRange(0xC4, 0xFF)}};
  return base::find_first<kWideLead>(text, 0) < text.size();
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

ReadyText ready_for_js(std::string text) {
  std::u16string units = SpareUnits::take();
  // A large result that needs UTF-16 units, more than the spare holds, gets
  // fresh memory of about its size: the large buffers kept for the next
  // call go first, so that the call does not hold both at once.
  if (text.size() > base::kSpareBufferBytes && units.capacity() < text.size() && needs_utf16(text))
    base::release_large_spares();
  return base::utf8_to_js_text(std::move(text), std::move(units));
}

Result<napi_value> create_ready_string(napi_env env, ReadyText text, CallKind kind) {
  std::optional<Result<napi_value>> handed;
  if (text.form == ReadyText::Form::Latin1) {
    handed = external_string(env, external_strings().latin1, text.latin1, kind);
  } else {
    handed = external_string(env, external_strings().utf16, text.utf16, kind);
  }
  // What the engine has not taken (a copied text, the other form's empty
  // buffer) serves the next synchronous call. An asynchronous call's buffers
  // came from a pool thread's spares: kept here, on the JavaScript thread,
  // they would serve no call of theirs and only hold memory, so they go.
  auto recycle_rest = [&] {
    if (kind != CallKind::Synchronous) return;
    recycle(std::move(text.latin1));
    recycle(std::move(text.utf16));
  };
  if (handed) {
    recycle_rest();
    return *handed;
  }
  napi_value result;
  const napi_status status =
      text.form == ReadyText::Form::Latin1
          ? napi_create_string_latin1(env, text.latin1.data(), text.latin1.size(), &result)
          : napi_create_string_utf16(env, text.utf16.data(), text.utf16.size(), &result);
  if (status != napi_ok) return std::unexpected(result_failure(status));
  recycle_rest();
  return result;
}

}  // namespace morvane::node
