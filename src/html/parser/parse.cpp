/*
 * Turns HTML text into a Document. The sink owns the Document and takes the input first. The
 * tokenizer then reads the text the sink hands back, and the tree builder pulls tokens and has the
 * sink build nodes. The Document is moved out of the sink last, so nothing may use the sink
 * afterwards.
 */
#include "html/parser/parse.h"

#include <utility>

#include "html/parser/sink.h"
#include "html/parser/tokenizer.h"
#include "html/parser/tree_builder.h"

namespace morvane::html {

Document parse_document(std::string_view html, std::size_t capacity, InputEncoding encoding) {
  DocumentSink sink(capacity);
  sink.reserve_for_input(html.size());
  Tokenizer tokenizer(sink.take_input(html, encoding), Tokenizer::Preprocessed{});
  TreeBuilder builder(sink, tokenizer);
  builder.run();
  return std::move(sink).finish();
}

Document parse_fragment_with_context(std::string_view html, std::size_t capacity, Atom context_ns,
                                     std::string_view context_local_name, InputEncoding encoding) {
  DocumentSink sink(capacity);
  sink.reserve_for_input(html.size());
  const Atom local = sink.atoms().intern(context_local_name);
  // Created before the builder runs, so that it takes node 2 and the `html` root node 3, the id
  // that FRAGMENT_ROOT names.
  const NodeId context =
      sink.create_element(QualifiedName{atoms::empty, context_ns, local}, {});
  Tokenizer tokenizer(sink.take_input(html, encoding), Tokenizer::Preprocessed{});
  TreeBuilder builder(sink, tokenizer);
  builder.start_fragment(context);
  builder.run();
  return std::move(sink).finish();
}

Document parse_fragment(std::string_view html, std::size_t capacity, InputEncoding encoding) {
  Document doc = parse_fragment_with_context(html, capacity, atoms::ns_html, "", encoding);
  doc.reparent_children(FRAGMENT_ROOT, DOCUMENT_ROOT);
  return doc;
}

}  // namespace morvane::html
