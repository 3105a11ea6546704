#pragma once

namespace morvane {

// Whether the input is a whole HTML document or a fragment.
enum class InputKind { Document, Fragment };

}  // namespace morvane
