/*
 * Feeds three results of emptying the cache to the function that builds the alert, and compares
 * what the user would be told without any folder being touched.
 */
#include "preferences/ktcacheemptyingalert.h"

#include <cerrno>

#include <gtest/gtest.h>

#include "platform/kterror.h"

// What the user is told after asking to empty the cache: nothing when it was emptied; which
// file stayed and why; that there was nothing to empty.
TEST(KTCacheEmptyingAlert, TellsWhatStayedOrThatNothingWasThere) {
    const QString cache = QStringLiteral("/home/me/Chosen/Thumbnails");
    struct Case {
        const char *name;
        ktimaging::KTCacheEmptying emptying;
        const char *message;  // null: no alert
        QString informative;
    };
    ktimaging::KTCacheEmptying emptied;
    emptied.removedAny = true;
    ktimaging::KTCacheEmptying failed;
    failed.removedAll = false;
    failed.removedAny = true;
    // The error carries the full path of the file that stayed, and the alert must quote that path
    // with the system's text for EACCES. Some files were removed here, which must not hide the
    // failure.
    failed.error = KTError::fromErrno(EACCES, cache + "/locked/b.jpg.JPG");
    const Case cases[] = {
        {"emptied", emptied, nullptr, {}},
        {"failed", failed, "The cache couldn’t be emptied completely.",
         "Dupehound couldn’t remove “/home/me/Chosen/Thumbnails/locked/b.jpg.JPG”: Permission "
         "denied."},
        {"nothing there",
         {},
         "There was nothing to empty.",
         "The cache folder “/home/me/Chosen/Thumbnails” holds no thumbnails made by Dupehound. "
         "Anything else in it is yours, and stays."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<KTAlert> alert = ktpreferences::cacheEmptyingAlert(c.emptying, cache);
        // This is fatal on a mismatch, so a missing alert never reaches the dereferences below. In
        // the "emptied" case both sides are false and the next line ends the round.
        ASSERT_EQ(alert != nullptr, c.message != nullptr);
        if (!alert) continue;
        EXPECT_EQ(alert->messageText(), QString::fromUtf8(c.message));
        EXPECT_EQ(alert->informativeText(), c.informative);
    }
}
