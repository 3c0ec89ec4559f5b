#pragma once

#include <functional>
#include <vector>

#include <QString>

// One kind of photo library that library_read_bench writes and reads.
struct LibraryReadCase {
    // Shown in the report ("AlbumData.xml", "Lightroom catalog", "Aperture 3.3").
    QString name;
    // Writes a synthetic library of `itemCount` photos inside the empty folder `folder` (the
    // photos' own files need not exist unless the reader checks them) and answers the path of
    // the library (its package, catalog file or folder); empty when writing failed.
    std::function<QString(const QString &folder, int itemCount)> write;
    // Reads the library at `libraryPath` once, the way the application does, on the calling
    // thread; answers the number of items in the tree, or -1 when the read failed.
    std::function<qint64(const QString &libraryPath)> read;
};

// Each file of cases answers its own.
std::vector<LibraryReadCase> albumDataCases();
std::vector<LibraryReadCase> lightroomCases();
std::vector<LibraryReadCase> iLifeCases();
