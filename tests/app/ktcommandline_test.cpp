#include "app/ktcommandline.h"

#include <optional>

#include <QFile>
#include <QTextStream>

#include <gtest/gtest.h>

#include "foundation/ktdirectorylisting.h"

TEST(KTCommandLine, PathsAreDecodedAndMadeAbsoluteAgainstTheLaunchFolder) {
    const QStringList paths = ktapp::commandLinePaths(
        {QByteArray("Holiday"), QByteArray(""), QByteArray("../other/./Pictures/"),
         QByteArray("/abs/olute"), QByteArray("."), QByteArray("Ürlaub 2024 \xF0\x9F\x93\xB7")},
        QStringLiteral("/home/user/work"));
    EXPECT_EQ(paths, QStringList({QStringLiteral("/home/user/work/Holiday"),
                                  QStringLiteral("/home/user/other/Pictures"),
                                  QStringLiteral("/abs/olute"), QStringLiteral("/home/user/work"),
                                  QStringLiteral("/home/user/work/Ürlaub 2024 \U0001F4F7")}));
    for (const QString &path : paths)
        EXPECT_EQ(ktapp::fileURLForCommandLinePath(path), QUrl::fromLocalFile(path));
}

// A name that is not UTF-8 keeps its bytes on the way to the Photo List, which names it by them
// as it names a pasted one; its URL's path shows U+FFFD for them, as a pasted one does.
TEST(KTCommandLine, BytesThatAreNotUTF8AreKeptInTheURL) {
    struct Case {
        QByteArray argument;
        QString named;
    };
    const Case cases[] = {
        {QByteArray("Vacances \xE9t\xE9"), QStringLiteral("/home/u/Vacances \\xE9t\\xE9")},
        {QByteArray("/p/caf\xC3\xA9-\xE9/50%"), QStringLiteral("/p/caf\u00E9-\\xE9/50%")},
        // A lead byte cut short, and bytes that could only be a surrogate or an overlong form.
        {QByteArray("/p/\xE2\x82-\xED\xA0\x80-\xC0\xAF"),
         QStringLiteral("/p/\\xE2\\x82-\\xED\\xA0\\x80-\\xC0\\xAF")},
    };
    for (const Case &c : cases) {
        const QStringList paths = ktapp::commandLinePaths({c.argument}, QStringLiteral("/home/u"));
        ASSERT_EQ(paths.size(), 1);
        const QUrl url = ktapp::fileURLForCommandLinePath(paths.first());
        EXPECT_EQ(ktfoundation::escapedLocalPath(url), c.named) << c.argument.toStdString();
        EXPECT_TRUE(url.toLocalFile().contains(QChar::ReplacementCharacter))
            << c.argument.toStdString();
        EXPECT_FALSE(paths.first().contains(QChar::ReplacementCharacter));
    }
}

// Options may come anywhere before "--"; help and version answer alone, Qt's options go to Qt
// with their values, and anything else that starts with '-' is refused.
TEST(KTCommandLine, OptionsAreToldFromPaths) {
    using Action = ktapp::KTCommandLine::Action;
    struct Case {
        QList<QByteArray> arguments;
        Action action;
        QList<QByteArray> paths = {};
        QList<QByteArray> toolkit = {};
        QString error = {};
    };
    const Case cases[] = {
        {{}, Action::Run},
        {{"/a", "b c", ""}, Action::Run, {"/a", "b c", ""}},
        {{"--help"}, Action::Help},
        {{"/a", "-h", "/b"}, Action::Help},
        {{"--version"}, Action::Version},
        {{"--version", "--help"}, Action::Version},
        // "--" ends the options; "-" alone is a name.
        {{"/a", "--", "-x", "--help", "--"}, Action::Run, {"/a", "-x", "--help", "--"}},
        {{"-"}, Action::Run, {"-"}},
        {{"-platform", "offscreen", "/a", "--style=fusion", "-reverse", "--session", "1-2"},
         Action::Run,
         {"/a"},
         {"-platform", "offscreen", "-style", "fusion", "-reverse", "--session", "1-2"}},
        // Qt reads a value after '=' for none of these: each goes to it as two arguments.
        {{"--platform=offscreen", "-platform=xcb:nograb", "--display=:1", "-qwindowtitle=a=b",
          "--visual", "33"},
         Action::Run,
         {},
         {"-platform", "offscreen", "-platform", "xcb:nograb", "-display", ":1", "-qwindowtitle",
          "a=b", "--visual", "33"}},
        {{"--platform="}, Action::Refuse, {}, {}, "option '--platform=' needs a value"},
        {{"/a", "--style"}, Action::Refuse, {}, {}, "option '--style' needs a value"},
        {{"--check-files"}, Action::Refuse, {}, {}, "option '--check-files' needs a file"},
        {{"--", "-platform", "x"}, Action::Run, {"-platform", "x"}},
        {{"--check-files", "-x", "--help", "--"}, Action::CheckFiles, {"-x", "--help", "--"}},
        {{"--bogus"}, Action::Refuse, {}, {}, "unknown option '--bogus'"},
        {{"--help", "-x"}, Action::Refuse, {}, {}, "unknown option '-x'"},
        {{"--help=all"}, Action::Refuse, {}, {}, "unknown option '--help=all'"},
        {{"/a", "-\xE9t\xE9"}, Action::Refuse, {}, {}, "unknown option '-\\xE9t\\xE9'"},
        {{"/a", "-platform"}, Action::Refuse, {}, {}, "option '-platform' needs a value"},
        {{"-reverse=yes"}, Action::Refuse, {}, {}, "option '-reverse=yes' takes no value"},
        {{"/a", "--check-files", "/b"},
         Action::Refuse,
         {},
         {},
         "option '--check-files' must be the first argument"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const ktapp::KTCommandLine line = ktapp::parseCommandLine(c.arguments);
        EXPECT_EQ(line.action, c.action);
        EXPECT_EQ(line.paths, c.paths);
        EXPECT_EQ(line.toolkitArguments, c.toolkit);
        EXPECT_EQ(line.error, c.error);
    }
}

// What needs no window is answered on the right stream with the status a terminal expects;
// a launch is left to the caller.
TEST(KTCommandLine, HelpVersionAndRefusalAreAnsweredWithTheirStatus) {
    struct Case {
        QList<QByteArray> arguments;
        std::optional<int> status;
        QString out;
        QString err;
    };
    const QString usage = ktapp::commandLineUsage();
    const Case cases[] = {
        {{"-h"}, 0, usage, {}},
        {{"--version"}, 0, "Dupehound 9.8.7\n", {}},
        {{"--bogus"}, 2, {}, "dupehound: unknown option '--bogus'\n" + usage},
        {{"/a"}, std::nullopt, {}, {}},
        {{"--check-files", "/a"}, std::nullopt, {}, {}},
        {{"--check-files"}, 2, {}, "dupehound: option '--check-files' needs a file\n" + usage},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        QString out, err;
        QTextStream outStream(&out), errStream(&err);
        EXPECT_EQ(ktapp::answerWithoutWindow(ktapp::parseCommandLine(c.arguments),
                                             QStringLiteral("9.8.7"), outStream, errStream),
                  c.status);
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(err, c.err);
    }
    EXPECT_TRUE(usage.startsWith("Usage: dupehound [OPTION]... [--] [FOLDER|LIBRARY]...\n"));
    EXPECT_TRUE(usage.endsWith('\n'));
}
