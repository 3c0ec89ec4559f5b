#pragma once

// The fixture of the library manager's tests: a manager over a catalog in a folder of its own,
// made and saved as the tests need it, and the helpers they share.

#include <unistd.h>

#include <memory>
#include <mutex>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "foundation/ktsqlitedatabase.h"
#include "items/ktfolder.h"
#include "items/ktimage.h"
#include "items/ktlibrarymanager.h"
#include "platform/ktnotificationcenter.h"
#include "support/asordinaryuser.h"

namespace librarymanagertests {

// The notifications one manager posts, in order.
class NotificationRecorder {
public:
    explicit NotificationRecorder(const KTLibraryManager &manager) {
        m_token = KTNotificationCenter::defaultCenter().addObserver(
            QString(), &manager, [this](const KTNotification &n) {
                // The manager posts from the catalog's thread and its workers as well as from
                // the test's: two may come at once.
                const std::scoped_lock lock(m_mutex);
                notifications.append(n);
            });
    }
    ~NotificationRecorder() { KTNotificationCenter::defaultCenter().removeObserver(m_token); }
    QList<KTNotification> named(const QString &name) const {
        const std::scoped_lock lock(m_mutex);
        QList<KTNotification> found;
        for (const auto &n : notifications)
            if (n.name() == name) found.append(n);
        return found;
    }
    // Read directly only once the manager's work has ended.
    QList<KTNotification> notifications;

private:
    mutable std::mutex m_mutex;
    KTNotificationCenter::ObserverToken m_token = 0;
};

using testutils::AsOrdinaryUser;

class KTLibraryManagerTest : public ::testing::Test {
protected:
    QUrl catalogURL() const {
        return QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("Database/Library.dhlib")));
    }
    std::unique_ptr<KTLibraryManager> startManager() {
        auto manager = std::make_unique<KTLibraryManager>(catalogURL());
        manager->prepareToUse();
        manager->readDataFromDatabase();
        return manager;
    }
    QString makeDirectory(const QString &relative) {
        const QString path = m_dir.filePath(relative);
        EXPECT_TRUE(QDir().mkpath(path));
        return path;
    }
    // The folders of a catalog whose "Away" root may be lost while "Shown" stays.
    struct ShownAndAway {
        QString shownPath;
        QString awayRoot;
        QString awayPath;  // "Away/Sub"
    };
    // A fresh catalog, saved and closed, of a.jpg in "Shown", b.jpg in "Away" and `namesBelow`
    // in "Away/Sub": the saved folders are "Shown", "Away" and its child "Away/Sub".
    ShownAndAway saveShownAndAwayCatalog(std::initializer_list<const char *> namesBelow) {
        QDir(m_dir.filePath(QStringLiteral("Database"))).removeRecursively();
        QDir(m_dir.filePath(QStringLiteral("Away"))).removeRecursively();
        ShownAndAway folders;
        folders.shownPath = makeDirectory(QStringLiteral("Shown"));
        folders.awayPath = makeDirectory(QStringLiteral("Away/Sub"));
        folders.awayRoot = QFileInfo(folders.awayPath).path();
        auto manager = startManager();
        auto shown = manager->createFolderWithURL(QUrl::fromLocalFile(folders.shownPath));
        auto away = manager->createFolderWithURL(QUrl::fromLocalFile(folders.awayRoot));
        manager->addFolders({shown, away});
        KTFolderList below;
        auto sub = manager->folderWithURL(QUrl::fromLocalFile(folders.awayPath), &below);
        manager->addFolders(below);
        KTImageList files;
        const auto addFile = [&](const std::shared_ptr<KTFolder> &folder, const QString &path) {
            auto file = manager->createFileWithURL(QUrl::fromLocalFile(path));
            folder->addFile(file);
            files.append(file);
        };
        addFile(shown, folders.shownPath + QStringLiteral("/a.jpg"));
        addFile(away, folders.awayRoot + QStringLiteral("/b.jpg"));
        for (const char *name : namesBelow)
            addFile(sub, folders.awayPath + QLatin1Char('/') + QLatin1String(name));
        manager->addFiles(files);
        manager->prepareToTerminate();
        return folders;
    }
    // A catalog that holds one folder with one file, saved and closed.
    void saveCatalogOfOneFile() {
        const QString rootPath = makeDirectory(QStringLiteral("Photos"));
        auto manager = startManager();
        auto root = manager->createFolderWithURL(QUrl::fromLocalFile(rootPath));
        manager->addFolders({root});
        auto file = manager->createFileWithURL(QUrl::fromLocalFile(rootPath + "/a.jpg"));
        root->addFile(file);
        manager->addFiles({file});
        manager->prepareToTerminate();
    }
    qint64 rowCount(const QString &table) {
        auto database = KTSQLiteDatabase::databaseWithURL(catalogURL());
        EXPECT_TRUE(database->openReadOnly(true));
        auto rows = database->executeQuery(QStringLiteral("SELECT COUNT(*) FROM ") + table);
        if (!rows || rows->next() != KTSQLResultSetStatus::Row) return -1;
        return rows->longLongForColumnIndex(0);
    }

    QTemporaryDir m_dir;
};

}  // namespace librarymanagertests
