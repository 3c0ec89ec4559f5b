#pragma once

#include <utility>

// The escapes of the predicate format's quoted texts, shared by its writer and its reader so
// that what one writes the other reads back: the letter after the backslash and the character it
// stands for. Other control characters are written as "\uXXXX"; a single quote, which the writer
// never escapes, is read back escaped too, since a text may be quoted with it. Immutable.
inline constexpr std::pair<char, char> kKTPredicateEscapes[] = {
    {'\\', '\\'}, {'"', '"'}, {'n', '\n'}, {'r', '\r'}, {'t', '\t'}};
