#include "html/serializer/serializer.h"

#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/internal_error.h"
#include "html/document/written_nodes.h"
#include "html/serializer/at_rules.h"
#include "html/serializer/element_filter.h"
#include "html/serializer/escape.h"
#include "html/serializer/output_writes.h"
#include "html/serializer/style_attribute.h"
#include "html/serializer/table_attributes.h"
#include "html/serializer/written_style_attributes.h"

namespace morvane::html {
namespace {

// Elements whose end tag is not written and inside which no tag is written.
bool is_void_element(Atom local) {
  switch (local.id) {
    case atoms::area_id:
    case atoms::base_id:
    case atoms::basefont_id:
    case atoms::bgsound_id:
    case atoms::br_id:
    case atoms::col_id:
    case atoms::embed_id:
    case atoms::frame_id:
    case atoms::hr_id:
    case atoms::img_id:
    case atoms::input_id:
    case atoms::keygen_id:
    case atoms::link_id:
    case atoms::meta_id:
    case atoms::param_id:
    case atoms::source_id:
    case atoms::track_id:
    case atoms::wbr_id:
      return true;
    default:
      return false;
  }
}

// Elements whose text children are written unescaped. noscript is always
// among them: the parser runs with scripting on, so its content is raw text.
bool is_raw_text_element(Atom local) {
  switch (local.id) {
    case atoms::style_id:
    case atoms::script_id:
    case atoms::xmp_id:
    case atoms::iframe_id:
    case atoms::noembed_id:
    case atoms::noframes_id:
    case atoms::plaintext_id:
    case atoms::noscript_id:
      return true;
    default:
      return false;
  }
}

// The prefix written before an attribute's local name.
std::string_view attribute_prefix(const QualifiedName& name) {
  if (name.ns == atoms::empty) return {};
  if (name.ns == atoms::ns_xml) return "xml:";
  if (name.ns == atoms::ns_xlink) return "xlink:";
  if (name.ns == atoms::ns_xmlns) return name.local == atoms::xmlns ? std::string_view() : "xmlns:";
  return "unknown_namespace:";
}

constexpr std::string_view kClassOpen = " class=\"";

// `enter` dispatches on the variant index; keep it in step with NodeData.
static_assert(std::is_same_v<std::variant_alternative_t<0, NodeData::Variant>, NodeData::Document>);
static_assert(std::is_same_v<std::variant_alternative_t<1, NodeData::Variant>, NodeData::Doctype>);
static_assert(std::is_same_v<std::variant_alternative_t<2, NodeData::Variant>, NodeData::Text>);
static_assert(std::is_same_v<std::variant_alternative_t<3, NodeData::Variant>, NodeData::Comment>);
static_assert(std::is_same_v<std::variant_alternative_t<4, NodeData::Variant>, NodeData::Element>);
static_assert(std::is_same_v<std::variant_alternative_t<5, NodeData::Variant>, NodeData::ProcessingInstruction>);
static_assert(std::variant_size_v<NodeData::Variant> == 6);

// One entry of the open-element stack.
struct ElemInfo {
  // The local name for elements in the HTML namespace; absent for other
  // namespaces and for the bottom entry.
  std::optional<Atom> html_tag;
  bool skip_content = false;
  // Cached from html_tag: text children are written unescaped.
  bool raw_text = false;
};

class SerializerState {
 public:
  SerializerState(const Document& document, StyleMap style_map, const SerializeOptions& options, std::string& out)
      : document_(document),
        style_map_(std::move(style_map)),
        options_(options),
        out_(out),
        texts_(style_map_.declarations(), options.minify_css, options.strip_important),
        per_element_options_(options.substituted != nullptr || options.apply_table_attributes),
        written_styles_(style_map_.run_count()) {
    stack_.reserve(8);
    stack_.push_back(ElemInfo{});
    walk_.reserve(8);
  }

