#pragma once
// The WHATWG HTML tokenizer, pulled one token at a time by the tree builder.
// The tree builder switches the tokenizer's state for RCDATA, RAWTEXT,
// script data and PLAINTEXT content, and tells it whether CDATA sections are
// allowed (adjusted current node outside the HTML namespace).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "html/parser/token.h"

namespace morvane::html {

enum class TokenizerState : std::uint8_t {
  Data,
  RcData,
  RawText,
  ScriptData,
  PlainText,
  // The remaining states are internal to the tokenizer; the tree builder
  // only ever sets the five above. The tokenizer conformance tests also set
  // CdataSection through the initial state list of the suite.
  CdataSection,
};

class Tokenizer {
 public:
  // `input` is the whole document as UTF-8. The tokenizer preprocesses it
  // (CR and CRLF become LF; a leading U+FEFF is dropped) into its own buffer.
  explicit Tokenizer(std::string_view input);
  // For `input` that is preprocessed already (by preprocess_input, or
  // because unchanged_prefix covers all of it): the tokenizer reads `input`
  // itself, so `input` must outlive the tokenizer and its tokens. Tokens
  // then point into `input` wherever they are a piece of it.
  struct Preprocessed {};
  Tokenizer(std::string_view input, Preprocessed);
  ~Tokenizer();
  Tokenizer(const Tokenizer&) = delete;
  Tokenizer& operator=(const Tokenizer&) = delete;

  // The next token. After EndOfFile every further call returns EndOfFile.
  Token& next_token();

  // Switches the state before the next token (tree builder: after a start
  // tag of script, style, textarea, title, plaintext, ...).
  void set_state(TokenizerState state);
  // The name of the last start tag, for "appropriate end tag" checks; the
  // tree builder (or a test) sets it when it switches the state.
  void set_last_start_tag(std::string_view name);
  // Whether "<![CDATA[" opens a CDATA section (adjusted current node is not
  // an element in the HTML namespace) or a bogus comment.
  void set_cdata_allowed(bool allowed);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace morvane::html
