#pragma once

#include <chrono>
#include <memory>

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "fileops/iphoto/ktappleevent.h"
#include "fileops/ktlibrarycontextoperationimpl.h"

class KTError;
class KTIPhotoApplication;

// The user-info key of the range of a script error in the script's source: a list of two
// integers, location and length.
inline const QString kKTScriptErrorRangeKey = QStringLiteral("NSAppleScriptErrorRange");

// Moves the items of an iPhoto library to iPhoto's own trash by asking iPhoto to do it: a
// script handler called once per item. iPhoto must run with the items' library open, so the
// start brings it there (launching it, or quitting and opening it with the library), showing a
// wait alert meanwhile, and the finish makes iPhoto show its trash. A move out of the library
// copies the item's file to the destination, then trashes the item the same way; a copy is the
// inherited plain copy.
//
// iPhoto does not exist on this platform. Where the workspace does not have it, the start is
// refused at once, without asking for a launch, with an error (kKTOSStatusErrorDomain,
// kKTApplicationNotFoundError) that says the items can't be moved here and were left as they
// are; no item is touched.
//
// Waits for iPhoto end on its report, on the wait alert's Cancel (the cancel error, code 3072),
// or after KTIPhotoApplication::waitTimeout() (the failed-start error, 3587).
//
// Threads: the file operation's thread; the wait alert runs on the GUI thread meanwhile.
class KTIPhotoOperationImpl : public KTLibraryContextOperationImpl {
public:
    KTIPhotoOperationImpl(std::shared_ptr<KTFileOperationContext> context,
                          KTFileOperation &operation);
    ~KTIPhotoOperationImpl() override;

    // Brings iPhoto up with the context's library and compiles the trash handler; false without
    // an error when iPhoto opened another library.
    [[nodiscard]] bool openContextLibrary(KTFileOperationContext &context,
                                          KTError *error = nullptr) override;
    // Has iPhoto show its trash; true when the library is no longer marked open.
    [[nodiscard]] bool closeContextLibrary(KTFileOperationContext &context,
                                           KTError *error = nullptr) override;

    [[nodiscard]] bool moveToTrashItem(const KTOperationItem &item,
                                       KTError *error = nullptr) override;
    // Copies the item's file to `destinationPath` (unless it is already there), then trashes
    // the item; KeepBoth, Replace and TryAgain act on a failed copy, TryAgain on a failed trash.
    [[nodiscard]] bool moveItem(const std::shared_ptr<KTOperationItem> &item,
                                const QString &destinationPath, KTError *error = nullptr) override;

    static QString trashItemScriptSource();
    static QString selectTrashScriptSource();
    // The call of the trash handler for the library version `versionID`: its argument is
    // iPhoto's photo id, the version id with bit 32 set.
    static KTAppleEvent scriptEventForVersionID(qint64 versionID);

    // Script errors (the runner's error information) as errors in NSOSStatusErrorDomain, with
    // the script error number as code; a null error for empty information.
    static void logScriptError(const QVariantMap &errorInfo, const QString &scriptSource = {});
    static KTError errorFromCompileScriptError(const QVariantMap &errorInfo,
                                               const QString &scriptSource);
    static KTError errorFromTrashScriptError(const QVariantMap &errorInfo,
                                             const KTOperationItem &item);
    static KTError errorFromSelectTrashScriptError(const QVariantMap &errorInfo);

    // How often the wait for iPhoto's library looks again (1 s); zero or less restores it.
    static void setLibraryCheckIntervalForTesting(std::chrono::milliseconds interval);

private:
    struct Wait;

    // Runs the compiled handler with `event`; false with the runner's error information.
    bool executeAppleEvent(const KTAppleEvent &event, QVariantMap *errorInfo) const;
    // Step 5 of the opening: waits until iPhoto reports the library; false on cancel or time-out
    // with the error.
    bool waitForLibrary(KTIPhotoApplication &application, bool sameLibrary,
                        const QString &libraryPath, Wait &wait, bool *opened, KTError *error);

    // The source of the compiled trash handler; empty until the library was opened.
    QString m_script;
};

namespace ktfileops {

// Makes KTIPhotoOperationImpl the implementation the file operations choose for iPhoto
// libraries that are driven through scripts. Call once at start-up.
void registerIPhotoOperationImpl();

}  // namespace ktfileops
