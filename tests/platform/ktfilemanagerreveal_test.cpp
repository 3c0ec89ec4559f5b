/*
 * Checks how files are shown in the desktop's file manager over D-Bus, and what happens when no
 * file manager answers. revealItems then falls back to a function from the caller that opens
 * folders, and hands the folders it could not open to an optional callback; showItemProperties has
 * no such fallback. A fake bus records the calls, and its serviceMissing flag selects which way is
 * taken.
 */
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
        // An array of strings (as) for the URIs, then a single string (s).
        EXPECT_EQ(signatureOf(call), QStringLiteral("ass"));
        // Escaping works on UTF-8 bytes, so Ü becomes %C3%9C. An unescaped # would start a URI
        // fragment and cut the name short.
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
    const auto open = [&opened](const QString &folder) {
        opened.append(folder);
        return true;
    };
    const QStringList paths{QStringLiteral("/photos/a.jpg"), QStringLiteral("/photos/b.jpg"),
                            QStringLiteral("/other/c.jpg")};

    ktplatform::revealItems(paths, bus, open);
    EXPECT_EQ(bus.calls.size(), 1);
    EXPECT_TRUE(opened.isEmpty());

    bus.serviceMissing = true;
    ktplatform::revealItems(paths, bus, open);
    // a.jpg and b.jpg share a folder, so three paths open two folders, in order of first
    // appearance.
    EXPECT_EQ(opened, QStringList({QStringLiteral("/photos"), QStringLiteral("/other")}));

    opened.clear();
    ktplatform::showItemProperties(paths, bus);
    EXPECT_TRUE(opened.isEmpty());
    ktplatform::revealItems({}, bus, open);
    // One call from each revealItems with paths and one from showItemProperties; the empty list
    // sends none.
    EXPECT_EQ(bus.calls.size(), 3);
}

// With neither a file manager nor anything that opens folders, the caller hears which folders
// were not shown, once, so that it can tell the user; a folder that opened is not among them.
TEST(KTFileManagerReveal, FoldersNothingCouldOpenAreReported) {
    FakeSessionBus bus;
    bus.serviceMissing = true;
    const QStringList paths{QStringLiteral("/photos/a.jpg"), QStringLiteral("/photos/b.jpg"),
                            QStringLiteral("/other/c.jpg")};
    QList<QStringList> failures;
    // Appends one entry per invocation, so an expected outer list of one entry also shows that the
    // callback ran once for all failed folders together.
    const auto failed = [&failures](const QStringList &folders) { failures.append(folders); };

    ktplatform::revealItems(
        paths, bus, [](const QString &) { return false; }, failed);
    EXPECT_EQ(failures,
              QList<QStringList>({{QStringLiteral("/photos"), QStringLiteral("/other")}}));

    failures.clear();
    ktplatform::revealItems(
        paths, bus, [](const QString &folder) { return folder == QStringLiteral("/photos"); },
        failed);
    EXPECT_EQ(failures, QList<QStringList>({{QStringLiteral("/other")}}));

    failures.clear();
    bus.serviceMissing = false;
    ktplatform::revealItems(
        paths, bus, [](const QString &) { return false; }, failed);
    EXPECT_TRUE(failures.isEmpty()) << "the file manager showed them";
}
