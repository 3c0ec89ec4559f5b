/*
 * Builds application menus for sets of files and compares them, flattened to text by describe(),
 * with what a set of made-up desktop applications should give. The fixture installs those
 * applications once for the suite and writes small files of several types before each test. One
 * test puts a CountingDirectory in front of the current application directory through
 * ktplatform::setApplicationDirectory(). That setting is shared between tests, so TearDown() has
 * to reset it.
 */
#include "controls/ktopenwithmenu.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/ktapplicationdirectory.h"
#include "support/desktopapplications.h"
#include "support/testutils.h"

namespace {

// Passes every question on to the GIO directory and counts the ones per MIME type.
class CountingDirectory final : public KTApplicationDirectory {
public:
    // Takes shared ownership of the directory it forwards to, so that one stays alive as long as
    // the wrapper does.
    explicit CountingDirectory(std::shared_ptr<KTApplicationDirectory> inner)
        : m_inner(std::move(inner)) {}
    // Mutable because the interface's query methods are const. Entries stay in call order, so both
    // repeats and order show.
    mutable QStringList defaultQueries;
    mutable QStringList recommendedQueries;

    std::optional<KTApplicationInfo> defaultApplicationForMIMEType(
        const QString &mimeType) const override {
        defaultQueries.append(mimeType);
        return m_inner->defaultApplicationForMIMEType(mimeType);
    }
    QList<KTApplicationInfo> recommendedApplicationsForMIMEType(
        const QString &mimeType) const override {
        recommendedQueries.append(mimeType);
        return m_inner->recommendedApplicationsForMIMEType(mimeType);
    }
    std::optional<KTApplicationInfo> applicationWithIdentifier(const QString &id) const override {
        return m_inner->applicationWithIdentifier(id);
    }

private:
    std::shared_ptr<KTApplicationDirectory> m_inner;
};

// The menu as text: titles, "---" for separators, "(off)" after a disabled entry.
QStringList describe(const QMenu &menu) {
    QStringList lines;
    for (const QAction *action : menu.actions()) {
        if (action->isSeparator()) {
            lines.append(QStringLiteral("---"));
            continue;
        }
        lines.append(action->text() + (action->isEnabled() ? QString() : QStringLiteral(" (off)")));
    }
    return lines;
}

class KTOpenWithMenuTest : public ::testing::Test {
protected:
    // Runs once before the first test, because the installed applications and the icon theme serve
    // the whole suite.
    static void SetUpTestSuite() {
        const QString root = testutils::installDesktopApplications();
        // The offscreen platform names no icon theme; the made-up one stands in.
        QIcon::setThemeSearchPaths({root + QStringLiteral("/data/icons")});
        QIcon::setThemeName(QStringLiteral("hicolor"));
    }
    void SetUp() override {
        for (const char *name : {"a.jpg", "b.jpg", "c.png", "d.png", "e.jpeg", "f.gif"})
            ASSERT_TRUE(testutils::writeFile(m_files.filePath(name), "x"));
        // Holds real words, unlike the image files: those hold a lone "x", so their type can come
        // from the extension alone.
        ASSERT_TRUE(testutils::writeFile(m_files.filePath("notes.txt"), "plain words\n"));
    }
    void TearDown() override { ktplatform::setApplicationDirectory(nullptr); }

    QString file(const char *name) const { return m_files.filePath(name); }

    QTemporaryDir m_files;
};

TEST_F(KTOpenWithMenuTest, BuildsTheMenusOfTheInstalledApplications) {
    // An entry has to open the whole selection. A default shared by the files comes first, with a
    // separator after it if others follow; when the defaults differ, Viewer joins the plain list.
    // Sorting by character code puts "Zeta Paint" before "editor".
    const struct {
        const char *name;
        QStringList files;
        QStringList expected;
    } cases[] = {
        {"two JPEGs: their default, a separator, the others by name (case-sensitive)",
         {"a.jpg", "b.jpg"},
         {"Viewer", "---", "Alpha JPEG", "Zeta Paint", "editor"}},
        {"a JPEG and a PNG with different defaults: only what opens both",
         {"a.jpg", "c.png"},
         {"Viewer", "Zeta Paint", "editor"}},
        {"a file that nothing opens", {"a.jpg", "notes.txt"}, {"<NONE> (off)"}},
        {"a default without others", {"f.gif"}, {"GIF View"}},
        {"nothing selected", {}, {"<NONE> (off)"}},
    };
    QMenu menu;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList paths;
        for (const QString &name : c.files) paths.append(m_files.filePath(name));
        // The same menu each time: a rebuild starts from nothing.
        ktcontrols::buildOpenWithMenuForPaths(menu, paths, nullptr, {});
        EXPECT_EQ(describe(menu), c.expected);
    }
    ktcontrols::buildOpenWithMenuForURLs(
        menu, {QUrl::fromLocalFile(file("a.jpg")), QUrl::fromLocalFile(file("c.png"))}, nullptr,
        {});
    EXPECT_EQ(describe(menu), QStringList({"Viewer", "Zeta Paint", "editor"}));
}

TEST_F(KTOpenWithMenuTest, EntriesCarryTheIdentifierAndIconAndCallTheAction) {
    QMenu menu;
    QObject target;
    QStringList chosen;
    ktcontrols::buildOpenWithMenuForPaths(menu, {file("a.jpg")}, &target, [&](QAction *sender) {
        chosen.append(sender->data().toString());
    });
    const QList<QAction *> actions = menu.actions();
    // The entries are reached by index below, so a wrong count has to stop the test. They are
    // Viewer, the separator, Alpha JPEG, Zeta Paint and editor.
    ASSERT_EQ(actions.size(), 5);
    EXPECT_EQ(actions[0]->data().toString(), "dh-viewer.desktop");
    EXPECT_EQ(actions[4]->data().toString(), "dh-editor.desktop");
    // A themed icon and a file icon, both at menu size; no icon for an application without.
    for (const QAction *action : {actions[0], actions[4]}) {
        SCOPED_TRACE(qPrintable(action->text()));
        ASSERT_FALSE(action->icon().isNull());
        EXPECT_EQ(action->icon().availableSizes().value(0), QSize(16, 16));
    }
    EXPECT_TRUE(actions[2]->icon().isNull());
    EXPECT_TRUE(actions[0]->shortcut().isEmpty());

    // Triggered in reverse order, so that chosen shows each entry handing over its own action.
    actions[4]->trigger();
    actions[0]->trigger();
    EXPECT_EQ(chosen, QStringList({"dh-editor.desktop", "dh-viewer.desktop"}));
}

TEST_F(KTOpenWithMenuTest, AsksAboutEachTypeOnce) {
    // Wraps the directory in use at this moment, so this has to come before the line that installs
    // the wrapper.
    auto counting = std::make_shared<CountingDirectory>(ktplatform::applicationDirectory());
    ktplatform::setApplicationDirectory(counting);
    QMenu menu;
    ktcontrols::buildOpenWithMenuForPaths(
        menu, {file("a.jpg"), file("c.png"), file("b.jpg"), file("d.png"), file("e.jpeg")}, nullptr,
        {});
    // Five files make two queries of each kind: a.jpg, b.jpg and e.jpeg share image/jpeg, c.png
    // and d.png share image/png. The order is that of first appearance.
    EXPECT_EQ(counting->defaultQueries, QStringList({"image/jpeg", "image/png"}));
    EXPECT_EQ(counting->recommendedQueries, QStringList({"image/jpeg", "image/png"}));
    EXPECT_EQ(describe(menu), QStringList({"Viewer", "Zeta Paint", "editor"}));
}

}  // namespace
