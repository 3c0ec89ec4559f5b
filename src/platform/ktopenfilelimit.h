#pragma once

#include <QtGlobal>

// How many files the process may hold open at once.
namespace ktplatform {

// Raises the process's own limit on open files towards what it is allowed (the hard limit, here
// at most 16,384). Desktop sessions start programs with a limit of 1,024, which the digest workers
// reading from the disk would take much of. Nothing in the process waits on descriptors with
// select(), which could not handle one above 1,023. Call once, early in main.
void raiseOpenFileLimit();

// The files the process may hold open at once (its soft limit); 1,024 when it cannot be read.
qint64 openFileLimit();

}  // namespace ktplatform
