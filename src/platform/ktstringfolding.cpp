#include "platform/ktstringfolding.h"

namespace ktplatform {

QString foldedString(const QString &text, bool caseInsensitive, bool diacriticInsensitive) {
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
