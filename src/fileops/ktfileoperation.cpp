/*
 * Carries out one copy, move or Trash request from the split of its items to the final completion
 * call. The items are grouped into contexts, one per media source and library, and runContexts()
 * gives each context in turn an implementation that does the work and calls back after an item or
 * an error. An error is matched to a kind of question, the delegate answers it on the GUI thread
 * while the operation waits, and the answer goes back to the implementation as an action. Answers
 * are remembered per kind of error for the whole operation, so "Apply to All" reaches across
 * contexts. The items must be set before the run, and the processed ones are handed to the GUI
 * thread at its end.
 */
#include "fileops/ktfileoperation.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>

#include <QCoreApplication>

#include "fileops/ktfileoperationimpl.h"
#include "libraries/ktlibrary.h"
#include "platform/ktalertpresenter.h"
#include "platform/ktdispatch.h"
#include "platform/ktlogging.h"
#include "platform/ktuserdefaults.h"

namespace {

QString trFileOperation(const char *text) {
    return QCoreApplication::translate("KTFileOperation", text);
}

std::mutex makersMutex;
// Guarded by makersMutex.
std::map<QString, KTFileOperationImplMaker> &makers() {
    // Built on first use, so a registration made during static initialisation finds the map ready.
    // The mutex needs no such care, as std::mutex has a constexpr constructor.
    static std::map<QString, KTFileOperationImplMaker> map;
    return map;
}

// Only differences between two results mean anything. The steady clock never goes back, so a
// change of the system time cannot hold up or flood the progress reports.
double secondsNow() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Without an underlying error this gives a default-constructed KTError, which is null. The loop in
// resolveActionKeyForError() ends on that.
KTError underlyingError(const KTError &error) {
    return error.userInfo().value(kKTUnderlyingErrorKey).value<KTError>();
}

// The buttons of each question, in order, with the action each gives and whether the check box
// decides apply-to-all (Stop and Try Again never apply to all).
struct Button {
    const char *title;
    KTResolveAction::Type action;
    bool fromCheckBox;
};

// The position in the list is the button index that the delegate answers with. ask() takes both
// the titles and the actions from the same list, so the two stay in step when an entry moves.
// Index 2, for example, is Replace for an existing file but Delete File Permanently for a missing
// Trash.
std::vector<Button> buttonsFor(KTFileOperationAlertKind kind) {
    switch (kind) {
        case KTFileOperationAlertKind::AlreadyExists:
            return {{"Skip", KTResolveAction::Skip, true},
                    {"Keep Both Files", KTResolveAction::KeepBoth, true},
                    {"Replace", KTResolveAction::Replace, true},
                    {"Stop", KTResolveAction::Stop, false}};
        case KTFileOperationAlertKind::NoTrash:
            return {{"Skip", KTResolveAction::Skip, true},
                    {"Stop", KTResolveAction::Stop, false},
                    {"Delete File Permanently", KTResolveAction::DeletePermanently, true}};
        case KTFileOperationAlertKind::Unhandled:
            break;
    }
    return {{"Skip", KTResolveAction::Skip, true},
            {"Stop", KTResolveAction::Stop, false},
            {"Try Again", KTResolveAction::TryAgain, false}};
}

}  // namespace

KTFileOperation::KTFileOperation(CompletionHandler completion)
    : m_completionHandler(std::move(completion)) {}

KTFileOperation::~KTFileOperation() = default;

// The handler is read on the GUI thread at the end of the run without a lock, so it has to be set
// before the operation is queued. It replaces the one given to the constructor.
void KTFileOperation::setCompletionHandler(CompletionHandler handler) {
    m_completionHandler = std::move(handler);
}

// Returns a copy made under the lock, so the caller can walk it while the operation is still
// adding items.
KTOperationItemList KTFileOperation::deletedItems() const {
    std::scoped_lock lock(m_deletedMutex);
    return m_deletedItems;
}

void KTFileOperation::noteItemWasDeleted(const std::shared_ptr<KTOperationItem> &item) {
    std::scoped_lock lock(m_deletedMutex);
    m_deletedItems.push_back(item);
}

