#pragma once
// The WHATWG HTML tree builder. It pulls tokens from the Tokenizer, runs the
// insertion modes, and builds the tree through the DocumentSink (called
// directly: no virtual dispatch on the hot path).
//
// The scripting flag is on (noscript is raw text); parse errors are reported
// to the sink, which ignores them.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "html/node/atom.h"
#include "html/node/atom_lookup.h"
#include "html/node/node.h"
#include "html/parser/sink.h"
#include "html/parser/token.h"
#include "html/parser/tokenizer.h"

namespace morvane::html {

enum class InsertionMode : std::uint8_t {
  Initial,
  BeforeHtml,
  BeforeHead,
  InHead,
  InHeadNoscript,
  AfterHead,
  InBody,
  Text,
  InTable,
  InTableText,
  InCaption,
  InColumnGroup,
  InTableBody,
  InRow,
  InCell,
  InTemplate,
  AfterBody,
  InFrameset,
  AfterFrameset,
  AfterAfterBody,
  AfterAfterFrameset,
};

class TreeBuilder {
 public:
  TreeBuilder(DocumentSink& sink, Tokenizer& tokenizer);

  // The fragment case: `context` is an element the sink created (and never
  // links). Creates the html root, sets the tokenizer state and resets the
  // insertion mode from the context element.
  void start_fragment(NodeId context);

  // Pulls and processes tokens up to and including end of file.
  void run();

  [[nodiscard]] QuirksMode quirks_mode() const { return quirks_mode_; }

 private:
  // One entry of the stack of open elements; the name is cached so that
  // scope checks never ask the sink.
  struct OpenElement {
    NodeId id;
    Atom ns;
    Atom local;
  };
  // One entry of the list of active formatting elements; id 0 is a marker.
  struct Formatting {
    OptionalNodeId id;
    Atom local;
  };
  enum class Scope : std::uint8_t { Default, ListItem, Button, Table };
  // Where a node goes: at the end of `parent`, or foster-parented next to
  // `table` (before it, or at the end of `previous` when it has no parent).
  struct Place {
    NodeId parent;
    OptionalNodeId table;
    OptionalNodeId previous;
  };

  // Dispatch.
  void process(Token& t);
  void process_in(InsertionMode mode, Token& t);
  [[nodiscard]] bool use_html_rules(const Token& t) const;
  void foreign_content(Token& t);

  // The insertion modes, in the standard's order.
  void initial(Token& t);
  void before_html(Token& t);
  void before_head(Token& t);
  void in_head(Token& t);
  void after_head(Token& t);
  void in_body(Token& t);
  void in_body_start_tag(Token& t);
  // The groups of in body start tags; each returns whether the tag is one
  // of its own (and has been handled).
  bool in_body_document_start_tag(Token& t);
  bool in_body_block_start_tag(Token& t);
  bool in_body_list_item_start_tag(Token& t);
  bool in_body_formatting_start_tag(Token& t);
  bool in_body_void_start_tag(Token& t);
  bool in_body_raw_text_start_tag(Token& t);
  bool in_body_select_start_tag(Token& t);
  bool in_body_ruby_or_foreign_start_tag(Token& t);
  void in_body_end_tag(Token& t);
  void text(Token& t);
  void in_table(Token& t);
  void in_table_text(Token& t);
  void in_caption(Token& t);
  void in_column_group(Token& t);
  void in_table_body(Token& t);
  void in_row(Token& t);
  void in_cell(Token& t);
  void in_template(Token& t);
  void in_template_eof();
  void after_body(Token& t);
  void in_frameset(Token& t);
  void after_frameset(Token& t);
  void after_after_body(Token& t);
  void after_after_frameset(Token& t);

  // Shared steps.
  void in_body_characters(std::string_view text);
  void in_body_any_other_end_tag(Atom local);
  void in_table_anything_else(Token& t);
  void in_body_eof();
  void handle_doctype(const Token& t);
  void parse_generic_text(Token& t, TokenizerState state);
  bool adoption_agency(Atom subject);
  void close_cell();
  void close_p();
  void stop_parsing();

  // Insertion.
  [[nodiscard]] Place appropriate_place() const { return appropriate_place(current().id); }
  // Inline for the usual case, no foster parenting.
  [[nodiscard]] Place appropriate_place(NodeId target) const {
    if (!foster_parenting_) return Place{sink_.get_template_contents(target), {}, {}};
    return foster_parenting_place(target);
  }
  [[nodiscard]] Place foster_parenting_place(NodeId target) const;
  void insert_at(const Place& place, NodeId node) {
    if (place.table) {
      sink_.append_based_on_parent_node(*place.table, *place.previous, node);
    } else {
      sink_.append(place.parent, node);
    }
  }
  void insert_characters(std::string_view text);
  void insert_comment(std::string_view text);
  void insert_comment_in(NodeId parent, std::string_view text);
  // The token's attributes as the element gets them (names interned and
  // adjusted for `ns`), in a buffer reused from tag to tag: valid until the
  // next call.
  std::span<const Attribute> take_attributes(Token& t, Atom ns);
  NodeId create_element(Token& t, Atom ns, Atom local);
  NodeId insert_html_element(Token& t, Atom local);
  NodeId insert_html_element(Atom local);  // a tag with no attributes
  NodeId insert_foreign_element(Token& t, Atom ns, Atom local);
  void insert_element(NodeId id, Atom ns, Atom local);

