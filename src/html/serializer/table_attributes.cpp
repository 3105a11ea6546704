/*
 * Translates one element's style text into presentational attribute values and writes them into
 * its start tag. The element's name and namespace first select a target, which decides the
 * derivations that apply. The style is then parsed once, keeping a single winning declaration for
 * each property of interest, and each winner's value goes to a small converter that tokenizes it
 * again. A converter that cannot carry a value over returns nothing or an empty view, which ends
 * up as an empty field that the writing step skips. The functions share no state beyond what they
 * pass along.
 */
#include "html/serializer/table_attributes.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <variant>
#include <vector>

#include "base/ascii.h"
#include "css/declaration_list.h"
#include "css/importance.h"
#include "css/tokenizer.h"
#include "html/serializer/escape.h"

namespace morvane::html {
namespace {

// The CSS named colours; HTML's legacy colour parsing knows the same list.
constexpr std::array<std::string_view, 148> kNamedColours = {
    "aliceblue", "antiquewhite", "aqua", "aquamarine", "azure", "beige", "bisque", "black", "blanchedalmond",
    "blue", "blueviolet", "brown", "burlywood", "cadetblue", "chartreuse", "chocolate", "coral",
    "cornflowerblue", "cornsilk", "crimson", "cyan", "darkblue", "darkcyan", "darkgoldenrod", "darkgray",
    "darkgreen", "darkgrey", "darkkhaki", "darkmagenta", "darkolivegreen", "darkorange", "darkorchid",
    "darkred", "darksalmon", "darkseagreen", "darkslateblue", "darkslategray", "darkslategrey",
    "darkturquoise", "darkviolet", "deeppink", "deepskyblue", "dimgray", "dimgrey", "dodgerblue", "firebrick",
    "floralwhite", "forestgreen", "fuchsia", "gainsboro", "ghostwhite", "gold", "goldenrod", "gray", "green",
    "greenyellow", "grey", "honeydew", "hotpink", "indianred", "indigo", "ivory", "khaki", "lavender",
    "lavenderblush", "lawngreen", "lemonchiffon", "lightblue", "lightcoral", "lightcyan",
    "lightgoldenrodyellow", "lightgray", "lightgreen", "lightgrey", "lightpink", "lightsalmon",
    "lightseagreen", "lightskyblue", "lightslategray", "lightslategrey", "lightsteelblue", "lightyellow",
    "lime", "limegreen", "linen", "magenta", "maroon", "mediumaquamarine", "mediumblue", "mediumorchid",
    "mediumpurple", "mediumseagreen", "mediumslateblue", "mediumspringgreen", "mediumturquoise",
    "mediumvioletred", "midnightblue", "mintcream", "mistyrose", "moccasin", "navajowhite", "navy", "oldlace",
    "olive", "olivedrab", "orange", "orangered", "orchid", "palegoldenrod", "palegreen", "paleturquoise",
    "palevioletred", "papayawhip", "peachpuff", "peru", "pink", "plum", "powderblue", "purple",
    "rebeccapurple", "red", "rosybrown", "royalblue", "saddlebrown", "salmon", "sandybrown", "seagreen",
    "seashell", "sienna", "silver", "skyblue", "slateblue", "slategray", "slategrey", "snow", "springgreen",
    "steelblue", "tan", "teal", "thistle", "tomato", "turquoise", "violet", "wheat", "white", "whitesmoke",
    "yellow", "yellowgreen",
};

[[nodiscard]] std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = base::to_ascii_lower(c);
  return out;
}

[[nodiscard]] bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The component values of a value: its tokens outside blocks, a block (with
// its function name) counting as one, white space and comments left out.
struct Components {
  // Splits the value in one pass over its top level: "0 auto" gives two components, "rgb(1, 2, 3)"
  // just one.
  explicit Components(std::string_view value) : tokenizer(value) {
    std::vector<css::TokenType> blocks;
    for (css::Token t = tokenizer.next(); !t.is(css::TokenType::EndOfInput); t = tokenizer.next()) {
      if (t.is_trivia()) continue;
      std::size_t end = t.end();
      if (t.opens_block()) {
        // The stack is reset to this block's closing token alone, so the skip ends where this
        // block does, and the component's text then runs up to the tokenizer's new position.
        blocks.assign(1, css::closing_token(t.type));
        tokenizer.skip_blocks(blocks);
        end = tokenizer.position();
      }
      list.push_back(Component{t, tokenizer.slice(t.start, end)});
    }
  }
  struct Component {
    css::Token token;
    std::string_view text;
  };
  css::Tokenizer tokenizer;  // owns decoded token values
  std::vector<Component> list;
};

// A number written the way an HTML attribute reads it: digits, at most one
// ".", no exponent or sign.
[[nodiscard]] std::optional<std::string> plain_number(double value) {
  // The negated comparison also turns away NaN, which a plain value < 0 would let through. The
  // upper bound rejects infinity as well.
  if (!(value >= 0) || value > 1e7) return std::nullopt;
  // Negative zero passes the check above and would be printed as "-0", so zero of either sign is
  // written here.
  if (value == 0) return std::string("0");
  char digits[32];
  // Fixed notation without a precision gives the shortest digits that read back as the same
  // number: 600 gives "600", 12.5 gives "12.5". A tiny value such as 1e-40 does not fit the
  // buffer, and the error check below drops it.
  const auto written = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed);
  if (written.ec != std::errc()) return std::nullopt;
  return std::string(digits, written.ptr);
}

// 600px -> 600, 100% -> 100%, 0 -> 0; anything else: nothing.
[[nodiscard]] std::optional<std::string> length_attribute(std::string_view value) {
  const Components components(value);
  // An empty value and one of several parts, such as "10px 20px", both stop here.
  if (components.list.size() != 1) return std::nullopt;
  const css::Token& t = components.list[0].token;
  if (t.is(css::TokenType::Dimension) && base::equals_ignoring_ascii_case(t.unit, "px")) return plain_number(t.number);
  if (t.is(css::TokenType::Percentage)) {
    auto number = plain_number(t.number);
    if (number) number->push_back('%');
    return number;
  }
  // CSS takes a number without a unit as a length only when it is zero, so 0 gives "0" while 600
  // gives nothing.
  if (t.is(css::TokenType::Number) && t.number == 0) return std::string("0");
  return std::nullopt;
}

// The channels of rgb()/rgba() when the colour is opaque: three numbers or
// three percentages, then optionally an alpha of 1 (or 100%).
[[nodiscard]] std::optional<std::string> rgb_colour(std::string_view arguments) {
  const Components components(arguments);
  // Points into components.list, which does not change after construction, so the pointers hold
  // until the function returns.
  std::vector<const css::Token*> values;
  bool slash = false;
  std::size_t commas = 0;
  for (const auto& c : components.list) {
    if (c.token.is(css::TokenType::Comma)) {
      ++commas;
    } else if (c.token.is_delim('/')) {
      // A slash is accepted once and only straight after the three channels, as in "1 2 3 / 1".
      if (slash || values.size() != 3) return std::nullopt;
      slash = true;
    } else if (c.token.is(css::TokenType::Number) || c.token.is(css::TokenType::Percentage)) {
      values.push_back(&c.token);
    } else {
      return std::nullopt;
    }
  }
  if (values.size() != 3 && values.size() != 4) return std::nullopt;
  // In the comma form there is one comma fewer than values (three for "1, 2, 3, 1"), and the slash
  // belongs to the space form only.
  if (commas != 0 && (slash || commas != values.size() - 1)) return std::nullopt;
  // Without commas a fourth value needs the slash, so "1 2 3 1" is refused.
  if (commas == 0 && values.size() == 4 && !slash) return std::nullopt;
  // The first channel decides the kind; the loop gives up on a mix such as "50%, 0, 0".
  const bool percentages = values[0]->is(css::TokenType::Percentage);
  std::string hex = "#";
  for (std::size_t i = 0; i < 3; ++i) {
    if (values[i]->is(css::TokenType::Percentage) != percentages) return std::nullopt;
    // Percentages are scaled to 255 before rounding: 50% becomes 127.5, rounds to 128 and is
    // written as "80".
    double channel = percentages ? values[i]->number * 255 / 100 : values[i]->number;
    // Out-of-range channels are clamped, as CSS does, so 300 gives "ff". This also keeps the cast
    // and both digit lookups below in range.
    channel = std::clamp(std::round(channel), 0.0, 255.0);
    constexpr std::string_view kDigits = "0123456789abcdef";
    const auto byte = static_cast<unsigned>(channel);
    hex.push_back(kDigits[byte >> 4]);
    hex.push_back(kDigits[byte & 15]);
  }
  if (values.size() == 4) {
    const css::Token& alpha = *values[3];
    // Both notations are brought to the same scale, where 100% is 1. Anything below 1 is dropped,
    // because the attribute has no way to express transparency.
    const double opacity = alpha.is(css::TokenType::Percentage) ? alpha.number / 100 : alpha.number;
    if (opacity < 1) return std::nullopt;
  }
  return hex;
}

// A colour an HTML colour attribute reads the same: #rgb (written out as
// #rrggbb, which every client reads), #rrggbb, a named colour, an opaque
// rgb().
[[nodiscard]] std::optional<std::string> colour_of(const Components::Component& c) {
  const css::Token& t = c.token;
  if (t.is_hash()) {
    const std::string_view digits = t.value;
    if (!std::all_of(digits.begin(), digits.end(), is_hex_digit)) return std::nullopt;
    // Lengths 4 and 8 are the CSS forms with an alpha digit or pair, which a colour attribute
    // cannot hold.
    if (digits.size() != 3 && digits.size() != 6) return std::nullopt;
    std::string colour(1, '#');
    colour.reserve(7);
    for (char d : digits) {
      colour.push_back(d);
      // Short form doubles each digit, so f0a becomes #ff00aa.
      if (digits.size() == 3) colour.push_back(d);
    }
    return colour;
  }
  if (t.is(css::TokenType::Ident)) {
    std::string name = lower_ascii(t.value);
    // The binary search needs kNamedColours in ascending order and in lower case, so a new name
    // must go in its sorted place. Keywords outside the list, such as transparent, derive nothing.
    if (!std::binary_search(kNamedColours.begin(), kNamedColours.end(), name)) return std::nullopt;
    return name;
  }
  if (t.is(css::TokenType::Function) &&
      (base::equals_ignoring_ascii_case(t.value, "rgb") || base::equals_ignoring_ascii_case(t.value, "rgba"))) {
    // Cuts the function's opening off the front and the closing parenthesis off the back, leaving
    // "1, 2, 3" of "rgb(1, 2, 3)". CSS lets the end of input close a function, so the parenthesis
    // may be absent.
    std::string_view inner = c.text.substr(t.source.size());
    if (inner.ends_with(')')) inner.remove_suffix(1);
    return rgb_colour(inner);
  }
  return std::nullopt;
}

[[nodiscard]] std::optional<std::string> colour_attribute(std::string_view value) {
  const Components components(value);
  if (components.list.size() != 1) return std::nullopt;
  return colour_of(components.list[0]);
}

// One of `keywords` (ASCII case-insensitive), as the keyword literal.
[[nodiscard]] std::string_view keyword_of(std::string_view value, std::initializer_list<std::string_view> keywords) {
  const Components components(value);
  if (components.list.size() != 1 || !components.list[0].token.is(css::TokenType::Ident)) return {};
  // The result is the caller's keyword and not a view of the value, so it outlives the local
  // components. The align and valign fields, which are views themselves, depend on the keywords
  // being string literals.
  for (std::string_view k : keywords)
    if (base::equals_ignoring_ascii_case(components.list[0].token.value, k)) return k;
  return {};
}

// Takes the text of a component that is already split off, where keyword_of tokenizes a whole
// value.
[[nodiscard]] bool is_auto(std::string_view component) { return base::equals_ignoring_ascii_case(component, "auto"); }

// The properties derivations read, and their winning declarations.
enum Property : std::size_t {
  kWidth,
  kHeight,
  kBackgroundColor,
  kBackground,
  kTextAlign,
  kFloat,
  kMargin,
  kMarginLeft,
  kMarginRight,
  kVerticalAlign,
  // Must stay last, since it sizes both the name table and the array of winners.
  kPropertyCount,
};
// Indexed by Property, so the names must stay in the order of the enumerators.
constexpr std::array<std::string_view, kPropertyCount> kPropertyNames = {
    "width", "height", "background-color", "background", "text-align", "float", "margin", "margin-left",
    "margin-right", "vertical-align"};

// The value is a view, so the text behind it has to outlive the winner.
struct Winner {
  bool present = false;
  bool important = false;
  std::size_t position = 0;  // declaration order in the style
  std::string_view value;    // without the importance marker
};

// Whether `a` beats `b` in the attribute's own cascade.
[[nodiscard]] bool outranks(const Winner& a, const Winner& b) {
  // An absent declaration never wins, not even against another absent one.
  if (!b.present) return a.present;
  if (!a.present) return false;
  // Importance is compared before order: in "width: 10px !important; width: 20px" the first
  // declaration wins.
  if (a.important != b.important) return a.important;
  return a.position > b.position;
}

}  // namespace

