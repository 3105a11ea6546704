// The html5lib tree-construction suite, run against parse_document and the
// fragment algorithm. Cases are named <file>:<index> (0-based position of the
// case in its file); outcomes go through the shared conformance harness under
// the suite name html5lib-tree.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "html/document/document.h"
#include "html/parser/parse.h"
#include "support/conformance.h"

namespace morvane::html {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSuite = "html5lib-tree";

struct Case {
  std::size_t index = 0;
  std::string data;
  std::string expected;
  std::string fragment;  // context element; empty for a whole document
  bool is_fragment = false;
  bool script_off = false;
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      if (start < text.size()) lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::string join(const std::vector<std::string>& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    out += lines[i];
  }
  return out;
}

std::vector<Case> parse_dat(const std::string& text) {
  enum class Section { None, Data, Errors, Fragment, Document };
  std::vector<Case> cases;
  std::vector<std::string> data;
  std::vector<std::string> document;
  Section section = Section::None;
  auto flush = [&] {
    if (cases.empty()) return;
    while (!document.empty() && document.back().empty()) document.pop_back();
    cases.back().data = join(data);
    cases.back().expected = join(document);
    data.clear();
    document.clear();
  };
  const std::vector<std::string> lines = split_lines(text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const bool starts_case =
        line == "#data" && (section == Section::None ||
                            (section == Section::Document && i > 0 && lines[i - 1].empty()));
    if (starts_case) {
      flush();
      cases.push_back(Case{});
      cases.back().index = cases.size() - 1;
      section = Section::Data;
      continue;
    }
    if (section == Section::Data) {
      if (line == "#errors") {
        section = Section::Errors;
      } else {
        data.push_back(line);
      }
      continue;
    }
    if (section == Section::Document) {
      document.push_back(line);
      continue;
    }
    if (line == "#document") {
      section = Section::Document;
    } else if (line == "#document-fragment") {
      section = Section::Fragment;
      cases.back().is_fragment = true;
    } else if (line == "#script-off") {
      cases.back().script_off = true;
    } else if (section == Section::Fragment && !line.starts_with("#")) {
      cases.back().fragment = line;
    }
  }
  flush();
  return cases;
}

class Dumper {
 public:
  explicit Dumper(const Document& doc) : doc_(doc) {}

  std::string dump_children(NodeId parent) {
    for (NodeId child : doc_.children(parent)) node(child, 0);
    while (!out_.empty() && out_.back() == '\n') out_.pop_back();
    return out_;
  }

 private:
  void line(int depth, std::string_view text) {
    out_ += "| ";
    out_.append(static_cast<std::size_t>(depth) * 2, ' ');
    out_ += text;
    out_ += '\n';
  }

  void node(NodeId id, int depth) {
    const NodeData& data = doc_[id].data;
    const AtomTable& names = doc_.atoms();
    if (const auto* t = data.get_if<NodeData::Text>()) {
      line(depth, "\"" + std::string(t->text) + "\"");
    } else if (const auto* c = data.get_if<NodeData::Comment>()) {
      line(depth, "<!-- " + std::string(c->text) + " -->");
    } else if (const auto* d = data.get_if<NodeData::Doctype>()) {
      // The suite writes identifiers only when one of them is not empty.
      std::string doctype = "<!DOCTYPE " + std::string(d->name());
      if (!d->public_id().empty() || !d->system_id().empty())
        doctype += " \"" + std::string(d->public_id()) + "\" \"" + std::string(d->system_id()) + "\"";
      line(depth, doctype + ">");
    } else if (const ElementData* e = data.element()) {
      std::string tag = "<";
      if (e->name.ns == atoms::ns_svg) tag += "svg ";
      if (e->name.ns == atoms::ns_mathml) tag += "math ";
      tag += names.text(e->name.local);
      line(depth, tag + ">");
      std::vector<std::pair<std::string, std::string>> attributes;
      for (const Attribute& a : doc_.attributes(*e)) {
        std::string name;
        if (a.name.ns == atoms::ns_xlink) name = "xlink ";
        if (a.name.ns == atoms::ns_xml) name = "xml ";
        if (a.name.ns == atoms::ns_xmlns) name = "xmlns ";
        name += names.text(a.name.local);
        attributes.emplace_back(name, a.value);
      }
      if (const ClassValue* class_value = doc_.class_value(*e)) attributes.emplace_back("class", class_value->value());
      std::sort(attributes.begin(), attributes.end());
      for (const auto& [name, value] : attributes) line(depth + 1, name + "=\"" + value + "\"");
      // Template contents are the template's own children here; the
      // suite's format shows them under a "content" line.
      if (e->name.ns == atoms::ns_html && e->name.local == atoms::template_) {
        line(depth + 1, "content");
        ++depth;
      }
      for (NodeId child : doc_.children(id)) node(child, depth + 1);
    }
  }