void KTFileOperation::setAllItems(const KTOperationItemList &items) {
    // The split comes before the sort, and the sort is stable: libraries of the same source keep
    // the order in which their first items were given. Sources are ordered by their enumerator
    // values, so renumbering KTMediaSource would change the order of work.
    m_contexts = splitIntoContexts(items, nullptr);
    // The file system first, then the libraries by kind.
    std::stable_sort(m_contexts.begin(), m_contexts.end(), [](const auto &a, const auto &b) {
        return qint32(a->source) < qint32(b->source);
    });
    m_maxProgress = items.size();
}

// Unlike the form without destinations, this one does not sort: contexts run in the order in which
// their first items appear.
void KTFileOperation::setAllItems(const KTOperationItemList &items,
                                  const QStringList &destinationPaths) {
    // The assertion speaks in debug builds only; the minimum below covers the rest. With 5 items
    // and 3 paths, the first 3 items are kept and the maximum progress is 3.
    Q_ASSERT(size_t(destinationPaths.size()) == items.size());
    // An item without a destination has nowhere to go: it is left out rather than read past
    // the end of the list.
    const size_t count = std::min(items.size(), size_t(destinationPaths.size()));
    const KTOperationItemList kept(items.begin(), items.begin() + qsizetype(count));
    m_contexts = splitIntoContexts(kept, &destinationPaths);
    m_maxProgress = count;
}

// Groups items by source and library id, keeping their order within each group. For a file, an
// item of library 4 and another file, the first pass takes items 0 and 2, the second takes item 1,
// and index 2 is then skipped as taken: two contexts. The item pointers must not be null.
std::vector<std::shared_ptr<KTFileOperationContext>> KTFileOperation::splitIntoContexts(
    const KTOperationItemList &items, const QStringList *destinationPaths) {
    std::vector<std::shared_ptr<KTFileOperationContext>> contexts;
    std::vector<bool> taken(items.size(), false);
    for (size_t first = 0; first < items.size(); ++first) {
        if (taken[first]) continue;
        auto context = std::make_shared<KTFileOperationContext>();
        const KTMediaSource source = items[first]->operationMediaSource();
        // Two missing library ids are equal: std::optional compares that way.
        const std::optional<qint64> libraryID = items[first]->operationParentLibraryID();
        context->source = source;
        // Starting at `first` is enough, since everything before it already belongs to a context.
        // The path is appended together with its item, which keeps both lists of the context
        // parallel.
        for (size_t index = first; index < items.size(); ++index) {
            if (taken[index] || items[index]->operationMediaSource() != source ||
                items[index]->operationParentLibraryID() != libraryID)
                continue;
            taken[index] = true;
            context->sourceItems.push_back(items[index]);
            if (destinationPaths)
                context->destinationPaths.append(destinationPaths->at(qsizetype(index)));
        }
        // The first item speaks for the whole group: items that share a source and a library id
        // are treated as being in one library with one version.
        if (libraryID) {
            context->libraryURL = items[first]->operationParentLibraryURL();
            context->libraryVersion = items[first]->operationParentLibraryVersion();
        }
        contexts.push_back(std::move(context));
    }
    return contexts;
}

// Picks the implementation by source and, for iPhoto, by the major version. An empty name means
// that the context cannot be handled, and runContexts() then reports noImplementationError()
// instead of starting it.
QString KTFileOperation::operationImplClassNameForContext(const KTFileOperationContext &context) {
    switch (context.source) {
        case KTMediaSource::FileSystem:
            return QStringLiteral("KTFileOperationImpl");
        case KTMediaSource::IPhoto: {
            // "9.4.3" gives "9" and so version 9, while "10.0" gives 10, which has no
            // implementation. An empty or non-numeric version fails the conversion and is refused
            // as well.
            const QString major = context.libraryVersion.section(QLatin1Char('.'), 0, 0);
            bool ok = false;
            const int version = major.toInt(&ok);
            if (!ok) return {};
            if (version == 7 || version == 8) return QStringLiteral("KTIPhotoOperationImpl");
            if (version != 9) return {};
            return KTUserDefaults::standardUserDefaults().boolForKey(
                       QStringLiteral("DHIPhotoMoveToTrashUsingAppleScript"))
                       ? QStringLiteral("KTIPhotoOperationImpl")
                       : QStringLiteral("KTILifeOperationImpl");
        }
        case KTMediaSource::Aperture:
            return QStringLiteral("KTILifeOperationImpl");
        case KTMediaSource::Lightroom:
            return QStringLiteral("KTLightroomOperationImpl");
        default:
            return {};
    }
}

