/*
 * Checks that the catalog's SQL statements, its template database and the code that turns values
 * into columns and back agree with one another. Most tests work on a fresh writable copy of the
 * template, write rows through the catalog's own statements and read them back through its row
 * readers. What matters throughout is that unset, empty and zero values stay apart, and that
 * column order and parameter counts match what the readers and binders use. The list texts are
 * tested directly, without a database.
 */
#include "items/ktcatalogformat.h"

#include <QFile>
#include <QTemporaryDir>
#include <map>

#include <gtest/gtest.h>

#include "foundation/ktsqlitedatabase.h"
#include "foundation/ktsqlitepreparedstatement.h"
#include "items/ktfileinfo.h"
#include "support/logcapture.h"

namespace {

// A copy of the template, opened read-write, as the catalog's owner makes one.
std::shared_ptr<KTSQLiteDatabase> openTemplateCopy(const QTemporaryDir &dir) {
    const QString path = dir.filePath(kKTCatalogFileName);
    EXPECT_TRUE(QFile::copy(kKTCatalogTemplateResourcePath, path));
    // A file copied out of Qt's resources is read-only, so without the owner's write permission
    // the read-write open below would fail.
    EXPECT_TRUE(QFile::setPermissions(
        path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    auto database = KTSQLiteDatabase::databaseWithURL(QUrl::fromLocalFile(path));
    EXPECT_TRUE(database->openReadOnly(false));
    return database;
}

// Sets a value of each kind a record can hold, picked to be easy to lose: a fraction of a second,
// a negative number, zeros, an empty text that is not unset, a character outside the 16-bit range
// and a keyword with a comma in it. Apart from the id, two calls give equal records, which the
// pooled read relies on.
KTFileInfo fullFileInfo(qint64 fileID) {
    KTFileInfo info(fileID);
    info.setWidth(6000);
    info.setHeight(4000);
    info.setDateTimeOriginal(QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC));
    info.setDateTimeDigitized(QDateTime(QDate(2014, 7, 1), QTime(12, 30, 5, 250), Qt::UTC));
    info.setRating(5);
    info.setResolutionX(72.0);
    info.setResolutionY(300.5);
    info.setCameraFirmware(QStringLiteral("1.0.2"));
    info.setCameraLensModel(QStringLiteral("50mm \U0001F4F7"));
    info.setCameraMaker(QStringLiteral("Maker"));
    info.setCameraModel(QStringLiteral(""));
    info.setColorModel(QStringLiteral("RGB"));
    info.setColorSpace(65535);
    info.setDigitalZoomRatio(1.0);
    info.setEditingSoftware(QStringLiteral("Editor"));
    info.setExposureBias(-0.7);
    info.setExposureIndex(3.5);
    info.setExposureMode(1);
    info.setExposureProgram(2);
    info.setExposureTime(1.0 / 250);
    info.setFlash(16);
    info.setFNumber(2.8);
    info.setFocalLength(50.0);
    info.setISOSpeedRatings(QList<double>{100, 200});
    info.setKeywords(QStringList{"beach", "Smith, John", "2014"});
    info.setLightSource(0);
    info.setMeteringMode(5);
    info.setOrientation(6);
    info.setProfileName(QStringLiteral("sRGB IEC61966-2.1"));
    info.setSceneCaptureType(0);
    info.setSensingMethod(2);
    info.setWhiteBalance(0);
    info.setGPSAltitude(12.25);
    info.setGPSAltitudeRef(0);
    info.setGPSLatitude(52.5);
    info.setGPSLatitudeRef(QStringLiteral("N"));
    info.setGPSLongitude(13.375);
    info.setGPSLongitudeRef(QStringLiteral("E"));
    return info;
}

// Runs the whole-table query anew on each call, so it sees updates made since the last one, and
// walks the rows until the id matches. A row the reader refuses is passed over, and nullopt means
// that no readable row has that id.
std::optional<KTFileInfo> readFileInfo(KTSQLiteDatabase &database, qint64 fileID) {
    std::optional<KTSQLiteResultSet> rows = database.executeQuery(kKTCatalogSelectFileInfos);
    EXPECT_TRUE(rows);
    while (rows->next() == KTSQLResultSetStatus::Row) {
        std::optional<KTFileInfo> info = ktitems::fileInfoFromRow(*rows);
        if (info && info->fileID() == fileID) return info;
    }
    return std::nullopt;
}

}  // namespace

TEST(KTCatalogFormat, TemplateIsACurrentCatalogThatTakesEveryStatement) {
    EXPECT_TRUE(ktitems::catalogTemplateData().startsWith("SQLite format 3"));
    QTemporaryDir dir;
    auto database = openTemplateCopy(dir);
    ASSERT_TRUE(database->goodConnection());

    std::optional<KTSQLiteResultSet> version =
        database->executeQuery(kKTCatalogSelectVersion, {kKTCatalogVersionKey});
    ASSERT_EQ(version->next(), KTSQLResultSetStatus::Row);
    // The type is checked as well as the number, since SQLite would also convert a version stored
    // as text into an integer when asked for one.
    EXPECT_EQ(version->columnTypeAtIndex(0), KTSQLiteColumnType::Integer);
    EXPECT_EQ(version->intForColumnIndex(0), kKTCatalogCurrentVersion);
    version->close();

    // The text is held by reference, so a case may only name a string that outlives the table, as
    // the catalog's constants do.
    struct Case {
        const QString &sql;
        int parameters;
    };
    // The counts tie each statement to the list of values bound to it. Inserting a file info takes
    // 39 values, one for each column; the update also takes 39, as 38 columns to set and the id
    // that picks the row. The folder update takes one value fewer than the insert because it
    // leaves the bookmark alone.
    const Case cases[] = {
        {kKTCatalogSelectVersion, 1},      {kKTCatalogSelectFiles, 0},
        {kKTCatalogSelectFileInfos, 0},    {kKTCatalogSelectFolders, 0},
        {kKTCatalogSelectLibraries, 0},    {kKTCatalogInsertFile, 11},
        {kKTCatalogInsertFileInfo, 39},    {kKTCatalogInsertFolder, 4},
        {kKTCatalogInsertLibrary, 4},      {kKTCatalogUpdateFile, 11},
        {kKTCatalogUpdateFileInfo, 39},    {kKTCatalogUpdateFolder, 3},
        {kKTCatalogUpdateLibrary, 3},      {kKTCatalogDeleteFile, 1},
        {kKTCatalogDeleteFileInfo, 1},     {kKTCatalogDeleteFolder, 1},
        {kKTCatalogDeleteLibrary, 1},      {kKTCatalogDeleteAllFiles, 0},
        {kKTCatalogDeleteAllFileInfos, 0}, {kKTCatalogDeleteAllFolders, 0},
        {kKTCatalogDeleteChildFolders, 0}, {kKTCatalogDeleteAllLibraries, 0},
        {kKTCatalogFileRows.atRow, 1},     {kKTCatalogFileInfoRows.atRow, 1},
        {kKTCatalogFolderRows.atRow, 1},   {kKTCatalogLibraryRows.atRow, 1},
        {kKTCatalogFileRows.inRange, 2},   {kKTCatalogFileInfoRows.inRange, 2},
        {kKTCatalogFolderRows.inRange, 2}, {kKTCatalogLibraryRows.inRange, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql.toStdString());
        KTError error;
        // Preparing compiles the statement against the template's tables, so a misspelt table or
        // column fails here, and no row is changed by it.
        const auto statement = database->prepareStatement(c.sql, &error);
        ASSERT_TRUE(statement) << error.localizedDescription().toStdString();
        EXPECT_EQ(statement->parameterCount(), c.parameters);
    }
    // The whole-table queries answer their columns in the order the readers expect.
    std::optional<KTSQLiteResultSet> libraries = database->executeQuery(kKTCatalogSelectLibraries);
    EXPECT_EQ(libraries->columnNameAtIndex(1), "libraryType");
    std::optional<KTSQLiteResultSet> infos = database->executeQuery(kKTCatalogSelectFileInfos);
    // Readers take columns by position. With 39 columns the last index is 38, so checking that
    // name too catches a column added, dropped or moved to the end.
    EXPECT_EQ(infos->numberOfColumns(), 39);
    EXPECT_EQ(infos->columnNameAtIndex(38), "GPSLongitudeRef");
    // Those that read rows by rowid answer the same columns, then the rowid (named by its alias
    // where the table has one).
    for (const auto &[whole, byRow] :
         {std::pair{&kKTCatalogSelectFiles, &kKTCatalogFileRows},
          std::pair{&kKTCatalogSelectFileInfos, &kKTCatalogFileInfoRows},
          std::pair{&kKTCatalogSelectFolders, &kKTCatalogFolderRows},
          std::pair{&kKTCatalogSelectLibraries, &kKTCatalogLibraryRows}}) {
        std::optional<KTSQLiteResultSet> wholeRows = database->executeQuery(*whole);
        ASSERT_TRUE(wholeRows);
        const int columns = wholeRows->numberOfColumns();
        for (const QString *query : {&byRow->atRow, &byRow->inRange}) {
            // Column names and counts belong to the statement, so it does not matter whether a row
            // matches these values.
            std::optional<KTSQLiteResultSet> rows = database->executeQuery(*query, {0, 0});
            ASSERT_TRUE(rows);
            // The extra column is the rowid. It has to come last, so that the same row readers can
            // use the positions they use for the whole-table query.
            ASSERT_EQ(rows->numberOfColumns(), columns + 1);
            for (int i = 0; i < columns; ++i)
                EXPECT_EQ(rows->columnNameAtIndex(i), wholeRows->columnNameAtIndex(i));
        }
    }
}

TEST(KTCatalogFormat, FileRowsKeepTheStorageClassOfEachValue) {
    QTemporaryDir dir;
    auto database = openTemplateCopy(dir);
    const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    // The values follow the column order of the insert. 2147483648 is one more than a signed
    // 32-bit integer can hold, so an id or size cut to 32 bits would come back changed. The two
    // dates stand at and just before the reference date, where the stored number is zero and
    // negative.
    const QVariantList values = {
        qint64(2147483648),
        QStringLiteral("\U0001F600 photo.jpg"),
        QStringLiteral("public.jpeg"),
        qint64(2147483648),
        2,
        ktitems::catalogValue(std::optional<QDateTime>(reference)),
        ktitems::catalogValue(std::optional<QDateTime>(reference.addSecs(-1))),
        3,
        QVariant(),
        7,
        QVariant(),
    };
    ASSERT_TRUE(database->executeUpdate(kKTCatalogInsertFile, values));
    std::optional<KTSQLiteResultSet> row = database->executeQuery(kKTCatalogSelectFiles);
    ASSERT_EQ(row->next(), KTSQLResultSetStatus::Row);
    EXPECT_EQ(row->longLongForColumn("fileID"), 2147483648);
    EXPECT_EQ(row->stringForColumn("fileName"), values[1].toString());
    EXPECT_EQ(row->longLongForColumn("fileSize"), 2147483648);
    // Dates are stored as seconds from the start of 2001 in UTC. The reference date itself is 0.0
    // and must still be a float, and a second earlier must read back as a real date and not as a
    // missing one.
    EXPECT_EQ(row->columnTypeAtIndex(5), KTSQLiteColumnType::Float);
    EXPECT_EQ(row->doubleForColumn("fileCreationDate"), 0.0);
    EXPECT_EQ(ktitems::catalogDate(*row, 5), reference);
    EXPECT_EQ(ktitems::catalogDate(*row, 6), reference.addSecs(-1));
    EXPECT_EQ(ktitems::catalogInteger(*row, 7), 3);
    // NULL reads as no value, not as 0, which is itself a valid number in these columns.
    EXPECT_EQ(ktitems::catalogInteger(*row, 8), std::nullopt);
    EXPECT_EQ(ktitems::catalogInteger(*row, 9), 7);
}

TEST(KTCatalogFormat, FileInfoRoundTripsEveryValueKind) {
    QTemporaryDir dir;
    auto database = openTemplateCopy(dir);
    // This record has lists and a text that are set but empty, while the third record below sets
    // nothing but its id. Both must come back as they were, so an empty list may not turn into an
    // unset one.
    KTFileInfo empties(2);
    empties.setKeywords(QStringList{});
    empties.setISOSpeedRatings(QList<double>{});
    empties.setCameraMaker(QStringLiteral(""));
    const KTFileInfo records[] = {fullFileInfo(1), empties, KTFileInfo(3)};
    // One prepared statement serves the three records. Unset values are bound too, as part of the
    // full list, so that nothing from the full record carries over into the next row.
    auto insert = database->prepareStatement(kKTCatalogInsertFileInfo);
    for (const KTFileInfo &record : records) {
        insert->bindParameters(ktitems::fileInfoInsertValues(record));
        ASSERT_TRUE(insert->executeUpdate());
    }
    for (const KTFileInfo &record : records) {
        SCOPED_TRACE(record.fileID());
        const std::optional<KTFileInfo> read = readFileInfo(*database, record.fileID());
        ASSERT_TRUE(read);
        // Comparing the values as they would be written again covers the whole row in one check.
        // The getters below then look at the kinds that go through a conversion.
        EXPECT_EQ(ktitems::fileInfoInsertValues(*read), ktitems::fileInfoInsertValues(record));
        EXPECT_EQ(read->keywords(), record.keywords());
        EXPECT_EQ(read->ISOSpeedRatings(), record.ISOSpeedRatings());
        EXPECT_EQ(read->dateTimeDigitized(), record.dateTimeDigitized());
        EXPECT_EQ(read->resolutionX(), record.resolutionX());
        EXPECT_EQ(read->cameraLensModel(), record.cameraLensModel());
        EXPECT_EQ(read->cameraMaker(), record.cameraMaker());
    }

    // An update binds the id last and touches only that row.
    KTFileInfo changed = fullFileInfo(1);
    // One keyword with a comma inside has to come back as one keyword, not as two.
    changed.setKeywords(QStringList{"a,b"});
    // An unset value must overwrite the 6000 stored before with NULL; leaving the column out of
    // the update would keep the old width.
    changed.setWidth(std::nullopt);
    auto update = database->prepareStatement(kKTCatalogUpdateFileInfo);
    update->bindParameters(ktitems::fileInfoUpdateValues(changed));
    ASSERT_TRUE(update->executeUpdate());
    EXPECT_EQ(readFileInfo(*database, 1)->keywords(), QStringList{"a,b"});
    EXPECT_EQ(readFileInfo(*database, 1)->width(), std::nullopt);
    EXPECT_EQ(readFileInfo(*database, 2)->keywords(), QStringList{});
}

TEST(KTCatalogFormat, APooledReadSharesEqualTextsAndChangesNoValue) {
    QTemporaryDir dir;
    auto database = openTemplateCopy(dir);
    KTFileInfo empties(2);
    empties.setKeywords(QStringList{});
    empties.setISOSpeedRatings(QList<double>{});
    empties.setCameraMaker(QStringLiteral(""));
    const KTFileInfo records[] = {fullFileInfo(1), empties, KTFileInfo(3), fullFileInfo(4)};
    auto insert = database->prepareStatement(kKTCatalogInsertFileInfo);
    for (const KTFileInfo &record : records) {
        insert->bindParameters(ktitems::fileInfoInsertValues(record));
        ASSERT_TRUE(insert->executeUpdate());
    }

    // The pool has to live across the rows of the read, because sharing happens between a row and
    // the ones read before it.
    KTCatalogTextPool pool;
    std::map<qint64, KTFileInfo> read;
    std::optional<KTSQLiteResultSet> rows = database->executeQuery(kKTCatalogSelectFileInfos);
    ASSERT_TRUE(rows);
    while (rows->next() == KTSQLResultSetStatus::Row) {
        std::optional<KTFileInfo> info = ktitems::fileInfoFromRow(*rows, &pool);
        ASSERT_TRUE(info);
        read.insert_or_assign(info->fileID(), *info);
    }
    // Checked first because at() below throws for an id that was not read.
    ASSERT_EQ(read.size(), std::size(records));
    for (const KTFileInfo &record : records) {
        SCOPED_TRACE(record.fileID());
        const KTFileInfo &info = read.at(record.fileID());
        EXPECT_EQ(ktitems::fileInfoInsertValues(info), ktitems::fileInfoInsertValues(record));
        EXPECT_EQ(info.keywords(), record.keywords());
        EXPECT_EQ(info.ISOSpeedRatings(), record.ISOSpeedRatings());
    }
    // The two full records hold one copy of each text and list between them.
    const KTFileInfo &first = read.at(1);
    const KTFileInfo &second = read.at(4);
    // Addresses are compared, not texts: equal texts would pass without a pool, while equal
    // addresses show that both records use the same buffer. constData is used because it never
    // detaches shared data, which would give a record its own copy.
    EXPECT_EQ(first.cameraLensModel()->constData(), second.cameraLensModel()->constData());
    EXPECT_EQ(first.keywords()->constData(), second.keywords()->constData());
    EXPECT_EQ(first.ISOSpeedRatings()->constData(), second.ISOSpeedRatings()->constData());
}

TEST(KTCatalogFormat, RowWithoutAnIdIsSkippedWithALogLine) {
    QTemporaryDir dir;
    auto database = openTemplateCopy(dir);
    // The row has the 39 columns the reader takes, with NULL in the place of the id, so the
    // missing id is what makes it unreadable and not a short row.
    std::optional<KTSQLiteResultSet> row = database->executeQuery(
        QStringLiteral("SELECT NULL, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, "
                       "18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, "
                       "36, 37, 38"));
    ASSERT_EQ(row->next(), KTSQLResultSetStatus::Row);
    // The capture has to be in place before the row is read, or the warning would be missed.
    LogCapture log("kt.items");
    EXPECT_FALSE(ktitems::fileInfoFromRow(*row));
    EXPECT_EQ(log.warnings(), QStringList{"Invalid record in DHFileInfo table."});
}

TEST(KTCatalogFormat, ListTexts) {
    struct Case {
        const char *name;
        QStringList list;
        QString text;
    };
    // A list is written as its items joined by commas unless that text would read back as another
    // list. Then it becomes a JSON array of strings: when an item holds a comma, when the text
    // would begin with a bracket, or when the one item is empty and would look like the empty
    // list. So "x,[y]" stays plain, since its bracket comes later, and ",a,", split at its commas,
    // gives back two empty items around "a".
    const Case cases[] = {
        {"plain", {"a", "b"}, "a,b"},
        {"one", {"a"}, "a"},
        {"empty list", {}, ""},
        {"one empty keyword", {""}, "[\"\"]"},
        {"empty keywords among others", {"", "a", ""}, ",a,"},
        {"a comma", {"Smith, John", "b"}, "[\"Smith, John\",\"b\"]"},
        {"looks escaped", {"[x]", "y"}, "[\"[x]\",\"y\"]"},
        {"bracket later", {"x", "[y]"}, "x,[y]"},
        {"quotes and backslashes", {"a\"b", "c\\d"}, "a\"b,c\\d"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = ktitems::catalogTextFromStringList(c.list);
        EXPECT_EQ(text, c.text);
        // An empty list has to give an empty text and not a null one, which stands apart in Qt and
        // would blur the line between empty and unset.
        EXPECT_FALSE(text.isNull());
        EXPECT_EQ(ktitems::stringListFromCatalogText(text), c.list);
    }
    // Texts that are not in the escaped form are split at every comma.
    EXPECT_EQ(ktitems::stringListFromCatalogText("[a,b"), QStringList({"[a", "b"}));
    // This is valid JSON, but its items are numbers and not strings, so it is taken as plain text
    // and the brackets stay part of the items.
    EXPECT_EQ(ktitems::stringListFromCatalogText("[1,2]"), QStringList({"[1", "2]"}));

    EXPECT_EQ(ktitems::catalogTextFromNumberList({100, 200}), "100,200");
    // Numbers are written with the few digits needed to read the same double back: 6.4 stays
    // "6.4", and a large value goes to exponent form.
    EXPECT_EQ(ktitems::catalogTextFromNumberList({6.4, 1e21}), "6.4,1e+21");
    EXPECT_EQ(ktitems::numberListFromCatalogText("100,200"), QList<double>({100, 200}));
    // A piece that is no number is dropped and the rest kept, so the result can be shorter than
    // the text suggests: three pieces give two numbers here.
    EXPECT_EQ(ktitems::numberListFromCatalogText("6.4,x,1e+21"), QList<double>({6.4, 1e21}));
    // No text means no numbers, not a single zero.
    EXPECT_EQ(ktitems::numberListFromCatalogText(""), QList<double>());
}

TEST(KTCatalogFormat, FolderUpdateKeepsTheBookmark) {
    QTemporaryDir dir;
    auto database = openTemplateCopy(dir);
    // The length is given because the last byte is a zero: a constructor that looks for the end of
    // the string would stop at five bytes.
    const QByteArray bookmark("DHBK\1\0", 6);
    ASSERT_TRUE(database->executeUpdate(kKTCatalogInsertFolder, {1, "old", bookmark, QVariant()}));
    ASSERT_TRUE(database->executeUpdate(kKTCatalogInsertFolder, {2, "child", QVariant(), 1}));
    // The values are the name, the parent and then the id of the row. The bookmark has no place
    // among them, so renaming a folder cannot wipe it.
    ASSERT_TRUE(database->executeUpdate(kKTCatalogUpdateFolder, {"new", QVariant(), 1}));
    std::optional<KTSQLiteResultSet> rows = database->executeQuery(kKTCatalogSelectFolders);
    ASSERT_EQ(rows->next(), KTSQLResultSetStatus::Row);
    EXPECT_EQ(rows->stringForColumn("folderName"), "new");
    EXPECT_EQ(ktitems::catalogBookmark(*rows, 2), bookmark);
    ASSERT_EQ(rows->next(), KTSQLResultSetStatus::Row);
    // A folder stored without a bookmark gives a null array, which can be told from a bookmark
    // that is merely empty.
    EXPECT_TRUE(ktitems::catalogBookmark(*rows, 2).isNull());
    // The query has not been read to its end, so it is closed before the delete; an unfinished
    // SELECT would keep its read of the table open.
    rows->close();
    ASSERT_TRUE(database->executeUpdate(kKTCatalogDeleteChildFolders));
    // Only folders with a parent are deleted: 2 lies below 1 and goes, while 1 has a NULL parent
    // and stays, so the joined ids are just "1".
    rows = database->executeQuery(QStringLiteral("SELECT group_concat(folderID) FROM DHFolder"));
    ASSERT_EQ(rows->next(), KTSQLResultSetStatus::Row);
    EXPECT_EQ(rows->stringForColumnIndex(0), "1");
}
