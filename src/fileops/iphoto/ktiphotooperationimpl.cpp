/*
 * Has iPhoto remove library items by running small scripts in it. Opening brings iPhoto up with
 * the context's library, compiles the trash handler and keeps its source; trashing an item runs
 * that source with a call appended, and closing runs a second script that selects the trash. The
 * context's open flag is set here only after the compile succeeds, so later steps can rely on the
 * source being there. While iPhoto starts, the operation's thread polls it and the GUI thread
 * shows an alert, whose Cancel comes back through a shared Wait object.
 */
#include "fileops/iphoto/ktiphotooperationimpl.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <utility>

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QVariantList>

#include "fileops/iphoto/ktiphotowaitalert.h"
#include "fileops/ktfileoperation.h"
#include "fileops/ktfiletransfer.h"
#include "fileops/ktresolveaction.h"
#include "libraries/ktiphotoapplication.h"
#include "libraries/ktlibrary.h"
#include "platform/ktdispatch.h"
#include "platform/kterror.h"
#include "platform/ktlogging.h"
#include "platform/ktscriptrunner.h"

namespace {

QString trIPhotoOperationImpl(const char *text) {
    return QCoreApplication::translate("KTIPhotoOperationImpl", text);
}

constexpr std::chrono::milliseconds kDefaultCheckInterval{1000};
// Atomic because the setter is static and may run on another thread than the operation's. A wait
// reads it once at its start, so a change takes effect from the next wait.
std::atomic<qint64> checkIntervalMilliseconds{kDefaultCheckInterval.count()};

// iPhoto numbers its photos as the library's version ids with bit 32 set.
constexpr qint64 kPhotoIDBit = qint64(1) << 32;
// moveToTrashItem also uses this number for an item without a version id, which then gets the same
// "not found" text as a photo iPhoto does not know.
constexpr qint64 kNoSuchObjectError = -1728;

// The range of a script error in its source, when it has one of non-zero length inside it.
std::optional<std::pair<qsizetype, qsizetype>> errorRange(const QVariantMap &errorInfo,
                                                          const QString &source) {
    // A missing range gives an empty list and so no result. The length is not cut to the source:
    // location 5 and length 100 in a source of 20 characters pass, and mid() in the callers then
    // yields the last 15.
    const QVariantList range = errorInfo.value(kKTScriptErrorRangeKey).toList();
    if (range.size() != 2) return std::nullopt;
    const qsizetype location = range[0].toLongLong();
    const qsizetype length = range[1].toLongLong();
    if (location < 0 || length <= 0 || location >= source.size()) return std::nullopt;
    return std::pair{location, length};
}

QString describe(const QVariantMap &errorInfo) {
    QStringList entries;
    for (auto it = errorInfo.cbegin(); it != errorInfo.cend(); ++it) {
        QStringList values;
        for (const QVariant &value : it.value().toList()) values.append(value.toString());
        entries.append(
            it.key() + QStringLiteral(" = ") +
            (it.value().typeId() == QMetaType::QVariantList
                 ? QLatin1Char('{') + values.join(QStringLiteral(", ")) + QLatin1Char('}')
                 : it.value().toString()));
    }
    return QLatin1Char('{') + entries.join(QStringLiteral("; ")) + QLatin1Char('}');
}

// Only iPhoto removes items from its libraries, so where it cannot run the items stay where they
// are. Said in those words: an alert that iPhoto could not be launched would have the user look
// for a program that does not exist here, on every try.
KTError iPhotoNotInstalledError(const KTFileOperationContext &context) {
    // An iPhoto 9 library comes here only when the user asked for iPhoto's own trash; its
    // items can still be moved without iPhoto.
    const int major = context.libraryVersion.section(QLatin1Char('.'), 0, 0).toInt();
    // Version "8.1.2" gives major 8 and the first text; an empty or non-numeric version gives 0
    // and so the second.
    const QString description =
        major == 7 || major == 8
            ? trIPhotoOperationImpl(
                  "Items of iPhoto 7 and 8 libraries can't be moved to the trash or out of their "
                  "library here.")
            : trIPhotoOperationImpl(
                  "Items of iPhoto libraries can't be moved to the trash or out of their library "
                  "through iPhoto here.");
    return KTError::withDescription(
        kKTOSStatusErrorDomain, kKTApplicationNotFoundError, description,
        trIPhotoOperationImpl("Only iPhoto can remove them from “%1”, and iPhoto does not run on "
                              "Linux. They were left as they are.")
            .arg(KTLibrary::libraryTitleAtURL(context.libraryURL)));
}

KTError scriptError(const QVariantMap &errorInfo, const QString &description,
                    const QString &suggestion) {
    return KTError::withDescription(kKTOSStatusErrorDomain,
                                    errorInfo.value(kKTScriptErrorNumberKey).toLongLong(),
                                    description, suggestion);
}

}  // namespace

