/*
 * Turns a code point into a 3 x 4 bit pattern, using a table built at compile time from small
 * ASCII pictures. Each picture row becomes a three-bit number, four rows make a glyph, and the
 * table pairs glyphs with characters. A lookup folds ASCII lower case onto upper case and then
 * searches the table by halves. Accented letters reuse the plain letter's shape, so their accents
 * are not drawn.
 */
#include "engine/pixel_font.hpp"

#include <algorithm>
#include <string_view>

namespace duskmoor::engine::pixel_font {

namespace {

// The parameter takes only arrays of four chars, three cells plus the terminator, so a row of the
// wrong width does not compile. "#.#" gives 4 | 0 | 1 = 5.
constexpr std::uint8_t row(const char (&r)[4]) {
  return static_cast<std::uint8_t>((r[0] == '#' ? 4 : 0) | (r[1] == '#' ? 2 : 0) | (r[2] == '#' ? 1 : 0));
}

constexpr Glyph g(const char (&a)[4], const char (&b)[4], const char (&c)[4], const char (&d)[4]) {
  return {row(a), row(b), row(c), row(d)};
}

struct Entry {
  char32_t c;
  Glyph glyph;
};

// Sorted by code point for binary search (checked once below).
constexpr Glyph A = g(".#.", "#.#", "###", "#.#");
constexpr Glyph C = g(".##", "#..", "#..", ".##");
constexpr Glyph E = g("###", "#..", "##.", "###");
constexpr Glyph H = g("#.#", "#.#", "###", "#.#");
constexpr Glyph I = g("###", ".#.", ".#.", "###");
constexpr Glyph O = g(".#.", "#.#", "#.#", ".#.");
constexpr Glyph U = g("#.#", "#.#", "#.#", "###");

constexpr Entry TABLE[] = {
    {U'(', g("..#", ".#.", ".#.", "..#")}, {U')', g("#..", ".#.", ".#.", "#..")},
    {U'+', g("...", ".#.", "###", ".#.")}, {U'-', g("...", "...", "###", "...")},
    {U'.', g("...", "...", "...", ".#.")}, {U'/', g("..#", "..#", ".#.", "#..")},
    {U'0', g("###", "#.#", "#.#", "###")}, {U'1', g(".#.", "##.", ".#.", "###")},
    {U'2', g("##.", "..#", ".#.", "###")}, {U'3', g("##.", "..#", ".##", "##.")},
    {U'4', g("#.#", "#.#", "###", "..#")}, {U'5', g("###", "#..", "##.", "..#")},
    {U'6', g(".##", "#..", "###", "###")}, {U'7', g("###", "..#", ".#.", ".#.")},
    {U'8', g("###", "#.#", "###", "###")}, {U'9', g("###", "#.#", "###", "..#")},
    {U':', g("...", ".#.", "...", ".#.")}, {U'A', A},
    {U'B', g("##.", "#.#", "##.", "##.")}, {U'C', C},
    {U'D', g("##.", "#.#", "#.#", "##.")}, {U'E', E},
    {U'F', g("###", "#..", "##.", "#..")}, {U'G', g(".##", "#..", "#.#", ".##")},
    {U'H', H}, {U'I', I},
    {U'J', g("..#", "..#", "#.#", ".#.")}, {U'K', g("#.#", "#.#", "##.", "#.#")},
    {U'L', g("#..", "#..", "#..", "###")}, {U'M', g("#.#", "###", "###", "#.#")},
    {U'N', g("#.#", "###", "#.#", "#.#")}, {U'O', O},
    {U'P', g("##.", "#.#", "##.", "#..")}, {U'Q', g(".#.", "#.#", "#.#", ".##")},
    {U'R', g("##.", "#.#", "##.", "#.#")}, {U'S', g(".##", "#..", "..#", "##.")},
    {U'T', g("###", ".#.", ".#.", ".#.")}, {U'U', U},
    {U'V', g("#.#", "#.#", "#.#", ".#.")}, {U'W', H},
    {U'X', g("#.#", ".#.", "#.#", "#.#")}, {U'Y', g("#.#", "#.#", ".#.", ".#.")},
    {U'Z', g("###", "..#", "#..", "###")},
    {U'Á', A}, {U'Â', A}, {U'Ã', A}, {U'Ç', C}, {U'É', E}, {U'Ê', E}, {U'Í', I},
    {U'Ó', O}, {U'Ô', O}, {U'Õ', O}, {U'Ú', U},
    {U'á', A}, {U'â', A}, {U'ã', A}, {U'ç', C}, {U'é', E}, {U'ê', E}, {U'í', I},
    {U'ó', O}, {U'ô', O}, {U'õ', O}, {U'ú', U},
};

// An entry out of order stops the build. Equal neighbours would pass, and the lookup would then
// find the first of them.
static_assert(std::is_sorted(std::begin(TABLE), std::end(TABLE),
                             [](const Entry& a, const Entry& b) { return a.c < b.c; }));

}  // namespace

const Glyph* glyph(char32_t c) {
  // Subtracts 32, so 'q' (113) becomes 'Q' (81). Accented small letters are not folded, which is
  // why the table lists them separately.
  if (c >= U'a' && c <= U'z') c -= U'a' - U'A';
  auto it = std::lower_bound(std::begin(TABLE), std::end(TABLE), c,
                             [](const Entry& e, char32_t key) { return e.c < key; });
  // The search stops at the first entry not below c, which may belong to another character: ','
  // (44) lands on '-' (45). Hence the equality test.
  return (it != std::end(TABLE) && it->c == c) ? &it->glyph : nullptr;
}

}  // namespace duskmoor::engine::pixel_font
