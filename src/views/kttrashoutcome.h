#pragma once

#include <QtGlobal>

// What a move to the Trash freed, as the summary after it reports: the whole, and the count of
// each place the items went to (the system trash for plain files, the trash of each photo
// application for their items); plain files deleted for good instead, on the user's answer, are
// counted apart from the trashed ones.
struct KTTrashOutcome {
    quint64 freedSize = 0;
    quint64 freedCount = 0;
    quint64 fileCount = 0;
    quint64 iPhotoCount = 0;
    quint64 apertureCount = 0;
    quint64 lightroomCount = 0;
    quint64 deletedFileCount = 0;
};
