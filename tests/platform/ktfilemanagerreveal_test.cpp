#include "platform/ktfilemanagerreveal.h"

#include <gtest/gtest.h>

#include "fakesessionbus.h"

TEST(KTFileManagerReveal, CallsCarryTheItemsAsFileURIs) {
    const QStringList paths{QStringLiteral("/photos/Ürlaub #1/a b.jpg"),
                            QStringLiteral("/photos/c.jpg")};
    for (const QDBusMessage &call :
         {ktplatform::showItemsMessage(paths), ktplatform::showItemPropertiesMessage(paths)}) {
        SCOPED_TRACE(call.member().toStdString());
        EXPECT_EQ(call.service(), QStringLiteral("org.freedesktop.FileManager1"));
        EXPECT_EQ(call.path(), QStringLiteral("/org/freedesktop/FileManager1"));
        EXPECT_EQ(call.interface(), QStringLiteral("org.freedesktop.FileManager1"));
        EXPECT_EQ(signatureOf(call), QStringLiteral("ass"));
        EXPECT_EQ(call.arguments().value(0).toStringList(),
                  QStringList({QStringLiteral("file:///photos/%C3%9Crlaub%20%231/a%20b.jpg"),
                               QStringLiteral("file:///photos/c.jpg")}));
    }
    EXPECT_EQ(ktplatform::showItemsMessage(paths).member(), QStringLiteral("ShowItems"));
    EXPECT_EQ(ktplatform::showItemPropertiesMessage(paths).member(),
              QStringLiteral("ShowItemProperties"));
}

TEST(KTFileManagerReveal, WithoutAFileManagerTheFoldersOpenOnce) {
    FakeSessionBus bus;
    QStringList opened;
    const auto open = [&opened](const QString &folder) { opened.append(folder); };
    const QStringList paths{QStringLiteral("/photos/a.jpg"), QStringLiteral("/photos/b.jpg"),
                            QStringLiteral("/other/c.jpg")};

    ktplatform::revealItems(paths, bus, open);
    EXPECT_EQ(bus.calls.size(), 1);
    EXPECT_TRUE(opened.isEmpty());

    bus.serviceMissing = true;
    ktplatform::revealItems(paths, bus, open);
    EXPECT_EQ(opened, QStringList({QStringLiteral("/photos"), QStringLiteral("/other")}));

    opened.clear();
    ktplatform::showItemProperties(paths, bus);
    EXPECT_TRUE(opened.isEmpty());
    ktplatform::revealItems({}, bus, open);
    EXPECT_EQ(bus.calls.size(), 3);
}