// The wait alert and the Cancel of one opening, shared with the GUI thread.
struct KTIPhotoOperationImpl::Wait {
    std::mutex mutex;
    std::condition_variable changed;
    // Guarded by mutex.
    bool cancelled = false;
    // Whether the alert should still come up when the GUI thread gets to it.
    std::atomic<bool> wanted{true};
    // GUI thread only.
    bool shown = false;

    void cancel() {
        {
            // Set under the mutex, so that the waiting thread can't test the flag, miss the change
            // and then sleep through the notification.
            std::scoped_lock lock(mutex);
            cancelled = true;
        }
        changed.notify_all();
    }
};

KTIPhotoOperationImpl::KTIPhotoOperationImpl(std::shared_ptr<KTFileOperationContext> context,
                                             KTFileOperation &operation)
    : KTLibraryContextOperationImpl(std::move(context), operation) {}

KTIPhotoOperationImpl::~KTIPhotoOperationImpl() = default;

void KTIPhotoOperationImpl::setLibraryCheckIntervalForTesting(std::chrono::milliseconds interval) {
    checkIntervalMilliseconds.store(interval.count() > 0 ? interval.count()
                                                         : kDefaultCheckInterval.count());
}

// Skips the launch and the alert when iPhoto already runs with this library. Otherwise it launches
// iPhoto, or relaunches it when its current library is another one, and waits for it. The result
// is read from the context's flag, which a failed launch, wait or compile leaves unset.
bool KTIPhotoOperationImpl::openContextLibrary(KTFileOperationContext &context, KTError *error) {
    if (!KTIPhotoApplication::isInstalled()) {
        ktplatform::setError(error, iPhotoNotInstalledError(context));
        return false;
    }
    const auto application = std::make_shared<KTIPhotoApplication>();
    // The paths are compared as plain strings, so "/a/Library/" must first become "/a/Library".
    const QString libraryPath = QDir::cleanPath(context.libraryURL.toLocalFile());
    const bool sameLibrary = application->libraryPath() == libraryPath;
    bool mayUse = sameLibrary && application->isLaunched();
    bool launched = mayUse;

    if (!mayUse) {
        // Shared, because the tasks sent to the GUI thread may run after this method has returned.
        // The application is held weakly there: it stores the handler below, and a strong pointer
        // in it would be a cycle.
        const auto wait = std::make_shared<Wait>();
        const std::weak_ptr<KTIPhotoApplication> weakApplication = application;
        const KTIPhotoWaitAlert::Content content{
            trIPhotoOperationImpl("Please wait while iPhoto is opening “%1”…")
                .arg(KTLibrary::libraryTitleAtURL(context.libraryURL)),
            trIPhotoOperationImpl(
                "The operation requires iPhoto to be opened during the process. Please do not "
                "close iPhoto until finished."),
            trIPhotoOperationImpl("Cancel")};
        // The alert comes up once iPhoto was asked and a wait begins: a refused launch shows
        // none.
        bool scheduled = false;
        // The flag is captured by reference, so the handler must be cleared before this block
        // ends. It keeps a second report of a wait from queuing a second alert.
        application->setWaitStartHandler([&scheduled, wait, weakApplication, content] {
            if (std::exchange(scheduled, true)) return;
            ktplatform::dispatchMain([wait, weakApplication, content] {
                // The wait may have ended before the GUI thread got here; the alert is then not
                // shown at all.
                if (!wait->wanted.load()) return;
                wait->shown = true;
                ktfileops::iPhotoWaitAlert()->show(content, [wait, weakApplication] {
                    // The flag stays set, so a Cancel that comes before waitForLibrary starts ends
                    // that loop on its first test.
                    wait->cancel();
                    if (const auto application = weakApplication.lock()) application->cancel();
                });
            });
        });

        launched = sameLibrary ? application->launchReturningError(error)
                               : application->relaunchWithLibraryAtURL(context.libraryURL, error);
        bool opened = false;
        if (launched)
            launched =
                waitForLibrary(*application, sameLibrary, libraryPath, *wait, &opened, error);
        // After the wait, launched means that iPhoto answered and opened that it has the right
        // library. If it came up with another one, launched is true but mayUse is false: no script
        // is compiled, and the caller gets false without an error.
        mayUse = opened || sameLibrary;
        application->setWaitStartHandler({});

        wait->wanted.store(false);
        // Closing goes through the GUI thread because shown belongs to it, and an alert that never
        // came up is not closed.
        ktplatform::dispatchMain([wait] {
            if (!wait->shown) return;
            wait->shown = false;
            ktfileops::iPhotoWaitAlert()->close();
        });
    }

    if (mayUse && launched) {
        const QString source = trashItemScriptSource();
        QVariantMap errorInfo;
        // Compiling here finds a script problem before the first item is touched. What is kept is
        // the text, since each call builds a new script from it.
        if (ktplatform::scriptRunner()->compileScript(source, &errorInfo)) {
            m_script = source;
            context.libraryOpened = true;
        } else {
            ktplatform::setError(error, errorFromCompileScriptError(errorInfo, source));
            logScriptError(errorInfo, source);
        }
    }
    return context.isLibraryOpened();
}

