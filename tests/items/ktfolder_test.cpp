/*
 * Checks how folders hold files and subfolders, link them back to their parent and start or stop
 * access to a security-scoped URL. Each test builds its folders from plain ids, changes the tree
 * and then reads it from both ends: the parent's lists and the child's parent link. Tests that
 * watch access install an AccessRecorder, whose callbacks take the place of the start and stop
 * calls shared by all folders. The last tests cover lifetime: a child that outlives its parent,
 * and links that would close a cycle.
 */
#include "items/ktfolder.h"

#include <gtest/gtest.h>

#include "items/ktfile.h"

namespace {

// Counts the starts and stops of security-scoped access; a start of `refusedURL` fails.
struct AccessRecorder {
    QList<QUrl> started;
    QList<QUrl> stopped;
    QUrl refusedURL;

    // Both callbacks capture `this`, so a recorder must stay where it was built. Declare it before
    // the folders: locals are destroyed in reverse order, and a folder that still holds access
    // calls the stop callback as it dies.
    AccessRecorder() {
        KTFolder::setSecurityScopeAccessForTesting(
            [this](const QUrl &url) {
                // A refused start is left out of `started`, so that list holds successful starts
                // only.
                if (url == refusedURL) return false;
                started.append(url);
                return true;
            },
            [this](const QUrl &url) { stopped.append(url); });
    }
    // The hooks are static, so callbacks left behind would point at a destroyed recorder in the
    // next test.
    ~AccessRecorder() { KTFolder::setSecurityScopeAccessForTesting({}, {}); }
};

const QUrl kRootURL = QUrl::fromLocalFile(QStringLiteral("/Photos"));
const QUrl kOtherURL = QUrl::fromLocalFile(QStringLiteral("/Elsewhere"));

}  // namespace

TEST(KTFolderTest, ANilIdMakesNoFolder) {
    EXPECT_EQ(KTFolder::folderWithID(std::nullopt), nullptr);
    EXPECT_EQ(KTFile::fileWithID(std::nullopt), nullptr);
    EXPECT_EQ(KTFolder::folderWithID(7)->folderID(), 7);
}

TEST(KTFolderTest, NestedFoldersAnswerTheRootsURL) {
    AccessRecorder recorder;
    auto root = KTFolder::folderWithID(1), child = KTFolder::folderWithID(2),
         grandchild = KTFolder::folderWithID(3), leaf = KTFolder::folderWithID(4);
    root->setSecurityScopedURL(kRootURL);
    root->addFolder(child);
    child->addFolder(grandchild);
    grandchild->addFolder(leaf);

    EXPECT_EQ(root->securityScopedURL(), kRootURL);
    // Only the root was given a URL. The leaf finds it by way of its parents, from 4 to 3 to 2 to
    // 1.
    EXPECT_EQ(leaf->securityScopedURL(), kRootURL);
    EXPECT_EQ(leaf->parentFolderID(), 3);
    EXPECT_EQ(leaf->parentFolder(), grandchild);
}

TEST(KTFolderTest, AccessMovesWithTheURL) {
    AccessRecorder recorder;
    {
        auto root = KTFolder::folderWithID(1);
        root->setSecurityScopedURL(kRootURL);
        root->setSecurityScopedURL(kRootURL);
        EXPECT_EQ(recorder.started, QList<QUrl>{kRootURL}) << "the same URL starts access once";
        EXPECT_EQ(root->accessCount(), 1);

        // A new URL ends the access to the old one and starts its own, so the count stays 1
        // instead of growing to 2.
        root->setSecurityScopedURL(kOtherURL);
        EXPECT_EQ(recorder.stopped, QList<QUrl>{kRootURL});
        EXPECT_EQ(recorder.started, (QList<QUrl>{kRootURL, kOtherURL}));
        EXPECT_EQ(root->accessCount(), 1);
    }
    // Destroying the folder stops the access it still held, once.
    EXPECT_EQ(recorder.stopped, (QList<QUrl>{kRootURL, kOtherURL}));
}

TEST(KTFolderTest, ARefusedStartHoldsNothing) {
    AccessRecorder recorder;
    recorder.refusedURL = kRootURL;
    auto root = KTFolder::folderWithID(1);
    root->setSecurityScopedURL(kRootURL);
    // The release below finds a count of 0 and must neither take it below zero nor stop an access
    // that never started.
    EXPECT_EQ(root->accessCount(), 0);
    root->releaseSecurityScopedResource();
    EXPECT_EQ(root->accessCount(), 0);
    EXPECT_TRUE(recorder.stopped.isEmpty());

    // Nested holders: only the last release stops.
    recorder.refusedURL = QUrl();
    // The refused URL is still set on the folder, so retaining can start it now. The count goes 1,
    // 2, 1, 0, and only the step to 0 calls stop.
    root->retainSecurityScopedResource();
    root->retainSecurityScopedResource();
    root->releaseSecurityScopedResource();
    EXPECT_TRUE(recorder.stopped.isEmpty());
    root->releaseSecurityScopedResource();
    EXPECT_EQ(recorder.stopped, QList<QUrl>{kRootURL});
}

