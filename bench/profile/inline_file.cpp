// Inlines one HTML file COUNT times, for profilers that watch one process:
// heaptrack and massif (this program is linked with the system allocator,
// because they see malloc but not mimalloc), perf and callgrind.
//
//   profile_inline_file FILE [inline|floor] [COUNT]
//
// `floor` is the same call without the CSS of <style> elements (parse and
// serialize only); both load no linked stylesheets. Prints the output size.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "lib/inliner.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE [inline|floor] [COUNT]\n", argv[0]);
    return 2;
  }
  // Read straight into one string of the file's size, so that the only
  // input allocation a heap profile shows is the input itself.
  std::ifstream in(argv[1], std::ios::binary | std::ios::ate);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  std::string html(static_cast<std::size_t>(in.tellg()), '\0');
  in.seekg(0);
  in.read(html.data(), static_cast<std::streamsize>(html.size()));
  const std::string_view mode = argc > 2 ? argv[2] : "inline";
  const int count = argc > 3 ? std::atoi(argv[3]) : 1;

  morvane::InlineOptions options;
  options.load_remote_stylesheets = false;
  options.inline_style_tags = mode != "floor";
  const morvane::Inliner inliner(options);
  std::size_t total = 0;
  for (int i = 0; i < count; ++i) {
    auto out = inliner.inline_document(html);
    if (!out) {
      std::fprintf(stderr, "inline failed\n");
      return 1;
    }
    total += out->size();
  }
  std::printf("%zu bytes out\n", count > 0 ? total / count : 0);
  return 0;
}