// True means that iPhoto answered, not that the library is the right one; that is in *opened. With
// the same library, a launched iPhoto is the answer; otherwise it is a successful update of the
// library path, whichever path it reports.
bool KTIPhotoOperationImpl::waitForLibrary(KTIPhotoApplication &application, bool sameLibrary,
                                           const QString &libraryPath, Wait &wait, bool *opened,
                                           KTError *error) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + KTIPhotoApplication::waitTimeout();
    const std::chrono::milliseconds interval(checkIntervalMilliseconds.load());
    auto nextCheck = Clock::now() + interval;
    std::unique_lock lock(wait.mutex);
    for (;;) {
        // Gives true only for a cancel; a time-out falls through to the checks below. With an
        // interval of 1000 ms and a limit of 2500 ms, iPhoto is asked at about 1000 and 2000, and
        // the wait fails at 2500.
        if (wait.changed.wait_until(lock, std::min(nextCheck, deadline),
                                    [&] { return wait.cancelled; })) {
            ktplatform::setError(error, KTError(kKTCocoaErrorDomain, kKTUserCancelledError));
            return false;
        }
        if (Clock::now() >= nextCheck) {
            // iPhoto is asked without the lock, so that a Cancel on the GUI thread is not held up
            // by a slow answer.
            lock.unlock();
            bool answered = false;
            if (sameLibrary) {
                answered = *opened = application.isLaunched();
            } else if (application.updateLibraryPath()) {
                answered = true;
                *opened = application.libraryPath() == libraryPath;
            }
            lock.lock();
            if (answered) return true;
            nextCheck = Clock::now() + interval;
        }
        // Tested after the check, so an answer found in the last round still counts.
        if (Clock::now() >= deadline) {
            ktplatform::setError(error, KTIPhotoApplication::failedStartError());
            return false;
        }
    }
}

// The flag is cleared only when the select script has run; on a failure the library stays marked
// open and the result is false. A library not marked open gives true without any script.
bool KTIPhotoOperationImpl::closeContextLibrary(KTFileOperationContext &context, KTError *error) {
    if (context.isLibraryOpened()) {
        const QString source = selectTrashScriptSource();
        const auto runner = ktplatform::scriptRunner();
        QVariantMap errorInfo;
        // Compiled separately before the run, so that a compile failure and a failed selection get
        // their own error texts.
        if (!runner->compileScript(source, &errorInfo)) {
            ktplatform::setError(error, errorFromCompileScriptError(errorInfo, source));
            logScriptError(errorInfo, source);
        } else if (!runner->runScript(source, &errorInfo)) {
            ktplatform::setError(error, errorFromSelectTrashScriptError(errorInfo));
            logScriptError(errorInfo, source);
        } else {
            context.libraryOpened = false;
        }
    }
    return !context.isLibraryOpened();
}

