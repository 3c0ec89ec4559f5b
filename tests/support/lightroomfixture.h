#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

// Writers of synthetic Lightroom catalogs: an SQLite file "<name>.lrcat" with the tables and
// columns the catalog reader reads, and the folder "<name> Previews.lrdata" beside it by which
// a catalog is recognised. A small description goes in; the files come out. Values held as
// QVariant are written as they are: an invalid QVariant is NULL, so a test can store NULL or
// text where the reader expects a number. Id columns that statements compare with bound text
// are INTEGER, as in Lightroom's catalogs.
namespace lightroomfixture {

struct RootFolder {
    qint64 id = 0;
    QVariant absolutePath;  // "/Volumes/Photos/"
    QVariant name;
    QVariant relativePathFromCatalog;  // NULL when invalid
};

struct Folder {
    qint64 id = 0;
    QVariant rootFolder;
    QVariant pathFromRoot;  // "a/", "a/b/"; "" or NULL for the root itself
};

// One image with its file: the file row (AgLibraryFile) takes the image's id.
struct Image {
    qint64 id = 0;
    QVariant idGlobal;
    QVariant folder;
    QVariant originalFilename;
    QVariant colorLabels = QStringLiteral("");
    QVariant fileFormat = QStringLiteral("JPG");
    QVariant fileHeight = 3000.0;
    QVariant fileWidth = 4000.0;
    QVariant rating;
    QVariant pick = 0.0;
    QVariant captureTime;  // sort key: text as Lightroom writes it
};

struct Keyword {
    qint64 id = 0;
    QVariant name;
};

struct KeywordImage {
    QVariant image;
    QVariant tag;
};

// A row of Adobe_variablesTable; the value is stored as it is (integer, real or text).
struct Variable {
    QString name;
    QVariant value;
};

// A collection (AgLibraryCollection) and an image in one (AgLibraryCollectionImage).
struct Collection {
    qint64 id = 0;
    QVariant name;
};

struct CollectionImage {
    qint64 id = 0;
    qint64 collection = 0;
    qint64 image = 0;
};

struct Catalog {
    QList<RootFolder> rootFolders;
    QList<Folder> folders;
    QList<Image> images;
    QList<Keyword> keywords;
    QList<KeywordImage> keywordImages;
    // The tables the writer edits are always made; these fill them.
    QList<Variable> variables;
    QList<Collection> collections;
    QList<CollectionImage> collectionImages;
    // The indexes a catalog keeps on the columns the reader looks rows up by.
    bool withIndexes = true;
    // Statements run after the rows are in, to damage the catalog (drop a table, a column…).
    QStringList extraSQL;
};

// Writes `<folder>/<name>.lrcat` and the folder `<folder>/<name> Previews.lrdata`; the
// catalog's path, or an empty string when writing failed.
QString writeCatalog(const QString &folder, const QString &name, const Catalog &catalog);

// A catalog of `itemCount` images in `folderCount` folders (two levels below one root folder
// at `rootPath`), with a few keywords on every image.
Catalog syntheticCatalog(const QString &rootPath, int itemCount, int folderCount);

}  // namespace lightroomfixture
