#pragma once

#include <QString>

namespace ktplatform {

// The form in which texts compare without regard to accents and/or case: with
// `diacriticInsensitive` the text is decomposed and its combining marks dropped ("é" as "e"),
// with `caseInsensitive` it is case-folded. Both false answers the text unchanged. The value
// comparisons and the predicates fold the same way, so a rule and a sort agree on what matches.
// Pure function; any thread.
QString foldedString(const QString &text, bool caseInsensitive, bool diacriticInsensitive);

}  // namespace ktplatform