// The plain file implementation is made directly; every other one comes from the registry, so its
// maker must be registered before the operation runs. The implementation receives a reference to
// this operation and must not outlive it.
std::unique_ptr<KTFileOperationImpl> KTFileOperation::operationImplForContext(
    const std::shared_ptr<KTFileOperationContext> &context) {
    const QString className = operationImplClassNameForContext(*context);
    if (className.isEmpty()) return nullptr;
    if (className == QLatin1String("KTFileOperationImpl"))
        return std::make_unique<KTFileOperationImpl>(context, *this);
    const KTFileOperationImplMaker maker = ktfileops::operationImplMaker(className);
    // A name without a registered maker ends like an unsupported version: null here, and the same
    // error for the user.
    return maker ? maker(context, *this) : nullptr;
}

KTError KTFileOperation::noImplementationError(const KTFileOperationContext &context) {
    const QString title =
        context.libraryURL.isEmpty() ? QString() : KTLibrary::libraryTitleAtURL(context.libraryURL);
    return KTLibrary::unsupportedVersionError(
        qint64(context.source), title, context.libraryURL.toLocalFile(), context.libraryVersion);
}

// Reads the stored description directly, so the result is empty when the error carries none.
// messageTextForNoTrashError() relies on that to choose its own text.
QString KTFileOperation::rawDescription(const KTError &error) {
    return error.userInfo().value(kKTLocalizedDescriptionKey).toString();
}

// "/a/Photos/x.jpg" gives "Photos", and "/x.jpg" gives an empty name. The clamp to 0 matters for a
// path without a slash: left(-1) would return the whole string, and the file name would pass for
// the folder.
QString KTFileOperation::destinationFolderName(const QString &destinationPath) {
    QString folder = destinationPath.left(qMax(0, destinationPath.lastIndexOf(QLatin1Char('/'))));
    return folder.mid(folder.lastIndexOf(QLatin1Char('/')) + 1);
}

QString KTFileOperation::messageTextForAlreadyExistsError(const KTError &error,
                                                          const KTOperationItem &,
                                                          const QString &) const {
    return error.localizedDescription();
}

QString KTFileOperation::informativeTextForAlreadyExistsError(const KTError &error,
                                                              const KTOperationItem &,
                                                              const QString &) const {
    return error.localizedRecoverySuggestion();
}

QString KTFileOperation::messageTextForNoTrashError(const KTError &error,
                                                    const KTOperationItem &item,
                                                    const QString &) const {
    const QString description = rawDescription(error);
    if (!description.isEmpty()) return description;
    return trFileOperation("“%1” could not be moved to the trash.").arg(item.operationItemTitle());
}

QString KTFileOperation::informativeTextForNoTrashError(const KTError &, const KTOperationItem &,
                                                        const QString &) const {
    return trFileOperation("You can try to delete it permanently. This action cannot be undone.");
}

QString KTFileOperation::messageTextForUnhandledError(const KTError &error, const KTOperationItem &,
                                                      const QString &) const {
    return error.localizedDescription();
}

QString KTFileOperation::informativeTextForUnhandledError(const KTError &error,
                                                          const KTOperationItem &,
                                                          const QString &) const {
    return error.localizedRecoverySuggestion();
}

// Joins domain and code of the whole chain, outermost first, such as 516 over 17. Because the
// cause is part of the key, an answer for code 512 over one POSIX error does not apply to 512 over
// another. The item and its path are not part of it, which lets one answer serve many files.
QString KTFileOperation::resolveActionKeyForError(const KTError &error) {
    QString key;
    for (KTError current = error; !current.isNull(); current = underlyingError(current)) {
        if (!key.isEmpty()) key += QLatin1Char('-');
        key += current.domain() + QLatin1Char(':') + QString::number(current.code());
    }
    return key;
}

// The same object comes back for the same key throughout the operation, so what ask() writes into
// it is what the next error of that kind finds.
std::shared_ptr<KTResolveAction> KTFileOperation::resolveActionForError(const KTError &error) {
    auto &action = m_resolveErrorActions[resolveActionKeyForError(error)];
    if (!action) action = std::make_shared<KTResolveAction>();
    return action;
}

