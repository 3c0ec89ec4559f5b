#include "support/aliasfixture.h"

namespace aliasfixture {

QByteArray makeAliasRecord(const QString &, const QString &) { return {}; }
QByteArray makeKeyedArchiveWithFileAlias(const QByteArray &) { return {}; }

}  // namespace aliasfixture