  // Writes `root` and everything inside it. The walk keeps its own stack of
  // open nodes instead of recursing, so nesting depth is bounded only by
  // memory.
  std::expected<void, InlineError> serialize_node(NodeId root) {
    const Node& root_node = document_[root];
    auto entered = enter(root, root_node);
    if (!entered) return std::unexpected(std::move(entered.error()));
    if (!*entered) return {};
    walk_.push_back(&root_node);
    OptionalNodeId next = root_node.first_child;
    while (!walk_.empty()) {
      if (next) {
        const NodeId id = *next;
        const Node& node = document_[id];
        entered = enter(id, node);
        if (!entered) return std::unexpected(std::move(entered.error()));
        if (*entered) {
          walk_.push_back(&node);
          next = node.first_child;
        } else {
          next = node.next_sibling;
          if (options_.written) options_.written->done(node);
        }
        continue;
      }
      // Every child of the innermost open node is written: close it.
      const Node& done = *walk_.back();
      walk_.pop_back();
      if (const ElementData* element = done.data.element()) leave_element(*element);
      if (!walk_.empty()) next = done.next_sibling;
      if (options_.written) options_.written->done(done);
    }
    return {};
  }

 private:
  // Writes what comes before a node's children. True when the node's
  // children are to be walked (the document node and written elements).
  std::expected<bool, InlineError> enter(NodeId id, const Node& node) {
    const NodeData::Variant& data = node.data.value;
    switch (data.index()) {
      case 0:  // Document
        return true;
      case 1:
        write_doctype(std::get<NodeData::Doctype>(data));
        return false;
      case 2: {
        const std::string_view text = std::get<NodeData::Text>(data).text;
        if (top().raw_text) {
          out_.append(text);
        } else {
          append_escaped_text(out_, text);
        }
        return false;
      }
      case 3: {
        out_.append("<!--");
        out_.append(std::get<NodeData::Comment>(data).text.view());
        out_.append("-->");
        return false;
      }
      case 4:
        return enter_element(id, std::get<NodeData::Element>(data));
      default: {
        const auto& pi = std::get<NodeData::ProcessingInstruction>(data);
        out_.append("<?");
        out_.append(pi.target());
        out_.push_back(' ');
        out_.append(pi.data());
        out_.push_back('>');
        return false;
      }
    }
  }

  // `<!DOCTYPE name PUBLIC "pub" "sys">`, `<!DOCTYPE name PUBLIC "pub">`,
  // `<!DOCTYPE name SYSTEM "sys">` or `<!DOCTYPE name>`: the identifiers pick
  // the reader's rendering mode, so they go back as browsers write them.
  void write_doctype(const NodeData::Doctype& doctype) {
    out_.append("<!DOCTYPE ");
    out_.append(doctype.name());
    const std::string_view public_id = doctype.public_id();
    const std::string_view system_id = doctype.system_id();
    if (!public_id.empty()) {
      out_.append(" PUBLIC ");
      append_identifier(public_id);
    } else if (!system_id.empty()) {
      out_.append(" SYSTEM");
    }
    if (!system_id.empty()) {
      out_.push_back(' ');
      append_identifier(system_id);
    }
    out_.push_back('>');
  }

  // A parsed identifier ends at its own quote, so it holds at most one kind
  // of quote: take the other one.
  void append_identifier(std::string_view id) {
    const char quote = id.find('"') == std::string_view::npos ? '"' : '\'';
    out_.push_back(quote);
    out_.append(id);
    out_.push_back(quote);
  }

