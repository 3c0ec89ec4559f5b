#pragma once

#include <QString>
#include <QUrl>

#include "views/photolist/ktstagesetupcontroller.h"

// How the Photo List's alerts name paths it did not take, and the text of the alert that names
// several at once (the paths of a launch, or those handed to a running instance).
//
// Threads: any; the texts are looked up in the translations of the Photo List stage.
namespace ktviews {

// A path as the alerts name it: by the bytes the URL kept where a name is not UTF-8.
QString shownPath(const QUrl &url);

// The informative text of the alert for several refused paths: the first `namedCount` each
// with its reason, a count of the rest, then the advice, which speaks of names that are not
// UTF-8 and of library packages only when some refused path (named or counted) was refused
// for that.
QString refusedURLsInformativeText(const KTStageSetupController::OpenedURLs &refused,
                                   qsizetype namedCount);

}  // namespace ktviews
