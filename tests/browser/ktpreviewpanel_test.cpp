#include "browser/ktpreviewpanel.h"

#include <memory>
#include <vector>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "browser/ktpreviewpanelcontroller.h"
#include "support/fixtureimages.h"
#include "support/ktfakebrowseritem.h"
#include "support/testutils.h"

namespace {

// A widget that hands the panel its items, and counts what the panel tells it.
class Controller : public QWidget, public KTPreviewPanelController {
public:
    explicit Controller(QWidget *parent = nullptr) : QWidget(parent) {}

    bool accepts = true;
    bool handlesKeys = false;
    qsizetype current = 0;
    std::vector<std::shared_ptr<KTFakeBrowserItem>> items;
    int begun = 0;
    int ended = 0;
    int keys = 0;

    bool acceptsPreviewPanelControl(const KTPreviewPanel &) const override { return accepts; }
    void beginPreviewPanelControl(KTPreviewPanel &) override { ++begun; }
    void endPreviewPanelControl(KTPreviewPanel &) override { ++ended; }
    qsizetype numberOfPreviewItems() const override { return qsizetype(items.size()); }
    std::shared_ptr<const KTBrowserItemInterface> previewItemAtIndex(
        qsizetype index) const override {
        return items.at(std::size_t(index));
    }
    qsizetype currentPreviewItemIndex() const override { return current; }
    bool previewPanelHandleKeyEvent(KTPreviewPanel &, QKeyEvent &) override {
        ++keys;
        return handlesKeys;
    }

    std::shared_ptr<KTFakeBrowserItem> addItem(const QString &title, const QUrl &url = {},
                                               KTMediaType type = KTMediaType::Image) {
        auto item = std::make_shared<KTFakeBrowserItem>();
        item->title = item->previewTitle = title;
        item->previewURL = url;
        item->mediaType = type;
        items.push_back(item);
        return item;
    }
};

// Gives `widget`'s window the focus on the offscreen platform.
void focus(QWidget *widget) {
    widget->window()->show();
    QApplication::setActiveWindow(widget->window());
    widget->setFocus();
    QApplication::processEvents();
}

}  // namespace

TEST(KTPreviewPanel, FindsItsControllerFromTheFocusWidgetUpward) {
    Controller window;
    auto *declining = new Controller(&window);
    declining->accepts = false;
    auto *edit = new QLineEdit(declining);
    (new QVBoxLayout(&window))->addWidget(declining);
    window.addItem(QStringLiteral("one"));
    focus(edit);
    ASSERT_EQ(QApplication::focusWidget(), edit);

    KTPreviewPanel panel;
    panel.showPanel();
    EXPECT_EQ(panel.currentController(), &window);
    EXPECT_EQ(window.begun, 1);
    EXPECT_EQ(panel.numberOfPreviewItems(), 1);
    EXPECT_EQ(panel.windowTitle(), QStringLiteral("one"));

    // The panel taking the focus keeps the controller; a window without one takes it away.
    focus(&panel);
    EXPECT_EQ(panel.currentController(), &window);
    QLineEdit elsewhere;
    focus(&elsewhere);
    EXPECT_EQ(panel.currentController(), nullptr);
    EXPECT_EQ(window.ended, 1);
    EXPECT_EQ(panel.numberOfPreviewItems(), 0);
    EXPECT_EQ(panel.currentPreviewItemIndex(), -1);
}

TEST(KTPreviewPanel, ArrowsStepThroughTheItemsAndSpaceCloses) {
    Controller window;
    for (const char *title : {"a", "b", "c"}) window.addItem(QString::fromUtf8(title));
    window.current = 1;
    focus(&window);
    KTPreviewPanel panel;
    panel.showPanel();
    ASSERT_EQ(panel.currentPreviewItemIndex(), 1);

    struct Step {
        Qt::Key key;
        qsizetype index;
    };
    const Step steps[] = {{Qt::Key_Right, 2},
                          {Qt::Key_Down, 2},
                          {Qt::Key_Left, 1},
                          {Qt::Key_Up, 0},
                          {Qt::Key_Left, 0}};
    for (const Step &step : steps) {
        SCOPED_TRACE(step.key);
        QTest::keyClick(&panel, step.key);
        EXPECT_EQ(panel.currentPreviewItemIndex(), step.index);
        EXPECT_EQ(panel.currentPreviewItem(), window.items.at(std::size_t(step.index)));
    }

    // A controller that takes the keys (a browser moving its selection) steps instead.
    window.handlesKeys = true;
    QTest::keyClick(&panel, Qt::Key_Right);
    EXPECT_EQ(panel.currentPreviewItemIndex(), 0);
    EXPECT_EQ(window.keys, 6);

    window.handlesKeys = false;
    QTest::keyClick(&panel, Qt::Key_Space);
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(window.ended, 1);
    EXPECT_EQ(panel.currentController(), nullptr);
}

