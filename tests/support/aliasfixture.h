#pragma once

#include <QByteArray>
#include <QString>

// Writers of the two formats in which photo libraries keep a master's file alias.
namespace aliasfixture {

// A classic alias record for the file at `pathOnVolume` (relative to the volume's root) on the
// volume named `volumeName`.
QByteArray makeAliasRecord(const QString &volumeName, const QString &pathOnVolume);
// A binary keyed archive whose root object holds `aliasBytes` under "FileAlias".
QByteArray makeKeyedArchiveWithFileAlias(const QByteArray &aliasBytes);

}  // namespace aliasfixture
