#pragma once

#include <optional>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <QUrl>

// The command line is `dupehound [OPTION…] [--] [PATH…]`: folders and photo libraries to add to
// the Photo List, as a file manager hands them over through the desktop file's %F, and the
// options a Linux program is expected to take (-h/--help, --version), told apart before any
// window or display is needed. Options may stand anywhere before "--", which ends them, so that a
// file named "-x" can still be given; Qt's own options (-platform, -display, -style, -session
// and the others of qt6options(7)), with their values, are passed on to Qt, with one dash or two
// and with the value after '=' or as the next argument (Qt itself reads most of them only in the
// second form, which they are given in); any other argument starting with '-' is refused with
// the usage, as is an option without its value. "--check-files FILE…" as the first argument
// takes all the others as files (see ktfilecheck.h), and at least one.
//
// Paths are made absolute here,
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

// What a command line asks for.
struct KTCommandLine {
    enum class Action { Run, Help, Version, CheckFiles, Refuse };
    Action action = Action::Run;
    // Run: the paths, as given; CheckFiles: the files to check.
    QList<QByteArray> paths;
    // Run: Qt's options, each followed by its value when it takes one, in their order; an
    // option given as "--name=value" is here as "-name" and "value".
    QList<QByteArray> toolkitArguments;
    // Refuse: what is wrong, one line.
    QString error;
};

// `arguments` are the program's arguments without the program name, as bytes.
KTCommandLine parseCommandLine(const QList<QByteArray> &arguments);

// The usage that --help prints and a refusal follows with; it ends with a newline.
QString commandLineUsage();

// Answers what needs no window: the usage on `out` for Help, "Dupehound <version>" on `out` for
// Version, and the error and the usage on `err` for Refuse. Returns the exit status (0, and 2 for
// a refusal); std::nullopt for Run and CheckFiles, which it leaves to the caller. Any thread.
std::optional<int> answerWithoutWindow(const KTCommandLine &commandLine, const QString &version,
                                       QTextStream &out, QTextStream &err);

// The paths among `arguments` (the program's arguments after Qt took its own, without the
// program name): each decoded as UTF-8 with its other bytes kept as above, made absolute against
// `workingDirectory` and cleaned; empty arguments name nothing and are left out.
QStringList commandLinePaths(const QList<QByteArray> &arguments, const QString &workingDirectory);

// The file URL of a path that commandLinePaths() made (or of any local path): bytes kept as lone
// surrogates are percent-encoded as they were.
QUrl fileURLForCommandLinePath(const QString &path);

}  // namespace ktapp
