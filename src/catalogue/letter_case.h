#pragma once

#include <locale.h>

#include <string>
#include <string_view>

// Letter case as the substring index folds it (its trigrams are made of letters folded to
// lower case, every alphabet's, accents kept), for texts compared outside the index: so that a
// record the index finds for a filter is one the list's own check admits, and the other way
// round.
namespace trovane {

class LetterCase {
 public:
  // Folds by the Unicode character data of the C library's UTF-8 locale, whatever the
  // program's own locale is; with no such locale, ASCII letters alone.
  LetterCase();
  ~LetterCase();
  LetterCase(const LetterCase&) = delete;
  LetterCase& operator=(const LetterCase&) = delete;

  char32_t Fold(char32_t ch) const;
  // `text` (UTF-8) with every letter folded; a byte that starts no UTF-8 character is kept as
  // it is.
  std::string Folded(std::string_view text) const;

 private:
  locale_t utf8_ = nullptr;
};

}  // namespace trovane
