/*
 * Both public entry points funnel into one helper, which takes a spare buffer, sizes it from the
 * HTML's length, has the pipeline write into it and moves it out as the result. Buffers handed
 * back afterwards feed later calls.
 */
#include "lib/inliner.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

#include "base/spare_buffer.h"
#include "base/utf8.h"
#include "lib/pipeline.h"

namespace morvane {
namespace {

// Never defined here: it serves only as a type argument that sets this buffer pool apart.
struct OutputBuffer;
using SpareOutput = base::SpareBuffer<std::string, OutputBuffer, kKeptResults>;

std::expected<std::string, InlineError> run(const InlineOptions& options, std::string_view html,
                                            std::optional<std::string_view> css, InputKind mode, Utf8Checks checks) {
  std::string out = SpareOutput::take();
  // Reserving more than the string can hold would throw length_error; the
  // buffer grows past a capped reservation instead.
  out.reserve(std::min(output_capacity(html.size()), out.max_size()));
  const html::InputEncoding encoding =
      checks == Utf8Checks::ByCaller ? html::InputEncoding::ValidUtf8 : html::InputEncoding::Unchecked;
  // On failure the buffer is destroyed with any partial output, not given back.
  if (auto done = run_pipeline(options, html, css, out, mode, encoding); !done)
    return std::unexpected(std::move(done.error()));
  if (checks == Utf8Checks::ByCaller) return out;
  // The encoding flag covers only the HTML; the CSS carries none, so the finished text is checked
  // whole.
  return base::into_valid_utf8(std::move(out));
}

}  // namespace

void recycle_output(std::string&& buffer) noexcept { SpareOutput::give_back(std::move(buffer)); }

std::size_t output_capacity(std::size_t input_length) {
  // n + n/2, where an odd n's half rounds up (x.5 rounds away from zero).
  const std::size_t half = input_length / 2 + (input_length & 1);
  // Tested before adding, since an unsigned sum would wrap to a small capacity. For 5, half is 3
  // and the result 8.
  if (input_length > std::numeric_limits<std::size_t>::max() - half) return std::numeric_limits<std::size_t>::max();
  return input_length + half;
}

std::expected<std::string, InlineError> Inliner::inline_document(std::string_view html, Utf8Checks checks) const {
  return run(options_, html, std::nullopt, InputKind::Document, checks);
}

std::expected<std::string, InlineError> Inliner::inline_fragment(std::string_view html, std::string_view css,
                                                                 Utf8Checks checks) const {
  return run(options_, html, css, InputKind::Fragment, checks);
}

}  // namespace morvane
