-- The empty catalog that the application ships as "Library.dhlib" (see docs/catalog-format.md).
-- The declared types make values come back with the storage class they were written with: ids
-- and flags INTEGER, dates REAL, names and lists TEXT, bookmarks BLOB. The metadata numbers have
-- no declared type, so an integral value stays INTEGER and a fractional one stays REAL.

CREATE TABLE DHAdminData (
    key TEXT PRIMARY KEY,
    value
);

INSERT INTO DHAdminData (key, value) VALUES ('version', 1);

CREATE TABLE DHFile (
    fileID INTEGER PRIMARY KEY,
    fileName TEXT,
    fileType TEXT,
    fileSize INTEGER,
    fileLabel INTEGER,
    fileCreationDate REAL,
    fileModificationDate REAL,
    fileFlags INTEGER,
    parentFolderID INTEGER,
    parentLibraryID INTEGER,
    parentLibraryItemID INTEGER
);

-- One row per DHFile row, under the same fileID. Not a key: the catalog's statements, not the
-- schema, keep the rows one per file. The index keeps a row's update and delete from scanning
-- the whole table.
CREATE TABLE DHFileInfo (
    fileID INTEGER,
    width,
    height,
    dateTimeOriginal REAL,
    dateTimeDigitized REAL,
    rating,
    resolutionX,
    resolutionY,
    cameraFirmware TEXT,
    cameraLensModel TEXT,
    cameraMaker TEXT,
    cameraModel TEXT,
    colorModel TEXT,
    colorSpace,
    digitalZoomRatio,
    editingSoftware TEXT,
    exposureBias,
    exposureIndex,
    exposureMode,
    exposureProgram,
    exposureTime,
    flash,
    FNumber,
    focalLength,
    ISOSpeedRatings TEXT,
    keywords TEXT,
    lightSource,
    meteringMode,
    orientation,
    profileName TEXT,
    sceneCaptureType,
    sensingMethod,
    whiteBalance,
    GPSAltitude,
    GPSAltitudeRef,
    GPSLatitude,
    GPSLatitudeRef TEXT,
    GPSLongitude,
    GPSLongitudeRef TEXT
);

CREATE TABLE DHFolder (
    folderID INTEGER PRIMARY KEY,
    folderName TEXT,
    folderBookmark BLOB,
    parentFolderID INTEGER
);

CREATE TABLE DHLibrary (
    libraryID INTEGER PRIMARY KEY,
    libraryName TEXT,
    libraryType INTEGER,
    libraryBookmark BLOB
);

CREATE INDEX DHFileInfoFileID ON DHFileInfo (fileID);
