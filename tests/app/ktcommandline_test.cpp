#include "app/ktcommandline.h"

#include <QFile>

#include <gtest/gtest.h>

TEST(KTCommandLine, PathsAreDecodedAndMadeAbsoluteAgainstTheLaunchFolder) {
    const QByteArray latin1Name("/photos/Ferien-\xe4", 15);  // not UTF-8
    const QStringList paths = ktapp::commandLinePaths(
        {QByteArray("Holiday"), QByteArray(""), QByteArray("../other/./Pictures/"),
         QByteArray("/abs/olute"), QByteArray("."), latin1Name, QByteArray("Ürlaub 2024")},
        QStringLiteral("/home/user/work"));
    EXPECT_EQ(paths, QStringList({QStringLiteral("/home/user/work/Holiday"),
                                  QStringLiteral("/home/user/other/Pictures"),
                                  QStringLiteral("/abs/olute"), QStringLiteral("/home/user/work"),
                                  QFile::decodeName(latin1Name),
                                  QStringLiteral("/home/user/work/Ürlaub 2024")}));
}
