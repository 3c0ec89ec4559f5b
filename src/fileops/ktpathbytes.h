#pragma once

#include <QByteArray>
#include <QString>

// The bytes that name a file for the system calls. A path is held as text, and a name whose
// bytes are not UTF-8 has no text of its own: decoding it put U+FFFD in place of each stray
// byte, and encoding that text again names another file (one that holds U+FFFD itself, or none).
// So a component that holds U+FFFD is always looked up in its folder, and the one entry whose
// name decodes to it gives its bytes back.
//
// Threads: any thread; no state.
namespace ktfileops {

// The bytes of `path`: its UTF-8, with each component that holds U+FFFD replaced by the bytes of
// the one entry of its folder whose name decodes to the same text. A component that matches no
// entry (or whose folder cannot be read) stays as it is. When a component matches several
// entries none is taken: the answer is empty, which names no file, so every system call on it
// fails with ENOENT.
QByteArray pathBytes(const QString &path);

// True when a component of `path` reads as several entries of its folder, so that pathBytes
// takes none of them. Reads the disk.
bool namesSeveralEntries(const QString &path);

}  // namespace ktfileops
