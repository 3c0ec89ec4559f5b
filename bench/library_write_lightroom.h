#pragma once

// Trashes 10,000 items of a synthetic Lightroom catalog of 100,000 images through the file
// manager, three times on fresh copies of the catalog, against a baseline of cp of the catalog
// plus the same statements issued directly on SQLite, and prints items per second of both
// (medians) and their ratio. Answers 0 when every run trashed every item, else 1.
// REQUIRES: a QCoreApplication, on the GUI thread.
int lightroomTrashCase();