  const Document& doc_;
  std::string out_;
};

std::string run_case(const Case& c) {
  if (!c.is_fragment) {
    const Document doc = parse_document(c.data, 32);
    return Dumper(doc).dump_children(DOCUMENT_ROOT);
  }
  Atom ns = atoms::ns_html;
  std::string_view local = c.fragment;
  if (local.starts_with("svg ")) {
    ns = atoms::ns_svg;
    local.remove_prefix(4);
  } else if (local.starts_with("math ")) {
    ns = atoms::ns_mathml;
    local.remove_prefix(5);
  }
  const Document doc = parse_fragment_with_context(c.data, 32, ns, local);
  return Dumper(doc).dump_children(FRAGMENT_ROOT);
}

TEST(TreeConstruction, Html5libSuite) {
  const fs::path dir = fs::path(MORVANE_SHARED_DIR) / "conformance/html5lib/tree-construction";
  ASSERT_TRUE(fs::is_directory(dir)) << dir;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.is_regular_file() && entry.path().extension() == ".dat") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty());

  test_support::ConformanceRun run{std::string(kSuite)};
  for (const fs::path& file : files) {
    const std::string name = file.filename().string();
    run.group(name);
    for (const Case& c : parse_dat(read_file(file))) {
      if (c.script_off) continue;  // the parser always runs with scripting on
      const std::string actual = run_case(c);
      run.check(name + ":" + std::to_string(c.index), actual == c.expected, [&] {
        return (c.is_fragment ? "fragment, context " + c.fragment + "\n" : std::string()) + "input:\n" + c.data +
               "\nexpected:\n" + c.expected + "\nactual:\n" + actual;
      });
    }
  }
  run.finish();
}

// Modes that take a character run apart: whitespace goes one way, other
// characters another. A run that mixes both must keep every whitespace
// character the mode inserts, not only the leading ones.
TEST(TreeConstruction, MixedCharacterRunsKeepTheirWhitespace) {
  struct SplitCase {
    const char* input;
    const char* expected;
  };
  const SplitCase cases[] = {
      // In column group with a template, not a colgroup, as current node:
      // whitespace is inserted, everything else ignored.
      {"<template><col>x ",
       "| <html>\n|   <head>\n|     <template>\n|       content\n|         <col>\n|         \" \"\n|   <body>"},
      {"<template><col>a&#32;b",
       "| <html>\n|   <head>\n|     <template>\n|       content\n|         <col>\n|         \" \"\n|   <body>"},
      {"<template><col> a\nb\tc",
       "| <html>\n|   <head>\n|     <template>\n|       content\n|         <col>\n|         \" \n\t\"\n|   <body>"},
      // In column group under a colgroup: the leading whitespace stays, the
      // rest goes through the table.
      {"<table><colgroup> a b",
       "| <html>\n|   <head>\n|   <body>\n|     \"a b\"\n|     <table>\n|       <colgroup>\n|         \" \""},
      // In frameset, after frameset, after after frameset.
      {"<frameset> a b </frameset> c d <!--x--> e",
       "| <html>\n|   <head>\n|   <frameset>\n|     \"   \"\n|   \"   \"\n|   <!-- x -->\n|   \" \""},
      {"<frameset></frameset></html> a b", "| <html>\n|   <head>\n|   <frameset>\n|   \"  \""},
      // In table text, in head, after head, after body: the rest of the run
      // moves on to in body whole.
      {"<table> a <tr>",
       "| <html>\n|   <head>\n|   <body>\n|     \" a \"\n|     <table>\n|       <tbody>\n|         <tr>"},
      {"<head> a b", "| <html>\n|   <head>\n|     \" \"\n|   <body>\n|     \"a b\""},
      {"<head></head> a b", "| <html>\n|   <head>\n|   \" \"\n|   <body>\n|     \"a b\""},
      {"<body></body> a b", "| <html>\n|   <head>\n|   <body>\n|     \" a b\""},
  };
  for (const SplitCase& c : cases) {
    Case parsed;
    parsed.data = c.input;
    EXPECT_EQ(run_case(parsed), c.expected) << "input: " << c.input;
  }
}

}  // namespace
}  // namespace morvane::html