TableAttributeTarget table_attribute_target(const ElementData& element) {
  if (element.name.ns != atoms::ns_html) return TableAttributeTarget::None;
  const Atom local = element.name.local;
  if (local == atoms::img) return TableAttributeTarget::Img;
  if (local == atoms::table) return TableAttributeTarget::Table;
  if (local == atoms::td || local == atoms::th) return TableAttributeTarget::Cell;
  if (local == atoms::body) return TableAttributeTarget::Body;
  return TableAttributeTarget::None;
}

TableAttributes derive_table_attributes(TableAttributeTarget target, std::string_view style) {
  TableAttributes derived;
  if (target == TableAttributeTarget::None) return derived;

  std::array<Winner, kPropertyCount> winners{};
  css::DeclarationListParser parser(style);
  std::size_t position = 0;
  while (auto item = parser.next()) {
    const auto* declaration = std::get_if<css::Declaration>(&*item);
    if (declaration == nullptr) continue;
    // Counts declarations of unrelated properties too. Only the relative order matters, and it has
    // to be comparable across properties, because shorthands are later ranked against longhands.
    ++position;
    for (std::size_t p = 0; p < kPropertyCount; ++p) {
      if (!base::equals_ignoring_ascii_case(declaration->name, kPropertyNames[p])) continue;
      // Splits off the importance marker, so that the converters see "600px" and not "600px
      // !important", which would count as several components.
      const css::Importance importance = css::importance_of(declaration->value);
      Winner candidate{true, importance.important, position,
                       declaration->value.substr(0, importance.value_end)};
      if (outranks(candidate, winners[p])) winners[p] = candidate;
      break;
    }
  }
  auto value = [&](Property p) { return winners[p].present ? winners[p].value : std::string_view(); };

  // A body gets no width or height; its only derived attribute is bgcolor.
  const bool sized = target != TableAttributeTarget::Body;
  if (sized && winners[kWidth].present) derived.width = length_attribute(value(kWidth)).value_or("");
  if (sized && winners[kHeight].present) derived.height = length_attribute(value(kHeight)).value_or("");

  if (target != TableAttributeTarget::Img) {
    // background resets the colour unless it is the colour alone.
    if (outranks(winners[kBackground], winners[kBackgroundColor])) {
      // A winning background that is not a lone colour leaves bgcolor empty without falling back
      // to the losing longhand: "background-color: red; background: url(x)" derives nothing.
      derived.bgcolor = colour_attribute(value(kBackground)).value_or("");
    } else if (winners[kBackgroundColor].present) {
      derived.bgcolor = colour_attribute(value(kBackgroundColor)).value_or("");
    }
  }

  if (target == TableAttributeTarget::Cell) {
    if (winners[kTextAlign].present) derived.align = keyword_of(value(kTextAlign), {"left", "center", "right"});
    if (winners[kVerticalAlign].present)
      derived.valign = keyword_of(value(kVerticalAlign), {"top", "middle", "bottom"});
  }
  if (target == TableAttributeTarget::Table || target == TableAttributeTarget::Img) {
    if (winners[kFloat].present) derived.align = keyword_of(value(kFloat), {"left", "right"});
  }
  // Runs after the float step because a left or right float takes precedence. With "float: none"
  // align is still empty, so auto margins can centre the table.
  if (target == TableAttributeTarget::Table && derived.align.empty()) {
    // Both side margins auto: the margin shorthand's left and right (1, 2,
    // 3 or 4 values) or the longhands, whichever wins for each side.
    std::optional<bool> left_auto;
    std::optional<bool> right_auto;
    if (winners[kMargin].present) {
      const Components margin(value(kMargin));
      const auto& m = margin.list;
      // With no values or more than four, the shorthand decides neither side and both stay unset.
      if (!m.empty() && m.size() <= 4) {
        // The order is top, right, bottom, left, and a missing left repeats the right. "0 auto"
        // makes both sides auto, while "0 auto 0 10px" leaves the left at 10px.
        const std::string_view right = m.size() == 1 ? m[0].text : m[1].text;
        const std::string_view left = m.size() == 4 ? m[3].text : right;
        // Each side is ranked on its own: in "margin: 0 auto; margin-left: 0" the right side comes
        // from the shorthand and the left from the longhand, so the table is not centred.
        if (outranks(winners[kMargin], winners[kMarginLeft])) left_auto = is_auto(left);
        if (outranks(winners[kMargin], winners[kMarginRight])) right_auto = is_auto(right);
      }
    }
    // Unset means that the shorthand did not decide this side. A side it set to false stays false,
    // since the longhand has already lost there.
    if (!left_auto && winners[kMarginLeft].present) left_auto = !keyword_of(value(kMarginLeft), {"auto"}).empty();
    if (!right_auto && winners[kMarginRight].present)
      right_auto = !keyword_of(value(kMarginRight), {"auto"}).empty();
    if (left_auto.value_or(false) && right_auto.value_or(false)) derived.align = "center";
  }
  return derived;
}

void append_table_attributes(std::string& out, const TableAttributes& derived, const Document& document,
                             const ElementData& element) {
  auto add = [&](Atom name, std::string_view text, std::string_view value) {
    // An attribute already on the element is kept, whatever its value, so the tag does not get the
    // same name twice.
    if (value.empty() || document.attribute(element, name)) return;
    out.push_back(' ');
    out.append(text);
    out.append("=\"");
    append_escaped_attribute(out, value);
    out.push_back('"');
  };
  add(atoms::width, "width", derived.width);
  add(atoms::height, "height", derived.height);
  add(atoms::bgcolor, "bgcolor", derived.bgcolor);
  add(atoms::align, "align", derived.align);
  add(atoms::valign, "valign", derived.valign);
}

}  // namespace morvane::html
