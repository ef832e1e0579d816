#pragma once
// Characters as a reader counts them: one per user-perceived character (an extended grapheme
// cluster), so an emoji with a skin tone, a flag, a family, or a letter with its combining marks
// (Hebrew points, Arabic vowel marks, accents) is one character, whatever its code points or
// bytes. Text is UTF-8; invalid bytes count as one character each. Any thread.
//
//   CountCharacters("👍🏽 שָׁלוֹם")          // 6
//   TruncateCharacters(text, 300)        // the first 300 characters, never half of one
#include <string>
#include <string_view>

namespace Qor {

int CountCharacters(std::string_view utf8);
// The longest prefix of at most `maxCharacters` characters (none for 0 or less).
std::string TruncateCharacters(std::string_view utf8, int maxCharacters);
// Byte offset of the end of the first `characters` characters (the size when fewer).
size_t CharacterOffset(std::string_view utf8, int characters);
// True when the text holds nothing visible: empty, or only white space and invisible format
// characters (no-break and ideographic spaces, zero-width spaces and joiners included).
bool IsBlank(std::string_view utf8);

}  // namespace Qor
