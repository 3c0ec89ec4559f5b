#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// Writers of the two formats in which photo libraries keep a master's file alias.
namespace aliasfixture {

// What goes into an alias record, for tests that need other shapes than the usual one.
struct AliasRecordParts {
    // 2 keeps the volume's name in the fixed part as well; 3 only in a tagged value.
    int version = 2;
    QString volumeName;
    // Relative to the volume's root ("2012/Trip/IMG_1.JPG").
    QString pathOnVolume;
    // Which of the tagged values to write: the POSIX path, the colon-separated Carbon path, and
    // the Unicode names of the file and of the volume.
    bool withPOSIXPath = true;
    bool withCarbonPath = true;
    bool withUnicodeNames = true;
    // Further tagged values, written before the others.
    QList<QPair<qint16, QByteArray>> extraTags;
};

// A classic alias record for the file at `pathOnVolume` (relative to the volume's root) on the
// volume named `volumeName`.
QByteArray makeAliasRecord(const QString &volumeName, const QString &pathOnVolume);
QByteArray makeAliasRecord(const AliasRecordParts &parts);
// A binary keyed archive whose root object holds `aliasBytes` under "FileAlias".
QByteArray makeKeyedArchiveWithFileAlias(const QByteArray &aliasBytes);

}  // namespace aliasfixture