TEST(KTPreviewPanel, ShowsPicturesUprightThroughOurDecoders) {
    QTemporaryDir dir;
    const QImage upright = fixtureimages::quadrantImage(48, 24);
    fixtureimages::ExifOptions exif;
    exif.orientation = 6;
    const QString rotated = dir.filePath(QStringLiteral("rotated.jpg"));
    ASSERT_TRUE(testutils::writeFile(
        rotated,
        fixtureimages::jpegWithExif(fixtureimages::storedForOrientation(upright, 6), exif)));
    const QString square = dir.filePath(QStringLiteral("square.jpg"));
    ASSERT_TRUE(testutils::writeFile(
        square, fixtureimages::jpegData(fixtureimages::quadrantImage(30, 30))));
    const QString damaged = dir.filePath(QStringLiteral("damaged.jpg"));
    ASSERT_TRUE(testutils::writeFile(damaged, QByteArray("\xff\xd8 not a picture")));

    Controller window;
    window.addItem(QStringLiteral("rotated"), QUrl::fromLocalFile(rotated));
    window.addItem(QStringLiteral("square"), QUrl::fromLocalFile(square));
    window.addItem(QStringLiteral("movie"), QUrl::fromLocalFile(square), KTMediaType::Movie);
    window.addItem(QStringLiteral("damaged"), QUrl::fromLocalFile(damaged));
    focus(&window);
    KTPreviewPanel panel;
    QSignalSpy decoded(&panel, &KTPreviewPanel::previewImageChanged);
    panel.showPanel();

    ASSERT_TRUE(decoded.count() > 0 || decoded.wait(5000));
    EXPECT_EQ(panel.currentPreviewImage().size(), QSize(48, 24));
    EXPECT_TRUE(
        fixtureimages::hasQuadrants(panel.currentPreviewImage(), fixtureimages::mainPalette()));

    // Stepping on before a picture is decoded shows only the item stepped to.
    decoded.clear();
    panel.setCurrentPreviewItemIndex(0);
    panel.setCurrentPreviewItemIndex(1);
    ASSERT_TRUE(decoded.wait(5000));
    EXPECT_EQ(panel.currentPreviewImage().size(), QSize(30, 30));
    QTest::qWait(50);
    EXPECT_EQ(decoded.count(), 1);

    struct Case {
        qsizetype index;
        const char *title;
    };
    for (const Case &c : {Case{2, "movie"}, Case{3, "damaged"}}) {
        SCOPED_TRACE(c.title);
        decoded.clear();
        panel.setCurrentPreviewItemIndex(c.index);
        ASSERT_TRUE(decoded.count() > 0 || decoded.wait(5000));
        EXPECT_TRUE(panel.currentPreviewImage().isNull());
        EXPECT_EQ(panel.windowTitle(), QString::fromUtf8(c.title));
    }
}

TEST(KTPreviewPanel, ForgetsAControllerThatWentAway) {
    auto window = std::make_unique<Controller>();
    window->addItem(QStringLiteral("one"));
    focus(window.get());
    KTPreviewPanel panel;
    panel.showPanel();
    ASSERT_EQ(panel.currentController(), window.get());

    window.reset();
    EXPECT_EQ(panel.currentController(), nullptr);
    panel.reloadData();
    EXPECT_EQ(panel.numberOfPreviewItems(), 0);
    EXPECT_EQ(panel.currentPreviewItem(), nullptr);
    panel.closePanel();
}
