#pragma once

#include <QString>
#include <QStringList>

// The command line is `dupehound [PATH…]`: folders and photo libraries to add to the Photo List,
// as a file manager hands them over through the desktop file's %F. Paths are made absolute here,
// in the process that was given them, because a running instance that receives them has a
// working folder of its own. Nothing else is checked: a missing path or a plain file goes on to
// the Photo List's import, which says why it refuses it. GUI thread.

namespace ktapp {

// The paths among `arguments` (the program's arguments after Qt took its own, without the
// program name): each decoded as a file name (bytes that are not UTF-8 too), made absolute
// against `workingDirectory` and cleaned; empty arguments name nothing and are left out.
QStringList commandLinePaths(const QList<QByteArray> &arguments, const QString &workingDirectory);

}  // namespace ktapp
