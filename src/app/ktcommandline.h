#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

// The command line is `dupehound [PATH…]`: folders and photo libraries to add to the Photo List,
// as a file manager hands them over through the desktop file's %F. Paths are made absolute here,
// in the process that was given them, because a running instance that receives them has a
// working folder of its own. Nothing else is checked: a missing path or a plain file goes on to
// the Photo List's import, which says why it refuses it. GUI thread.
//
// A name need not be UTF-8, and a QString decoded the usual way puts U+FFFD in place of the
// bytes it can't read, which then can't be told. The paths keep such a byte as the lone
// surrogate U+DC00 + byte (a decoded name never holds one), so that the path passes as text to
// a running instance and still turns back into a file URL with the very bytes, which the Photo
// List names as it names a pasted one.

namespace ktapp {

// The paths among `arguments` (the program's arguments after Qt took its own, without the
// program name): each decoded as UTF-8 with its other bytes kept as above, made absolute against
// `workingDirectory` and cleaned; empty arguments name nothing and are left out.
QStringList commandLinePaths(const QList<QByteArray> &arguments, const QString &workingDirectory);

// The file URL of a path that commandLinePaths() made (or of any local path): bytes kept as lone
// surrogates are percent-encoded as they were.
QUrl fileURLForCommandLinePath(const QString &path);

}  // namespace ktapp