TEST(KTFolderTest, DeepSearchFindsGrandchildren) {
    auto root = KTFolder::folderWithID(1), child = KTFolder::folderWithID(2),
         grandchild = KTFolder::folderWithID(3);
    auto deepFile = KTFile::fileWithID(10), topFile = KTFile::fileWithID(11);
    root->addFolder(child);
    child->addFolder(grandchild);
    child->addFile(deepFile);
    root->addFile(topFile);

    EXPECT_TRUE(root->containsFolder(child.get(), false));
    // With false only direct children count; with true the search goes on into subfolders, but
    // never up to a parent.
    EXPECT_FALSE(root->containsFolder(grandchild.get(), false));
    EXPECT_TRUE(root->containsFolder(grandchild.get(), true));
    EXPECT_FALSE(child->containsFolder(root.get(), true));

    EXPECT_TRUE(root->containsFile(topFile.get(), false));
    EXPECT_FALSE(root->containsFile(deepFile.get(), false));
    EXPECT_TRUE(root->containsFile(deepFile.get(), true));
    EXPECT_FALSE(child->containsFile(topFile.get(), true));
}

TEST(KTFolderTest, ChildrenAreListedOnceAndReleasedCleanly) {
    auto folder = KTFolder::folderWithID(1), other = KTFolder::folderWithID(2);
    auto file = KTFile::fileWithID(10), second = KTFile::fileWithID(11);
    folder->addFile(file);
    // `file` is already listed, `second` comes twice and the null is skipped, so the list grows by
    // one entry and keeps the order of adding.
    folder->addFilesFromArray({second, file, second, nullptr});
    EXPECT_EQ(folder->allFiles(), (QList<std::shared_ptr<KTFile>>{file, second}));
    EXPECT_EQ(file->parentFolder(), folder);
    EXPECT_EQ(file->parentFolderID(), 1);

    // Releasing a file that is no child still clears its parent link.
    other->removeFile(file);
    EXPECT_EQ(file->parentFolder(), nullptr);
    EXPECT_EQ(file->parentFolderID(), std::nullopt);
    // The list of `folder` is untouched: `other` cleared the file's link but had no entry of its
    // own to remove.
    EXPECT_EQ(folder->numberOfFiles(), 2);

    folder->removeFilesInArray({file, second});
    EXPECT_EQ(folder->numberOfFiles(), 0);
    // Index 0 is past the end of an empty list and gives null.
    EXPECT_EQ(folder->fileAtIndex(0), nullptr);
}

TEST(KTFolderTest, ChildrenNeverPointAtADeadParent) {
    auto file = KTFile::fileWithID(10);
    auto child = KTFolder::folderWithID(2);
    {
        // This is the folder's only owner, so it dies at the end of the block while `file` and
        // `child` live on outside.
        auto folder = KTFolder::folderWithID(1);
        folder->addFile(file);
        folder->addFolder(child);
    }
    EXPECT_EQ(file->parentFolder(), nullptr);
    EXPECT_EQ(child->parentFolder(), nullptr);
    EXPECT_EQ(child->securityScopedURL(), QUrl());
}

// See #12: two folders that adopted each other recursed until a crash and leaked each other.
TEST(KTFolderTest, AncestorsAndItselfAreNotAdopted) {
    // Weak pointers watch the folders without keeping them alive, so a leak shows after the block.
    std::weak_ptr<KTFolder> rootAlive, childAlive;
    {
        auto root = KTFolder::folderWithID(1), child = KTFolder::folderWithID(2),
             grandchild = KTFolder::folderWithID(3);
        rootAlive = root;
        childAlive = child;
        root->setSecurityScopedURL(kRootURL);
        root->addFolder(child);
        child->addFolder(grandchild);

        child->addFolder(root);
        // Each of the three is refused: two are ancestors of `grandchild` and the third is itself.
        grandchild->addFoldersFromArray({root, child, grandchild});
        root->addFolder(root);

        EXPECT_EQ(root->parentFolder(), nullptr);
        EXPECT_EQ(root->parentFolderID(), std::nullopt);
        EXPECT_EQ(child->parentFolder(), root);
        EXPECT_EQ(root->allFolders(), QList<std::shared_ptr<KTFolder>>{child});
        EXPECT_EQ(child->allFolders(), QList<std::shared_ptr<KTFolder>>{grandchild});
        EXPECT_EQ(grandchild->numberOfFolders(), 0);
        EXPECT_FALSE(grandchild->containsFolder(root.get(), true));
        EXPECT_EQ(grandchild->securityScopedURL(), kRootURL);
    }
    // Parents own their children through shared pointers, so a cycle would have kept both folders
    // alive here.
    EXPECT_TRUE(rootAlive.expired());
    EXPECT_TRUE(childAlive.expired());
}