void KTFileOperation::stopWithoutAsking() {
    // The flag goes up before anything is closed. An operation that wakes in ask() because its
    // question was closed must already see it, or it would take the closing for an ordinary
    // answer.
    m_stoppedWithoutAsking.store(true);
    cancel();
    if (KTFileOperationDelegate *delegate = this->delegate())
        delegate->fileOperationStopsAsking(*this);
    // The operation waits for its alert to close, and nobody may be there to close it.
    if (m_presentingError) ktplatform::alertPresenter()->closePresentedErrors();
}

void KTFileOperation::presentErrorUnlessStopped(const KTError &error) {
    // Decided on the GUI thread, where the stop comes: either the stop comes first and nothing
    // is shown, or it finds the alert up and closes it.
    ktplatform::dispatchMainSync([this, &error] {
        if (isStoppedWithoutAsking()) return;
        // Set and cleared around the alert on the GUI thread, the thread on which
        // stopWithoutAsking() reads it, so a stop that arrives while the alert is up knows that
        // there is one to close.
        m_presentingError = true;
        ktplatform::alertPresenter()->presentError(error);
        m_presentingError = false;
    });
}

KTResolveAction KTFileOperation::resolveError(const KTError &error,
                                              const std::shared_ptr<KTOperationItem> &item,
                                              const QString &destinationPath) {
    // An action marked as applying to all is returned without a question. Otherwise the same
    // object is filled in by the routing below. Stop also cancels the operation, which the
    // progress handler then passes on to the implementation and which keeps further contexts from
    // starting.
    const std::shared_ptr<KTResolveAction> action = resolveActionForError(error);
    if (!action->applyToAll) routeError(error, item, destinationPath, *action);
    if (action->actionType == KTResolveAction::Stop) cancel();
    return *action;
}

// Looks through the general codes 512 and 3328 to their cause. Code 512 over POSIX 17 recurses and
// asks as an existing file; 512 over POSIX 28 recurses and ends as Unhandled. After recursion the
// question shows the underlying error's text, but the answer is still stored under the key of the
// outer error.
void KTFileOperation::routeError(const KTError &error, const std::shared_ptr<KTOperationItem> &item,
                                 const QString &destinationPath, KTResolveAction &action) {
    using Kind = KTFileOperationAlertKind;
    if (error.domain() == kKTCocoaErrorDomain) {
        if (error.code() == 516)
            return ask(Kind::AlreadyExists, error, item, destinationPath, action);
        if (error.code() == 512 || error.code() == 3328) {
            const KTError underlying = underlyingError(error);
            if (underlying.isNull())
                return ask(Kind::Unhandled, error, item, destinationPath, action);
            // The outer error is passed on here, not the underlying one, so the question can use
            // the outer description. Only the code is compared, whatever the domain.
            if (underlying.code() == -120)
                return ask(Kind::NoTrash, error, item, destinationPath, action);
            return routeError(underlying, item, destinationPath, action);
        }
        return ask(Kind::Unhandled, error, item, destinationPath, action);
    }
    if (error.domain() == kKTPOSIXErrorDomain && error.code() == 17)
        return ask(Kind::AlreadyExists, error, item, destinationPath, action);
    if (error.domain() == kKTOSStatusErrorDomain && error.code() == -120)
        return ask(Kind::NoTrash, error, item, destinationPath, action);
    ask(Kind::Unhandled, error, item, destinationPath, action);
}

void KTFileOperation::reportProcessingItem(const std::shared_ptr<KTOperationItem> &item) {
    // Does not wait for the GUI thread, so the work is not held up. The captured pointer keeps the
    // operation alive until the call has run, and the delegate is looked up only then.
    ktplatform::dispatchMain([self = shared_from_this(), item] {
        if (KTFileOperationDelegate *delegate = self->delegate())
            delegate->fileOperationIsProcessingItem(*self, item);
    });
}

