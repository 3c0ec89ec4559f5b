/*
 * Checks the text that explains to the user why dropped or opened paths were not added. Each test
 * builds its refused entries by hand, passes them to ktviews::refusedURLsInformativeText with a
 * limit on how many paths to name, and compares the result with literal wording. One test looks
 * only at the closing advice, the other at the whole text line by line.
 */
#include "views/photolist/ktrefusedpaths.h"

#include <gtest/gtest.h>

namespace {

using OpenedURL = KTStageSetupController::OpenedURL;
using Verdict = OpenedURL::Verdict;

// The count matters beside HoldsNothing: with 0 the folder is plainly empty, with 1 or more the
// rename advice is expected too.
OpenedURL refused(const QString &path, Verdict verdict, quint64 nonUTF8NameCount = 0) {
    OpenedURL opened;
    opened.url = QUrl::fromLocalFile(path);
    opened.verdict = verdict;
    opened.nonUTF8NameCount = nonUTF8NameCount;
    return opened;
}

// Expected advice starts with this sentence; the rename and package sentences follow in that
// order, each after one space.
const QString kAddFolders = QStringLiteral("Please add folders with your photos.");
const QString kRename =
    QStringLiteral("Dupehound reads only names in UTF-8: rename others, for example with convmv.");
const QString kPackages = QStringLiteral(
    "Photos in a library package are added from the \u201CMedia Browser\u201D window.");

// The advice at the end of the alert speaks only of what kept some of the paths out, whether
// the path is named or only counted.
TEST(KTRefusedPathsTest, TheAdviceFitsTheReasonsOfTheRefusedPaths) {
    // A limit of 10 exceeds each two-path list, so both paths are named. The last case has limit
    // 1, which leaves the package path merely counted, yet its advice must still appear.
    const struct {
        const char *name;
        KTStageSetupController::OpenedURLs refused;
        qsizetype named;
        QString advice;
    } cases[] = {
        {"missing and a file",
         {refused("/a/Gone", Verdict::Missing), refused("/a/b.txt", Verdict::File)},
         10,
         kAddFolders},
        {"an empty folder",
         {refused("/a/Gone", Verdict::Missing), refused("/a/Empty", Verdict::HoldsNothing)},
         10,
         kAddFolders},
        {"a name that is not UTF-8",
         {refused("/a/Gone", Verdict::Missing), refused("/a/x", Verdict::NonUTF8Name)},
         10,
         kAddFolders + ' ' + kRename},
        {"a folder whose only entries have such names",
         {refused("/a/Gone", Verdict::Missing), refused("/a/Latin", Verdict::HoldsNothing, 2)},
         10,
         kAddFolders + ' ' + kRename},
        {"inside a package",
         {refused("/a/Gone", Verdict::Missing), refused("/a/L.photoslibrary/x", Verdict::Package)},
         10,
         kAddFolders + ' ' + kPackages},
        {"both, the package only counted",
         {refused("/a/x", Verdict::NonUTF8Name), refused("/a/L.photoslibrary/x", Verdict::Package)},
         1,
         kAddFolders + ' ' + kRename + ' ' + kPackages},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        const QStringList lines =
            ktviews::refusedURLsInformativeText(test.refused, test.named).split('\n');
        // Guards the index size() - 2 below; a failure here ends the test, so later cases don't
        // run.
        ASSERT_GE(lines.size(), 2);
        EXPECT_EQ(lines.last(), test.advice);
        // A blank line sets the advice apart from the reasons.
        EXPECT_EQ(lines[lines.size() - 2], QString());
    }
}

// Each named path has its reason on a line of its own; the rest are counted.
TEST(KTRefusedPathsTest, NamesTheFirstPathsWithTheirReasonsAndCountsTheRest) {
    // Five paths against a limit of 4 leave one for "and 1 more."
    const KTStageSetupController::OpenedURLs refusedPaths{
        refused("/a/Gone", Verdict::Missing), refused("/a/b.txt", Verdict::File),
        refused("/a/Latin", Verdict::HoldsNothing, 1), refused("/a/Empty", Verdict::HoldsNothing),
        refused("/a/More", Verdict::Missing)};
    EXPECT_EQ(ktviews::refusedURLsInformativeText(refusedPaths, 4),
              QStringList({"\u201c/a/Gone\u201d can't be found.",
                           "\u201c/a/b.txt\u201d is a file, not a folder.",
                           "\u201c/a/Latin\u201d holds no photos or videos to add; 1 item in it "
                           "has a name that is not valid UTF-8.",
                           "\u201c/a/Empty\u201d holds no photos or videos to add.", "and 1 more.",
                           QString(), kAddFolders + ' ' + kRename})
                  .join('\n'));
}

}  // namespace
