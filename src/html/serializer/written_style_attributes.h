#pragma once
// The new style attributes written so far into one output, by the run of
// entries they were written from. Elements whose maps came out the same
// share one run (StyleMap), and so one attribute: written once, then copied
// from where it sits in the output, which holds it anyway.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "html/serializer/style_attribute.h"
#include "inliner/style_map.h"

namespace morvane::html {

class WrittenStyleAttributes {
 public:
  // For the maps of a StyleMap of `runs` runs.
  explicit WrittenStyleAttributes(std::uint32_t runs) : written_(runs) {}

  // Appends ` style="..."` with the recorded declarations, as
  // write_new_style_attribute does; `out` only ever grows between calls.
  void write(std::string& out, ElementStyleMap& styles, DeclarationTexts& texts) {
    Written& written = written_[styles.run()];
    if (written.length != 0) {
      out.append(out, written.offset, written.length);
      return;
    }
    const std::size_t offset = out.size();
    write_new_style_attribute(out, styles, texts);
    written = Written{offset, out.size() - offset};
  }

 private:
  // Where a run's attribute is in the output; a length of 0 until written.
  struct Written {
    std::size_t offset = 0;
    std::size_t length = 0;
  };
  std::vector<Written> written_;  // by run number
};

}  // namespace morvane::html
