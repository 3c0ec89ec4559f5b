#pragma once

#include <optional>

#include <QByteArray>
#include <QString>

// A classic file alias record, as photo libraries store one for each referenced master: the
// name of the volume the file was on and the file's path on that volume.
struct KTAliasRecord {
    // The volume's name, as it was mounted ("Photos"); never empty in a parsed record.
    QString volumeName;
    // The file's path relative to the volume's root, without a leading "/"
    // ("2012/Trip/IMG_1.JPG").
    QString pathOnVolume;
};

namespace ktfoundation {

// Reads an alias record; std::nullopt for anything it cannot read (too short, a length that
// runs past the end, an unknown version, no volume name or path).
std::optional<KTAliasRecord> parseAliasRecord(const QByteArray &bytes);

}  // namespace ktfoundation