// Puts one question to the delegate and writes the outcome into `action`, the remembered object.
// It blocks the operation's thread until the GUI thread has answered. `item` must not be null, as
// the texts are made from it.
void KTFileOperation::ask(KTFileOperationAlertKind kind, const KTError &error,
                          const std::shared_ptr<KTOperationItem> &item,
                          const QString &destinationPath, KTResolveAction &action) {
    KTFileOperationAlert alert;
    alert.kind = kind;
    switch (kind) {
        case KTFileOperationAlertKind::AlreadyExists:
            alert.messageText = messageTextForAlreadyExistsError(error, *item, destinationPath);
            alert.informativeText =
                informativeTextForAlreadyExistsError(error, *item, destinationPath);
            break;
        case KTFileOperationAlertKind::NoTrash:
            alert.messageText = messageTextForNoTrashError(error, *item, destinationPath);
            alert.informativeText = informativeTextForNoTrashError(error, *item, destinationPath);
            break;
        case KTFileOperationAlertKind::Unhandled:
            alert.messageText = messageTextForUnhandledError(error, *item, destinationPath);
            alert.informativeText = informativeTextForUnhandledError(error, *item, destinationPath);
            break;
    }
    const std::vector<Button> buttons = buttonsFor(kind);
    for (const Button &button : buttons) alert.buttonTitles.append(trFileOperation(button.title));
    alert.suppressionButtonTitle = trFileOperation("Apply to All");
    // False when reached through resolveError(), which asks only while the action does not yet
    // apply to all, so the check box starts clear.
    alert.suppressionState = action.applyToAll;
    alert.error = error;
    alert.item = item;
    alert.destinationPath = destinationPath;

    // The program is ending: nobody may be there to answer, and the operation is to end.
    const auto stopUnasked = [&] {
        qCWarning(lcFileOps).noquote() << "Stopped at a file operation error:" << alert.messageText;
        action.actionType = KTResolveAction::Stop;
    };
    if (isStoppedWithoutAsking()) return stopUnasked();
    // Sent regardless of the progress interval, so that the delegate hears of the item the
    // question is about even if its last report was recent.
    reportProcessingItem(item);
    std::optional<KTFileOperationAlertAnswer> answer;
    ktplatform::dispatchMainSync([&] {
        KTFileOperationDelegate *delegate = this->delegate();
        // Checked again on the GUI thread, because the stop may have come after the check above
        // and before this block had its turn.
        if (delegate && !isStoppedWithoutAsking())
            answer = delegate->fileOperationAnswerAlert(*this, alert);
    });
    // The question was closed for the end of the program: whatever it answered, the answer is Stop.
    if (isStoppedWithoutAsking()) return stopUnasked();
    // Covers a missing delegate, a delegate that gave no answer and an index outside the list:
    // with three buttons, 0 to 2 are valid. Apply-to-all is left alone, so the next error of this
    // kind asks again.
    if (!answer || answer->buttonIndex < 0 || size_t(answer->buttonIndex) >= buttons.size()) {
        // No one to ask: the step is given up, which loses nothing.
        qCWarning(lcFileOps).noquote() << "Unanswered file operation error:" << alert.messageText;
        action.actionType = KTResolveAction::None;
        return;
    }
    const Button &pressed = buttons[size_t(answer->buttonIndex)];
    action.actionType = pressed.action;
    // For Stop and Try Again the check box is ignored. A remembered Try Again would be returned
    // for each new failure without a question, and a lasting error could then repeat without end.
    if (pressed.fromCheckBox) action.applyToAll = answer->suppressionChecked;
}

