/*
 * Installs the library model, fetches it back through ktitems and checks that it makes a record
 * with the ID asked for, sees a .photolibrary folder as type 1 and answers -1 for an empty URL.
 */
#include "libraries/ktinstalllibrarymodel.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "items/ktlibraryinterface.h"
#include "items/ktlibrarymodel.h"

TEST(KTInstallLibraryModel, MakesLibraryRecordsAndRecognisesLibraries) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    ASSERT_TRUE(QDir(root.path()).mkpath("Family.photolibrary"));
    ktlibraries::installLibraryModel();
    const auto model = ktitems::libraryModel();
    ASSERT_TRUE(model);

    const auto library = model->makeLibrary(5);
    ASSERT_TRUE(library);
    EXPECT_EQ(library->libraryID(), 5);
    EXPECT_EQ(model->libraryTypeAtURL(QUrl::fromLocalFile(root.filePath("Family.photolibrary"))),
              1);
    EXPECT_EQ(model->libraryTypeAtURL(QUrl()), -1);
    EXPECT_TRUE(
        model->libraryVersionAtURL(QUrl::fromLocalFile(root.filePath("Family.photolibrary")))
            .isEmpty());
    // The model is held for the whole process, so it is taken out again.
    ktitems::setLibraryModel(nullptr);
}
