#include "lib/pipeline.h"

#include <array>
#include <utility>

#include "css/stylesheet.h"
#include "html/document/document.h"
#include "html/document/written_nodes.h"
#include "html/parser/parse.h"
#include "html/serializer/serialize_options.h"
#include "html/serializer/serializer.h"
#include "inliner/style_map.h"
#include "lib/apply_rules.h"
#include "lib/code_blocks.h"
#include "lib/gather_css.h"
#include "lib/inliner.h"
#include "lib/resolve_variables.h"

namespace morvane {
namespace {

// A cancelled call stops between stages; the loading of linked stylesheets
// also checks while it waits.
[[nodiscard]] bool cancelled(const InlineOptions& options) { return options.cancel && options.cancel->cancelled(); }

std::unexpected<InlineError> cancellation() { return std::unexpected(InlineError{InlineError::Cancelled{}}); }

// The stages, on input whose template code (if any) `code` has replaced by
// placeholders.
std::expected<void, InlineError> run_stages(const InlineOptions& options, std::string_view html,
                                            std::optional<std::string_view> css, std::string& sink, InputKind mode,
                                            html::InputEncoding encoding, const TemplateCode* code) {
  if (cancelled(options)) return cancellation();
  // Document and parse: the parsers size the arena and element list from the
  // capacity (capping absurd values) and record the style and link elements.
  // The document borrows `html`, which outlives it.
  const std::size_t capacity =
      options.preallocate_node_capacity.value_or(html::estimated_node_capacity(html.size()));
  const html::Document document =
      mode == InputKind::Document ? html::parse_document(html, capacity, encoding)
                                  : html::parse_fragment(html, capacity, encoding);
  if (cancelled(options)) return cancellation();

  // Gather CSS: the only step before serialization that can fail.
  std::expected<GatheredCss, InlineError> gathered = gather_css(document, options, css);
  if (!gathered) return std::unexpected(std::move(gathered.error()));
  if (code) code->prepare_css(gathered->text, gathered->source_ends, gathered->linked_begin, gathered->linked_end);
  if (cancelled(options)) return cancellation();

  // Parse CSS, each source on its own. Rules and declarations are views into
  // the gathered text, which lives until the end of this function.
  const css::ParsedStylesheet stylesheet = css::parse_stylesheet(
      gathered->text, gathered->source_ends, options.keep_at_rules, options.inline_style_tags,
      options.keep_pseudo_rules ? css::PseudoRules::Keep : css::PseudoRules::Drop);

  if (cancelled(options)) return cancellation();
  StyleMap style_map = apply_rules(document, stylesheet);
  if (cancelled(options)) return cancellation();
  SubstitutedValues substituted;
  if (options.resolve_css_variables) {
    substituted = resolve_variables(document, style_map);
    if (cancelled(options)) return cancellation();
  }
  // Room for the style attributes too, so that a heavily styled output is
  // not copied as it grows (its pages are touched only when written).
  const std::size_t room = html.size() + style_map.text_size();
  if (room < sink.max_size() - sink.size()) sink.reserve(sink.size() + room);

  html::SerializeOptions serialize_options;
  if (options.keep_at_rules || options.keep_pseudo_rules) {
    serialize_options.at_rules_text =
        stylesheet.at_rules_text ? std::string_view(*stylesheet.at_rules_text) : std::string_view();
  }
  serialize_options.keep_style_tags = options.keep_style_tags;
  serialize_options.keep_link_tags = options.keep_link_tags;
  serialize_options.minify_css = options.minify_css;
  serialize_options.mode = mode;
  serialize_options.strip_important = options.strip_important;
  serialize_options.apply_table_attributes = options.apply_table_attributes;
  if (!substituted.empty()) serialize_options.substituted = &substituted;
  if (code) serialize_options.code_block_opener = code->bare_opener();
  // A large document gives back its memory behind the walk, as the output
  // takes its place.
  std::optional<html::WrittenNodes> written = html::WrittenNodes::of(document);
  if (written) serialize_options.written = &*written;
  return html::serialize(document, std::move(style_map), serialize_options, sink);
}

}  // namespace

std::expected<void, InlineError> run_pipeline(const InlineOptions& options, std::string_view html,
                                              std::optional<std::string_view> css, std::string& sink,
                                              InputKind mode, html::InputEncoding encoding) {
  if (options.code_blocks.empty()) return run_stages(options, html, css, sink, mode, encoding, nullptr);

  // Template code: every text the caller gave is encoded, the stages run on
  // the encoded texts, and the blocks go back into their output.
  const std::array<std::string_view, 3> texts = {html, css.value_or(std::string_view()),
                                                 options.extra_css ? *options.extra_css : std::string_view()};
  TemplateCode code(options.code_blocks, texts);
  const std::string encoded_html = code.encode_html(html);
  std::optional<std::string> encoded_css;
  if (css) encoded_css = code.encode_css(*css);
  InlineOptions encoded_options = options;
  encoded_options.code_blocks.clear();
  if (options.extra_css) encoded_options.extra_css = code.encode_css(*options.extra_css);
  std::string output;
  output.reserve(std::min(output_capacity(encoded_html.size()), output.max_size()));
  // The encoded text is checked afresh: it is not the caller's.
  auto done = run_stages(encoded_options, encoded_html, encoded_css, output, mode, html::InputEncoding::Unchecked, &code);
  if (!done) return done;
  code.restore(output, sink);
  return {};
}

}  // namespace morvane
