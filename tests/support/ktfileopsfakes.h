#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <vector>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include "fileops/ktfileoperation.h"
#include "fileops/ktfileoperationdelegate.h"
#include "fileops/ktfilesystemcalls.h"
#include "items/ktoperationitem.h"
#include "platform/ktdispatch.h"
#include "platform/ktsleepinhibitor.h"

// Lets GoogleTest print errors in its messages.
inline std::ostream &operator<<(std::ostream &stream, const KTError &error) {
    return stream << error.domain().toStdString() << ' ' << error.code() << ": "
                  << error.localizedDescription().toStdString();
}

// Test doubles of the file operations: an item with plain fields, a delegate that answers the
// error questions from a script, a sleep inhibitor that counts its locks, and a scope that puts
// a doctored file-system call table under the operations.

struct KTTestOperationItem : KTOperationItem {
    QString title, path, version;
    QUrl libraryURL;
    std::optional<qint64> fileID, libraryID, versionID, versionNumber;
    QString versionUUID, libraryItemUUID;
    KTMediaSource source = KTMediaSource::FileSystem;

    QString operationItemTitle() const override { return title; }
    QDateTime operationItemDate() const override { return {}; }
    QString operationFilePath() const override { return path; }
    QString operationFileName() const override { return path.mid(path.lastIndexOf('/') + 1); }
    QString operationFileType() const override { return {}; }
    std::optional<qint64> operationFileID() const override { return fileID; }
    std::optional<qint64> operationParentLibraryID() const override { return libraryID; }
    QUrl operationParentLibraryURL() const override { return libraryURL; }
    QString operationParentLibraryVersion() const override { return version; }
    std::optional<qint64> operationLibraryItemVersionID() const override { return versionID; }
    QString operationLibraryItemVersionUUID() const override { return versionUUID; }
    std::optional<qint64> operationLibraryItemVersionNumber() const override {
        return versionNumber;
    }
    QString operationLibraryItemUUID() const override { return libraryItemUUID; }
    KTMediaSource operationMediaSource() const override { return source; }
};

// A file-system item for the file at `path`, titled by its name.
inline std::shared_ptr<KTTestOperationItem> fileItem(const QString &path) {
    auto item = std::make_shared<KTTestOperationItem>();
    item->path = path;
    item->title = path.mid(path.lastIndexOf('/') + 1);
    return item;
}

// A library item of `source` in the library `libraryID`.
inline std::shared_ptr<KTTestOperationItem> libraryItem(KTMediaSource source, qint64 libraryID,
                                                        const QString &version = {}) {
    auto item = std::make_shared<KTTestOperationItem>();
    item->source = source;
    item->libraryID = libraryID;
    item->libraryURL =
        QUrl::fromLocalFile(QStringLiteral("/libraries/L%1.photolibrary").arg(libraryID));
    item->version = version;
    item->title = QStringLiteral("item");
    return item;
}

// Answers each question with the next scripted button (by title) and check-box state, and
// records what it was told. A question without a scripted answer fails the test and is
// answered "Stop".
struct KTScriptedFileOperationDelegate : KTFileOperationDelegate {
    struct Answer {
        QString button;
        bool applyToAll = false;
    };
    std::deque<Answer> answers;
    std::vector<KTFileOperationAlert> alerts;
    std::vector<std::shared_ptr<KTOperationItem>> processingItems;
    int started = 0, finished = 0;

    void fileOperationDidStart(KTFileOperation &) override { ++started; }
    void fileOperationIsProcessingItem(KTFileOperation &,
                                       const std::shared_ptr<KTOperationItem> &item) override {
        processingItems.push_back(item);
    }
    void fileOperationDidFinish(KTFileOperation &) override { ++finished; }
    KTFileOperationAlertAnswer fileOperationAnswerAlert(
        KTFileOperation &, const KTFileOperationAlert &alert) override {
        alerts.push_back(alert);
        Answer answer{QStringLiteral("Stop"), false};
        if (answers.empty()) {
            ADD_FAILURE() << "Unexpected question: " << alert.messageText.toStdString();
        } else {
            answer = answers.front();
            answers.pop_front();
        }
        const int index = int(alert.buttonTitles.indexOf(answer.button));
        EXPECT_GE(index, 0) << "No button " << answer.button.toStdString();
        return {index, answer.applyToAll};
    }
};

// Counts the locks taken and released.
struct KTCountingSleepInhibitor : KTSleepInhibitor {
    bool isAvailable() override { return true; }
    std::optional<int> inhibit(const QString &, const QString &why) override {
        std::scoped_lock lock(mutex);
        reasons.append(why);
        return ++taken;
    }
    bool release(int) override {
        std::scoped_lock lock(mutex);
        ++released;
        return true;
    }
    int held() const {
        std::scoped_lock lock(mutex);
        return taken - released;
    }

    mutable std::mutex mutex;
    QStringList reasons;
    int taken = 0, released = 0;
};

// Installs the system's call table as changed by `change` for the scope, then the system's again.
class ScopedFileSystemCalls {
public:
    explicit ScopedFileSystemCalls(const std::function<void(KTFileSystemCalls &)> &change) {
        KTFileSystemCalls calls = ktfileops::systemFileSystemCalls();
        change(calls);
        ktfileops::setFileSystemCallsForTesting(std::make_shared<const KTFileSystemCalls>(calls));
    }
    ~ScopedFileSystemCalls() { ktfileops::setFileSystemCallsForTesting(nullptr); }
    ScopedFileSystemCalls(const ScopedFileSystemCalls &) = delete;
    ScopedFileSystemCalls &operator=(const ScopedFileSystemCalls &) = delete;
};

// Turns the GUI thread's event loop until `done` holds or ten seconds passed; true when it holds.
inline bool processEventsUntil(const std::function<bool()> &done) {
    QDeadlineTimer deadline(10000);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Runs every call queued to the GUI thread so far (they run in order, so a marker queued last
// has run once they all have); true when they ran within ten seconds. A test that lets an
// operation report on the GUI thread itself drains the queue before its delegate goes: a report
// left waiting would reach that delegate from a later test, after it was destroyed.
inline bool runQueuedMainCalls() {
    const auto ran = std::make_shared<bool>(false);
    ktplatform::dispatchMain([ran] { *ran = true; });
    return processEventsUntil([&] { return *ran; });
}
