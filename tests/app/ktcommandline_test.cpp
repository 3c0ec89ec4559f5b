#include "app/ktcommandline.h"

#include <QFile>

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
