#pragma once
// The inliner's entry points. An Inliner owns its options and nothing else;
// it is read-only during a call, so one Inliner may serve calls from several
// threads at once.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include "inliner/inline_error.h"
#include "lib/inline_options.h"

namespace morvane {

// Who makes the texts valid UTF-8. The inliner checks the input (replacing
// what is ill-formed) and makes its output valid, unless the caller does
// both: the binding reads JavaScript strings, whose UTF-8 form it makes from
// UTF-16 units and which is valid by construction, and turns the result into
// a string with a conversion that replaces ill-formed bytes just as
// base::into_valid_utf8 does.
enum class Utf8Checks { ByInliner, ByCaller };

class Inliner {
 public:
  explicit Inliner(InlineOptions options) : options_(std::move(options)) {}

  [[nodiscard]] const InlineOptions& options() const { return options_; }

  // Inlines the CSS of a whole HTML document.
  [[nodiscard]] std::expected<std::string, InlineError> inline_document(
      std::string_view html, Utf8Checks checks = Utf8Checks::ByInliner) const;
  // Inlines `css` (after the fragment's own CSS sources) into an HTML fragment.
  [[nodiscard]] std::expected<std::string, InlineError> inline_fragment(
      std::string_view html, std::string_view css, Utf8Checks checks = Utf8Checks::ByInliner) const;

 private:
  InlineOptions options_;
};

// The output buffer's initial capacity: 1.5 × the input length, rounded to
// the nearest integer, saturating.
[[nodiscard]] std::size_t output_capacity(std::size_t input_length);

// How many result buffers a thread keeps: results handed over to JavaScript
// strings come back in bunches, when a collection frees the strings.
inline constexpr std::size_t kKeptResults = 4;

// Gives a result's buffer back once its text has been copied elsewhere or
// its string collected: a later call on this thread writes its output into
// that memory (kept as base::SpareBuffer keeps buffers, up to kKeptResults).
void recycle_output(std::string&& buffer) noexcept;

}  // namespace morvane
