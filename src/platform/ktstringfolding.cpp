#include "platform/ktstringfolding.h"

#include <algorithm>

namespace ktplatform {

QString foldedString(const QString &text, bool caseInsensitive, bool diacriticInsensitive) {
    // Nearly every name and path is plain ASCII: it has no marks to drop, and folding its case
    // is lowering it, which hands back the same text when there is nothing to lower. A rule is
    // run over every item of the list, so this path matters.
    const bool ascii =
        std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
    if (ascii) return caseInsensitive ? text.toLower() : text;
    QString result = text;
    if (diacriticInsensitive) {
        const QString decomposed = result.normalized(QString::NormalizationForm_D);
        result.clear();
        result.reserve(decomposed.size());
        for (QChar c : decomposed) {
            if (!c.isMark()) result.append(c);
        }
    }
    if (caseInsensitive) result = result.toCaseFolded();
    return result;
}

}  // namespace ktplatform
