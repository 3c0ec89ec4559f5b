#pragma once

// What the movie module, the shared object that holds every FFmpeg call, offers to the imaging
// code that loads it. FFmpeg and the hundred-odd libraries it pulls in cost a process tens of
// milliseconds of start-up, and most processes never see a movie; so nothing links FFmpeg, and
// the first movie handled loads the module (ktmovieloader_p.h).
//
// Both sides are built together by the same compiler against the same Qt, so the functions take
// and give Qt types. The module checks nothing about the path: its callers pass only regular
// files, since FFmpeg opens by path and a FIFO or a device would block it.

#include <QImage>
#include <QString>

namespace ktimaging {

struct KTMovieModuleFunctions {
    // Whether the file at `path` holds a video stream that FFmpeg has a decoder for.
    bool (*holdsDecodableVideo)(const QString &path);
    // One frame from near the start of the movie at `path`, turned as the stream's display matrix
    // says and fitted into `maxPixelSize` (0: the stored size); null, with the reason in
    // `*failure`, when there is none.
    QImage (*decodeFrame)(const QString &path, quint32 maxPixelSize, QString *failure);
};

// The module's one exported symbol: a function that answers its table. The number changes with
// the table, so that a module left over from an older build beside a copied program is refused
// instead of being called through the wrong table.
inline constexpr char kMovieModuleEntryPoint[] = "dupehound_movie_functions_1";
using KTMovieModuleEntryPoint = const KTMovieModuleFunctions *(*)();

}  // namespace ktimaging
