#pragma once

#include <functional>
#include <memory>

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "engine/ktmarkedgroups.h"
#include "items/ktitemcontainer.h"
#include "views/kttrashoutcome.h"

class KTAutoLockManager;
class KTCompareResults;
class QByteArray;
class QObject;
class KTFileManager;
class KTItemContainer;
class KTLibraryManager;
class KTUserDefaults;
class QWidget;

// What every stage reaches through its link to the main window's controller: the window, the
// Photo List (one item container), the results of the last comparison, the services the item
// commands act through, and the desktop's file manager and applications. The main window's
// controller adopts it; stages hold it without owning it.
//
// The services have defaults (the process's managers, the desktop itself) so that an adopter
// overrides only what it keeps apart; tests override the desktop entries to watch them.
//
// Threads: GUI thread only.
class KTMainController {
public:
    virtual ~KTMainController() = default;

    virtual QWidget *window() const = 0;
    virtual KTItemContainer *itemsContainer() const = 0;
    // Null before the first successful comparison.
    virtual std::shared_ptr<KTCompareResults> compareResults() const = 0;
    // The settings the stages read and write.
    virtual KTUserDefaults &userDefaults() const = 0;
    // Sends a command along the application's responder chain (a stage asking for the
    // preferences, say); false when nobody performs it.
    virtual bool sendCommand(const QByteArray &command, QObject *sender) {
        (void)command;
        (void)sender;
        return false;
    }

    // The catalog (removing from the Photo List, revealing in a photo application), the file
    // operations and the locking rules. By default the process's managers.
    virtual KTLibraryManager &libraryManager() const;
    virtual KTFileManager &fileManager() const;
    virtual KTAutoLockManager &autoLockManager() const;

    // Records a move to the Trash of `items` (the ones that went; of them, `deleted` were
    // deleted for good instead) in the usage statistics and answers what it freed. The default
    // records nothing and counts the items by where they went, with their file sizes.
    virtual KTTrashOutcome noteItemsWereTrashed(const KTImageList &items,
                                                const KTImageList &deleted);

    // The groups each marked photo stood in when it was marked, for the check of its kept
    // copies; kept up to date with the marks of the container followMarksOf() was given.
    const KTMarkedGroups &markedGroups() const { return m_markedGroups; }
    // Notes from now on, for each photo `container` marks, its groups in compareResults(), and
    // forgets them when it is unmarked. `container` outlives this controller or is given up
    // before it goes (setMarkObserver({})).
    void followMarksOf(KTItemContainer &container);

    // Selects the files or folders at `paths` in the desktop's file manager; when nothing on the
    // desktop can show them, an alert says so and names their folders.
    virtual void revealPaths(const QStringList &paths);
    // Shows the file an export wrote, as revealPaths() does, but the reveal follows the export
    // rather than a command of the user's: when nothing can show it, only the log says so.
    virtual void revealExportedFile(const QString &path);
    // That alert, for the folders that could not be shown.
    static void presentRevealFailure(const QStringList &folderPaths);
    // Opens `urls` with the application of that desktop-file id, or each in its default
    // application when the id is empty.
    virtual void openURLs(const QList<QUrl> &urls, const QString &bundleIdentifier);
    // Shows the preview panel when it is hidden and hides it when it shows; `fullScreen` shows
    // it over the whole main screen. Nothing until a preview panel is plugged in here.
    virtual void togglePreviewPanel(bool fullScreen) { (void)fullScreen; }

    // The end of a successful comparison: its results replace the last ones, the user hears of
    // it outside the window (the window may be in the background by then), and the Results
    // stage comes forward. Nothing by default.
    virtual void setCompareResults(const std::shared_ptr<KTCompareResults> &results) {
        (void)results;
    }
    virtual void deliverUserNotification(const QString &title, const QString &informativeText) {
        (void)title;
        (void)informativeText;
    }
    virtual void showResultsModeAfterComparison() {}

protected:
    // Asks the desktop's file manager to show `paths` (ktplatform::revealItems over the session
    // bus); `failed` hears of the folders nothing could show.
    virtual void revealOnDesktop(const QStringList &paths,
                                 std::function<void(const QStringList &folderPaths)> failed);

private:
    KTMarkedGroups m_markedGroups;
};
