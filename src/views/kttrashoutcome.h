#pragma once

#include <QtGlobal>

// What a move to the Trash freed, as the summary after it reports: the whole, and the count of
// each place the items went to (the system trash for plain files, the trash of each photo
// application for their items).
struct KTTrashOutcome {
    quint64 freedSize = 0;
    quint64 freedCount = 0;
    quint64 fileCount = 0;
    quint64 iPhotoCount = 0;
    quint64 apertureCount = 0;
    quint64 lightroomCount = 0;
};