  std::expected<bool, InlineError> enter_element(NodeId id, const ElementData& element) {
    if (!element_filter(document_, element, options_)) return false;
    const Atom local = element.name.local;
    const bool is_html = element.name.ns == atoms::ns_html;
    if (top().skip_content) {
      push_info(is_html, local, true);
      write_kept_at_rules(out_, element, options_);
      return true;
    }

    // Built in place from take()'s result: no move of a map per element.
    std::optional<ElementStyleMap> styles =
        !element.inlining_ignored && !style_map_.empty() ? style_map_.take(id) : std::nullopt;
    // Without the options that reach into each element, both stay empty.
    TableAttributeTarget table_target = TableAttributeTarget::None;
    if (per_element_options_) [[unlikely]] {
      // Values with var() references substituted, for this element's entries.
      substitutes_.clear();
      if (styles && options_.substituted) {
        for (const SubstitutedValues::Value& v : options_.substituted->of(id))
          substitutes_.push_back(texts_.substitute(v.declaration, options_.substituted->text(v)));
      }
      // Attributes derived from the final style go just before it.
      if (options_.apply_table_attributes && !element.inlining_ignored) table_target = table_attribute_target(element);
    }

    if (!styles && table_target == TableAttributeTarget::None) {
      write_plain_start_tag(element);
    } else if (auto written = write_styled_start_tag(element, styles, table_target); !written) {
      return std::unexpected(std::move(written.error()));
    }

    push_info(is_html, local, is_html && is_void_element(local));
    write_kept_at_rules(out_, element, options_);
    return true;
  }

  // The entry of an element being entered, written in place: an ElemInfo
  // made whole and then copied in goes through the stack, narrow stores
  // read back by a wide load.
  void push_info(bool is_html, Atom local, bool skip_content) {
    ElemInfo& info = stack_.emplace_back();
    if (is_html) {
      info.html_tag = local;
      info.raw_text = is_raw_text_element(local);
    }
    info.skip_content = skip_content;
  }

  // The start tag of an element that takes nothing from the rules (most
  // elements of most documents): written in one pass into room for its
  // longest form when the output has that room already, else piece by piece
  // (a tag with long values near the end of the reserved output must not
  // make it grow).
  void write_plain_start_tag(const ElementData& element) {
    const AtomTable& atoms = document_.atoms();
    const std::string_view name = atoms.text(element.name.local);
    const ClassValue* class_value = document_.class_value(element);
    const std::span<const Attribute> attributes = document_.attributes(element);
    std::size_t most = name.size() + 2;  // '<' name '>'
    if (class_value) most += kClassOpen.size() + class_value->value().size() * kMostAttributeGrowth + 1;
    for (const Attribute& attribute : attributes) {
      // ' ' prefix name '="' value '"'
      most += attribute_prefix(attribute.name).size() + atoms.text(attribute.name.local).size() +
              attribute.value.size() * kMostAttributeGrowth + 4;
    }
    if (most > out_.capacity() - out_.size()) return write_start_tag_by_pieces(element);
    append_written_at_most(out_, most, [&](char* p) {
      *p++ = '<';
      p = copy_text(p, name);
      if (class_value) {
        p = copy_text(p, kClassOpen);
        p = write_escaped_attribute(p, class_value->value());
        *p++ = '"';
      }
      for (const Attribute& attribute : attributes) {
        *p++ = ' ';
        p = copy_text(p, attribute_prefix(attribute.name));
        p = copy_text(p, atoms.text(attribute.name.local));
        *p++ = '=';
        *p++ = '"';
        p = write_escaped_attribute(p, attribute.value);
        *p++ = '"';
      }
      *p++ = '>';
      return p;
    });
  }

  // The same start tag appended piece by piece, each piece growing the
  // output by what it writes.
  void write_start_tag_by_pieces(const ElementData& element) {
    std::optional<ElementStyleMap> no_styles;
    // Without styles or derived attributes nothing can fail.
    (void)write_styled_start_tag(element, no_styles, TableAttributeTarget::None);
  }