  // The stack of open elements.
  [[nodiscard]] const OpenElement& current() const { return open_.back(); }
  [[nodiscard]] const OpenElement& adjusted_current() const {
    if (context_ && open_.size() == 1) return context_entry_;
    return open_.back();
  }
  [[nodiscard]] bool context_is_select() const {
    return context_ && context_entry_.ns == atoms::ns_html && context_entry_.local == atoms::select;
  }
  [[nodiscard]] bool current_is(Atom local) const {
    return !open_.empty() && open_.back().ns == atoms::ns_html && open_.back().local == local;
  }
  void push(NodeId id, Atom ns, Atom local);
  void pop();
  void pop_until(Atom local);  // pops up to and including an HTML `local`
  void pop_until_heading();
  void remove_from_stack(std::size_t index);
  [[nodiscard]] bool on_stack(NodeId id) const;
  [[nodiscard]] std::size_t open_count(Atom local) const {
    return local.id < open_counts_.size() ? open_counts_[local.id] : 0;
  }
  [[nodiscard]] bool in_scope(Atom local, Scope scope) const;
  [[nodiscard]] bool node_in_scope(NodeId id, Scope scope) const;
  [[nodiscard]] bool heading_in_scope() const;
  [[nodiscard]] static bool is_scope_boundary(const OpenElement& e, Scope scope);
  [[nodiscard]] static bool is_special(const OpenElement& e);
  void generate_implied_end_tags(Atom except = atoms::empty);
  void generate_all_implied_end_tags_thoroughly();
  void clear_stack_back_to(std::initializer_list<Atom> names);
  void reset_insertion_mode();

  // The list of active formatting elements.
  void push_formatting(NodeId id, Atom local);
  void push_marker();
  void clear_formatting_to_last_marker();
  // Inline for the usual case, an empty list.
  void reconstruct_formatting() {
    if (!formatting_.empty()) reconstruct_listed_formatting();
  }
  void reconstruct_listed_formatting();
  void remove_formatting(std::size_t index);
  [[nodiscard]] std::size_t find_formatting(NodeId id) const;  // npos if absent
  [[nodiscard]] bool in_formatting(NodeId id) const;
  [[nodiscard]] bool same_element(NodeId a, NodeId b) const;

  // Per-node bookkeeping so that "is it on the stack / in the list" is O(1).
  enum : std::uint8_t { kOnStack = 1, kInFormatting = 2 };
  std::uint8_t& flags(NodeId id) {
    if (id.value() >= node_flags_.size()) grow_flags(id);
    return node_flags_[id.value()];
  }
  void grow_flags(NodeId id);
  [[nodiscard]] std::uint8_t flags_of(NodeId id) const;

  void set_mode(InsertionMode mode) { mode_ = mode; }
  // "Reprocess the token": done by the run loop, never by recursion, so no
  // chain of reprocessing can grow the call stack.
  void reprocess() { reprocess_ = true; }
  void reprocess_as_html() { reprocess_ = reprocess_html_ = true; }
  Atom intern(std::string_view name) {
    if (const auto atom = find_static_atom(name)) return *atom;
    return sink_.atoms().intern(name);
  }

  DocumentSink& sink_;
  Tokenizer& tokenizer_;
  InsertionMode mode_ = InsertionMode::Initial;
  InsertionMode original_mode_ = InsertionMode::Initial;
  std::vector<InsertionMode> template_modes_;
  std::vector<OpenElement> open_;
  std::vector<Formatting> formatting_;
  std::vector<std::uint8_t> node_flags_;  // indexed by NodeId
  std::vector<std::uint32_t> open_counts_;  // HTML elements on the stack, by local-name atom
  OptionalNodeId head_;
  OptionalNodeId form_;
  OptionalNodeId context_;
  OpenElement context_entry_{DOCUMENT_ROOT, atoms::empty, atoms::empty};
  QuirksMode quirks_mode_ = QuirksMode::NoQuirks;
  bool frameset_ok_ = true;
  bool foster_parenting_ = false;
  bool skip_newline_ = false;  // drop one LF right after pre, listing, textarea
  bool stopped_ = false;
  bool reprocess_ = false;
  bool reprocess_html_ = false;
  bool cdata_allowed_ = false;  // as last told to the tokenizer
  Atom tag_;  // the current tag token's name
  // The pending table character tokens: a view while they are one piece of
  // the input, so that inserting them keeps a view too; a copy otherwise.
  struct PendingText {
    std::string_view view;
    std::string copy;
    bool copied = false;
    void clear() {
      view = {};
      copied = false;
    }
    [[nodiscard]] bool empty() const { return copied ? copy.empty() : view.empty(); }
    [[nodiscard]] std::string_view text() const { return copied ? std::string_view(copy) : view; }
  } pending_table_text_;
  void add_pending_table_text(std::string_view text);
  bool pending_has_non_space_ = false;
  std::vector<Attribute> scratch_attributes_;
};

}  // namespace morvane::html
