#pragma once
// Shared helpers of the stylesheet-source tests: a scratch directory and a
// document holding only stylesheet links.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "html/document/document.h"

namespace morvane::testing {

// A fresh directory under the system temp dir, removed with its contents.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "morvane-fetch-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The absolute path of `name` inside the directory.
  std::string at(std::string_view name) const { return (path_ / name).string(); }
  // Writes `bytes` to `name` (sub-folders created) and returns its path.
  std::string write(std::string_view name, std::string_view bytes) const {
    std::filesystem::path file = path_ / name;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
    return file.string();
  }

 private:
  std::filesystem::path path_;
};

// A document whose stylesheet links carry these hrefs, in this order;
// nullopt makes a link without href.
inline html::Document document_with_links(const std::vector<std::optional<std::string_view>>& hrefs) {
  using namespace html;
  Document document = Document::with_capacity(hrefs.size());
  for (const auto& href : hrefs) {
    std::vector<Attribute> attributes;
    attributes.push_back(Attribute{QualifiedName{atoms::empty, atoms::empty, atoms::rel}, "stylesheet"});
    if (href) attributes.push_back(Attribute{QualifiedName{atoms::empty, atoms::empty, atoms::href}, *href});
    NodeId id = document.push_element(QualifiedName{atoms::empty, atoms::ns_html, atoms::link}, attributes, false);
    document.append(DOCUMENT_ROOT, id);
    document.linked_stylesheets.push_back(id);
  }
  return document;
}

}  // namespace morvane::testing