bool KTIPhotoOperationImpl::executeAppleEvent(const KTAppleEvent &event,
                                              QVariantMap *errorInfo) const {
    // The call is written into the script as text: only a plain handler name and a number go
    // in, so nothing of the event can change what the script does.
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    // An empty script means that no opening has succeeded yet; the call is then refused like a
    // malformed event, without reaching the runner.
    if (m_script.isEmpty() || event.eventClass != KTAppleEvent::kScriptingEventClass ||
        event.eventID != KTAppleEvent::kSubroutineCallEventID ||
        !identifier.match(event.subroutineName).hasMatch()) {
        *errorInfo = {{kKTScriptErrorNumberKey, -1708},
                      {kKTScriptErrorMessageKey, QStringLiteral("The event was not handled.")}};
        return false;
    }
    // The source only defines the handler, so the call must follow it on a line of its own. The
    // arguments are filled in together in one pass, so a percent sign in the script text is not
    // taken for a marker.
    const QString call = QStringLiteral("%1\n%2(%3)\n")
                             .arg(m_script, event.subroutineName, QString::number(event.parameter));
    return ktplatform::scriptRunner()->runScript(call, errorInfo);
}

// A failure is logged on every try, including the repeats moveItem makes.
bool KTIPhotoOperationImpl::moveToTrashItem(const KTOperationItem &item, KTError *error) {
    QVariantMap errorInfo;
    const std::optional<qint64> versionID = item.operationLibraryItemVersionID();
    if (!versionID) {
        // Without its version id the item has no photo id: sending one made of nothing could
        // remove another photo.
        errorInfo = {{kKTScriptErrorNumberKey, kNoSuchObjectError}};
    } else if (executeAppleEvent(scriptEventForVersionID(*versionID), &errorInfo)) {
        return true;
    }
    ktplatform::setError(error, errorFromTrashScriptError(errorInfo, item));
    logScriptError(errorInfo, m_script);
    return false;
}

// The item is trashed only after its copy has succeeded, so a failed copy leaves it in the
// library. When the trashing fails for good, the copy stays at the destination and the result is
// false.
bool KTIPhotoOperationImpl::moveItem(const std::shared_ptr<KTOperationItem> &item,
                                     const QString &destinationPath, KTError *error) {
    QString destination = destinationPath;
    const QString sourcePath = item->operationFilePath();
    KTError lastError;
    if (sourcePath != destination) {
        using Copy = bool (*)(const QString &, const QString &, KTError *);
        // Takes the destination by reference, so a retry after KeepBoth uses the new path. Each
        // try first replaces lastError, so the handler sees the latest failure, not an older one.
        const auto attempt = [&](Copy copy) {
            lastError = destinationError(*item, destination);
            return lastError.isNull() && copy(sourcePath, destination, &lastError);
        };
        bool copied = attempt(&ktfileops::copyFile);
        while (!copied) {
            const int action = errorHandler()(item, destination, lastError);
            if (action == KTResolveAction::KeepBoth) {
                destination = ktfileops::uniqueFilePathForPath(destination);
                // No free name was found: the loop ends, and the error of the last copy is
                // reported.
                if (destination.isEmpty()) break;
                copied = attempt(&ktfileops::copyFile);
            } else if (action == KTResolveAction::Replace) {
                // The file already there stays whole until the copy takes its place.
                copied = attempt(&ktfileops::copyFileReplacing);
            } else if (action == KTResolveAction::TryAgain) {
                // Also follows a failed Replace: replacing again takes another Replace answer.
                copied = attempt(&ktfileops::copyFile);
            } else {
                break;
            }
        }
        if (!copied) {
            ktplatform::setError(error, lastError);
            return false;
        }
    }

    bool trashed = moveToTrashItem(*item, &lastError);
    while (!trashed && errorHandler()(item, destination, lastError) == KTResolveAction::TryAgain)
        trashed = moveToTrashItem(*item, &lastError);
    // The caller's error is written only here and after a failed copy, so failures that a retry
    // resolved don't show up in it.
    if (!trashed) ktplatform::setError(error, lastError);
    return trashed;
}

// The handler's name must stay equal to the subroutine name in scriptEventForVersionID, which is
// what the appended call uses.
QString KTIPhotoOperationImpl::trashItemScriptSource() {
    return QStringLiteral(
        "on moveToTrash(photoID) \n tell application \"iPhoto\" \n   remove photo id photoID "
        "from photo library album \n end tell \nend moveToTrash");
}