// Runs the contexts one after another on the operation's thread. For each, the start must succeed
// before the handlers are set and the items worked through, and the finish decides whether the
// context's items count. A failed context does not stop the ones after it; only a cancel does.
void KTFileOperation::runContexts(Kind kind) {
    const auto self = shared_from_this();
    KTOperationItemList processed;
    ktplatform::dispatchMain([self] {
        if (KTFileOperationDelegate *delegate = self->delegate())
            delegate->fileOperationDidStart(*self);
    });

    for (const auto &context : m_contexts) {
        KTError error;
        const std::unique_ptr<KTFileOperationImpl> impl = operationImplForContext(context);
        bool started = false;
        if (!impl) {
            error = noImplementationError(*context);
        } else {
            switch (kind) {
                case Kind::Copy:
                    started = impl->startCopyWithContext(*context, &error);
                    break;
                case Kind::Move:
                    started = impl->startMoveWithContext(*context, &error);
                    break;
                case Kind::Trash:
                    started = impl->startMoveToTrashWithContext(*context, &error);
                    break;
            }
        }

        if (started) {
            // Marks where this context's items begin. If 4 items were processed before and this
            // context adds 3 but cannot be finished, the list is cut back to 4.
            const size_t processedBefore = processed.size();
            // For a copy or a Trash move the last report is set one interval into the past, so the
            // first item is reported at once. With an interval of 0.5 s and a start at 10.0, it is
            // 9.5: an item at 10.1 is due (0.6), the next at 10.3 is not (0.2). A move has no
            // interval and reports whenever the clock has advanced.
            double lastReport = secondsNow() - (kind == Kind::Move ? 0.0 : m_progressTimeInterval);
            // Holds this pass's local variables by reference, so the implementation must not call
            // it once the context is done. The returned value tells the implementation whether the
            // operation is cancelled.
            impl->setProgressHandler(
                [&](const std::shared_ptr<KTOperationItem> &item, const QString &, bool success) {
                    const double now = secondsNow();
                    const bool due = kind == Kind::Move ? now > lastReport
                                                        : now - lastReport > m_progressTimeInterval;
                    if (due) {
                        reportProcessingItem(item);
                        lastReport = now;
                    }
                    // Failed items count too, so the progress can reach the maximum even when some
                    // items were not processed.
                    ++m_currentProgress;
                    if (success) processed.push_back(item);
                    return isCancelled();
                });
            // The implementation gets the action as a plain number, the value of
            // KTResolveAction::Type, after any question has been answered.
            impl->setErrorHandler([this](const std::shared_ptr<KTOperationItem> &item,
                                         const QString &destinationPath, const KTError &error) {
                return int(resolveError(error, item, destinationPath).actionType);
            });

            // The item calls return nothing here; their results arrive through the two handlers.
            // The finish is called even after a cancel, so what was done before it is still
            // brought to an end.
            bool finished = false;
            switch (kind) {
                case Kind::Copy:
                    impl->copyItems(context->sourceItems, context->destinationPaths);
                    finished = impl->finishCopyWithContext(*context, &error);
                    break;
                case Kind::Move:
                    impl->moveItems(context->sourceItems, context->destinationPaths);
                    finished = impl->finishMoveWithContext(*context, &error);
                    break;
                case Kind::Trash:
                    impl->moveToTrashItems(context->sourceItems);
                    finished = impl->finishMoveToTrashWithContext(*context, &error);
                    break;
            }
            if (finished) {
                // Indexed by the value of Kind, so the lines must stay in the order of its
                // enumerators.
                static const char *const lines[] = {"Finished copy operation.",
                                                    "Finished move operation.",
                                                    "Finished move to trash operation."};
                qCInfo(lcFileOps) << lines[int(kind)];
            } else {
                // A library that could not be written back holds none of the changes: its
                // items were not processed after all, and the user hears of it.
                qCWarning(lcFileOps) << error;
                processed.resize(processedBefore);
                // A cancel by the user is not shown as an error, and a failure without an error
                // object goes only to the log.
                if (!error.isNull() && error.code() != kKTUserCancelledError)
                    presentErrorUnlessStopped(error);
            }
        } else {
            if (error.code() != kKTUserCancelledError) {
                qCWarning(lcFileOps).nospace() << "Error: " << error;
                if (!error.isNull()) presentErrorUnlessStopped(error);
            }
            // None of this context's items will reach the progress handler, so all of them are
            // counted here at once.
            m_currentProgress += context->sourceItems.size();
        }
        // The contexts left are skipped, but the completion below still runs with the items
        // processed so far.
        if (isCancelled()) break;
    }

    // Set before the operation counts as finished, so that the end of the program, which saves
    // the list, knows to wait for the completion that takes the moved items out of it.
    m_completionPending.store(true);
    ktplatform::dispatchMain([self, processed = std::move(processed)] {
        if (self->m_completionHandler) self->m_completionHandler(processed);
        if (KTFileOperationDelegate *delegate = self->delegate())
            delegate->fileOperationDidFinish(*self);
        // Cleared last, after the handler and the delegate have run.
        // KTFileManager::stopAllOperations() counts a finished operation as outstanding while this
        // is set.
        self->m_completionPending.store(false);
    });
}

namespace ktfileops {

// A second registration under the same name replaces the first.
void registerOperationImplMaker(const QString &className, KTFileOperationImplMaker maker) {
    std::scoped_lock lock(makersMutex);
    makers()[className] = std::move(maker);
}

// Returns a copy of the maker, or an empty one for an unknown name. The lock is released on
// return, so the maker itself runs without it and may use the registry.
KTFileOperationImplMaker operationImplMaker(const QString &className) {
    std::scoped_lock lock(makersMutex);
    const auto found = makers().find(className);
    return found == makers().end() ? KTFileOperationImplMaker() : found->second;
}

}  // namespace ktfileops