  // A start tag with a style attribute from the rules or derived table
  // attributes.
  std::expected<void, InlineError> write_styled_start_tag(const ElementData& element,
                                                          std::optional<ElementStyleMap>& styles,
                                                          TableAttributeTarget table_target) {
    out_.push_back('<');
    out_.append(document_.atoms().text(element.name.local));
    if (const ClassValue* class_value = document_.class_value(element)) {
      out_.append(kClassOpen);
      append_escaped_attribute(out_, class_value->value());
      out_.push_back('"');
    }
    for (const Attribute& attribute : document_.attributes(element)) {
      const bool is_style = attribute.name.local == atoms::style;
      // With derived attributes, a merged value is written ahead into
      // style_scratch_, so that they can be derived from it.
      bool written_ahead = false;
      if (is_style && table_target != TableAttributeTarget::None) {
        std::string_view final_style = attribute.value;
        if (styles) {
          style_scratch_.clear();
          auto merged = write_merged_style_value(style_scratch_, attribute.value, *styles, texts_, pool_,
                                                 substitutes_, options_.code_block_opener);
          styles.reset();
          if (!merged) return std::unexpected(std::move(merged.error()));
          final_style = style_scratch_;
          written_ahead = true;
        }
        append_table_attributes(out_, derive_table_attributes(table_target, final_style), document_, element);
      }
      out_.push_back(' ');
      out_.append(attribute_prefix(attribute.name));
      out_.append(document_.atoms().text(attribute.name.local));
      out_.append("=\"");
      if (written_ahead) {
        out_.append(style_scratch_);
      } else if (styles && is_style) {
        auto merged = write_merged_style_value(out_, attribute.value, *styles, texts_, pool_, substitutes_,
                                               options_.code_block_opener);
        styles.reset();
        if (!merged) return std::unexpected(std::move(merged.error()));
      } else {
        append_escaped_attribute(out_, attribute.value);
      }
      out_.push_back('"');
    }
    if (styles) {
      if (table_target != TableAttributeTarget::None) {
        style_scratch_.clear();
        write_new_style_attribute(style_scratch_, *styles, texts_, substitutes_);
        // The declarations between ` style="` and the closing quote.
        constexpr std::size_t kOpen = 8;
        const std::string_view declarations =
            std::string_view(style_scratch_).substr(kOpen, style_scratch_.size() - kOpen - 1);
        append_table_attributes(out_, derive_table_attributes(table_target, declarations), document_, element);
        out_.append(style_scratch_);
      } else if (!substitutes_.empty()) {
        write_new_style_attribute(out_, *styles, texts_, substitutes_);
      } else {
        written_styles_.write(out_, *styles, texts_);
      }
    }
    out_.push_back('>');
    return {};
  }

  void leave_element(const ElementData& element) {
    check_invariant(!stack_.empty(), "no ElemInfo");
    const bool skip = stack_.back().skip_content;
    stack_.pop_back();
    if (skip) return;
    const std::string_view name = document_.atoms().text(element.name.local);
    append_written(out_, name.size() + 3, [&](char* p) {
      *p++ = '<';
      *p++ = '/';
      p = copy_text(p, name);
      *p = '>';
    });
  }

  const ElemInfo& top() const {
    check_invariant(!stack_.empty(), "no parent ElemInfo");
    return stack_.back();
  }

  const Document& document_;
  StyleMap style_map_;
  const SerializeOptions& options_;
  std::string& out_;
  std::vector<ElemInfo> stack_;
  // The nodes whose children are being written; the document does not
  // change while it is written, so its nodes stay where they are.
  std::vector<const Node*> walk_;
  DeclarationTexts texts_;
  DeclarationPool pool_;
  // Substituted values or derived attributes are on.
  bool per_element_options_;
  std::vector<DeclarationTexts::Substitute> substitutes_;  // the element's, reused
  std::string style_scratch_;  // a style attribute written ahead, for derived attributes
  WrittenStyleAttributes written_styles_;
};

}  // namespace

std::expected<void, InlineError> serialize(const Document& document, StyleMap style_map,
                                           const SerializeOptions& options, std::string& out) {
  SerializerState state(document, std::move(style_map), options, out);
  return state.serialize_node(DOCUMENT_ROOT);
}

}  // namespace morvane::html