QString KTIPhotoOperationImpl::selectTrashScriptSource() {
    return QStringLiteral(" tell application \"iPhoto\" \n   select trash album \n end tell \n");
}

KTAppleEvent KTIPhotoOperationImpl::scriptEventForVersionID(qint64 versionID) {
    KTAppleEvent event;
    event.subroutineName = QStringLiteral("moveToTrash");
    // Version id 42 gives 4294967296 + 42 = 4294967338. An id that already has the bit stays as it
    // is.
    event.parameter = versionID | kPhotoIDBit;
    return event;
}

void KTIPhotoOperationImpl::logScriptError(const QVariantMap &errorInfo,
                                           const QString &scriptSource) {
    qCWarning(lcFileOps).noquote() << QStringLiteral("Error: %1").arg(describe(errorInfo));
    if (scriptSource.isEmpty()) return;
    if (const auto range = errorRange(errorInfo, scriptSource)) {
        qCWarning(lcFileOps).noquote() << QStringLiteral("Script error in term: %1")
                                              .arg(scriptSource.mid(range->first, range->second));
    }
}

// The suggestion is built from its end: the advice to close iPhoto comes last, the term and range
// go before it, and the runner's message goes in front of both. A range of location 12 and length
// 5 is shown as "{12, 5}".
KTError KTIPhotoOperationImpl::errorFromCompileScriptError(const QVariantMap &errorInfo,
                                                           const QString &scriptSource) {
    if (errorInfo.isEmpty()) return {};
    const qint64 number = errorInfo.value(kKTScriptErrorNumberKey).toLongLong();
    QString suggestion = trIPhotoOperationImpl("Please close iPhoto, and then try again.");
    const auto range = errorRange(errorInfo, scriptSource);
    if ((number == -2740 || number == -2741) && range) {
        suggestion =
            trIPhotoOperationImpl("iPhoto got a syntax error in term “%1” within range: %2. %3")
                .arg(scriptSource.mid(range->first, range->second),
                     QStringLiteral("{%1, %2}").arg(range->first).arg(range->second), suggestion);
    }
    const QString message = errorInfo.value(kKTScriptErrorMessageKey).toString();
    if (!message.isEmpty()) suggestion = QStringLiteral("%1 %2").arg(message, suggestion);
    return scriptError(errorInfo, trIPhotoOperationImpl("Could not communicate with iPhoto."),
                       suggestion);
}

KTError KTIPhotoOperationImpl::errorFromTrashScriptError(const QVariantMap &errorInfo,
                                                         const KTOperationItem &item) {
    if (errorInfo.isEmpty()) return {};
    const QString title = item.operationItemTitle();
    const QUrl libraryURL = item.operationParentLibraryURL();
    const QString library =
        libraryURL.isEmpty() ? QString() : KTLibrary::libraryTitleAtURL(libraryURL);
    if (errorInfo.value(kKTScriptErrorNumberKey).toLongLong() == kNoSuchObjectError) {
        return scriptError(
            errorInfo,
            trIPhotoOperationImpl(
                "“%1” could not be moved to the iPhoto trash because the file was "
                "not found in “%2”.")
                .arg(title, library),
            trIPhotoOperationImpl(
                "This library might be changed since the last import to Dupehound."));
    }
    // Both names are filled in by one arg() call, so a title that contains "%2" is shown
    // unchanged.
    return scriptError(errorInfo,
                       trIPhotoOperationImpl("“%1” could not be moved to the iPhoto trash in “%2”.")
                           .arg(title, library),
                       errorInfo.value(kKTScriptErrorMessageKey).toString());
}

KTError KTIPhotoOperationImpl::errorFromSelectTrashScriptError(const QVariantMap &errorInfo) {
    if (errorInfo.isEmpty()) return {};
    return scriptError(errorInfo,
                       trIPhotoOperationImpl("The trash could not be selected in iPhoto."),
                       errorInfo.value(kKTScriptErrorMessageKey).toString());
}

namespace ktfileops {

// The maker is stored under the class name as text; each call builds a new object that shares the
// given context.
void registerIPhotoOperationImpl() {
    registerOperationImplMaker(
        QStringLiteral("KTIPhotoOperationImpl"),
        [](std::shared_ptr<KTFileOperationContext> context, KTFileOperation &operation) {
            return std::make_unique<KTIPhotoOperationImpl>(std::move(context), operation);
        });
}

}  // namespace ktfileops
