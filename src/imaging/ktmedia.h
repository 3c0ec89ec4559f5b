#pragma once

#include <QtCore/qobjectdefs.h>
#include <QtGlobal>

// What an item is and where it comes from. The numbers are stored in the catalog and answered to
// the browser, so they never change. The namespace gives the values their names in logs; code
// names the types KTMediaType and KTMediaSource.
namespace KTMedia {
Q_NAMESPACE

// NotDetermined is also the answer for a file type that is neither an image nor a movie.
enum class Type : qint32 { NotDetermined = -1, Image = 0, Movie = 1 };
Q_ENUM_NS(Type)

// The library kinds double as the source of the items read from a library.
enum class Source : qint32 {
    NotDetermined = -1,
    FileSystem = 0,
    IPhoto = 1,
    Aperture = 2,
    Lightroom = 3
};
Q_ENUM_NS(Source)

}  // namespace KTMedia

using KTMediaType = KTMedia::Type;
using KTMediaSource = KTMedia::Source;
