#include "views/review/ktfacetofaceitemview.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "browser/ktthumbnailplaceholder.h"
#include "controls/ktwhitespinningprogress.h"
#include "engine/ktimageservicerequest.h"
#include "engine/ktresourcemanager.h"
#include "support/testutils.h"
#include "views/results/groupsfixture.h"
#include "views/review/kthistogramview.h"
#include "views/review/ktimageview.h"

namespace {

QImage filled(const QSize &size, Qt::GlobalColor colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Keeps every message sent with its reply, so a test can see the pixel size asked for and answer
// when it likes.
class RecordingImageService : public KTImageServiceProtocol {
public:
    struct Sent {
        QVariantMap message;
        ThumbnailReply reply;
    };
    explicit RecordingImageService(std::shared_ptr<std::vector<Sent>> sent)
        : m_sent(std::move(sent)) {}
    void readThumbnailWithOptions(const QVariantMap &message, ThumbnailReply reply) override {
        m_sent->push_back({message, std::move(reply)});
    }

private:
    std::shared_ptr<std::vector<Sent>> m_sent;
};

struct ShownItemView {
    std::shared_ptr<std::vector<RecordingImageService::Sent>> sent =
        std::make_shared<std::vector<RecordingImageService::Sent>>();
    KTResourceManager manager{std::make_unique<RecordingImageService>(sent)};
    KTFaceToFaceItemView view{manager};
    std::shared_ptr<KTCompareResults> results = resultsWithGroupSizes({3});

    ShownItemView() {
        view.resize(600, 500);
        view.show();
        QCoreApplication::processEvents();
        settle();
    }
    std::shared_ptr<KTImage> item(int index) const { return results->itemAtIndex(index, 0); }
    void settle() {
        EXPECT_TRUE(testutils::waitUntil([&] { return !view.isInLiveResize(); }));
    }
    // Requests the manager still holds: the one out with the service and the queued ones.
    int outstanding() const {
        return manager.queuedRequestCountForTesting() + (manager.hasActiveRequestForTesting());
    }
    quint32 sentPixelSize(size_t index) const {
        return (*sent)[index]
            .message.value(kKTImageServiceReadOptionsKey)
            .toMap()
            .value(kKTImageServiceThumbnailMaxPixelSizeKey)
            .toUInt();
    }
    void answer(size_t index, const QImage &image) {
        ASSERT_GT(sent->size(), index);
        (*sent)[index].reply(image);
        QCoreApplication::processEvents();
    }
};

struct RecordingItemViewDelegate : KTFaceToFaceItemViewDelegate {
    QStringList calls;
    void faceToFaceItemViewDidClickLeftArrow(KTFaceToFaceItemView *) override {
        calls.append("left");
    }
    void faceToFaceItemViewDidClickRightArrow(KTFaceToFaceItemView *) override {
        calls.append("right");
    }
    void faceToFaceItemViewDidClickInImage(KTFaceToFaceItemView *) override {
        calls.append("image");
    }
    void faceToFaceItemViewDidClickInStripeBadge(KTFaceToFaceItemView *) override {
        calls.append("stripe");
    }
};

void moveMouse(QWidget &view, const QPointF &position) {
    QMouseEvent move(QEvent::MouseMove, position, view.mapToGlobal(position), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &move);
}

}  // namespace

// The picture is asked for at no more pixels than the view shows on its screen and than the
// picture has, in the picture's shape.
TEST(KTFaceToFaceItemView, PixelSizeFollowsFitSizePictureAndRatio) {
    struct Case {
        QSizeF fit;
        QSizeF picture;
        qreal ratio;
        quint32 expected;
    };
    const Case cases[] = {
        {{400, 300}, {0, 0}, 1, 400},        // unknown picture size: the whole area
        {{400, 300}, {0, 0}, 2, 800},        //
        {{400, 300}, {4000, 3000}, 1, 400},  // larger picture of the area's shape
        {{400, 300}, {4000, 3000}, 2, 800},  //
        {{400, 300}, {300, 600}, 1, 300},    // tall picture: limited by the height
        {{400, 300}, {300, 600}, 2, 600},    //
        {{400, 300}, {1000, 100}, 1, 400},   // wide strip: limited by the width
        {{400, 300}, {200, 100}, 1, 200},    // smaller picture: its own size
        {{400, 300}, {200, 100}, 2, 400},    //
        {{400.6, 300}, {0, 0}, 1, 401},      // rounded to the nearest pixel
        {{400, 300}, {-5, 100}, 1, 400},     // a side not positive: unknown
        {{0, 0}, {4000, 3000}, 2, 1},        // not laid out yet: never 0 (the whole picture)
        {{-6, -6}, {0, 0}, 1, 1},            //
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("fit %1x%2 picture %3x%4 ratio %5")
                         .arg(c.fit.width())
                         .arg(c.fit.height())
                         .arg(c.picture.width())
                         .arg(c.picture.height())
                         .arg(c.ratio)
                         .toStdString());
        EXPECT_EQ(KTFaceToFaceItemView::maxPixelSizeFor(c.fit, c.picture, c.ratio), c.expected);
    }
}

// One request per item, at the view's own pixel size, with the spinner until the answer; the
// same item again asks nothing.
TEST(KTFaceToFaceItemView, OneRequestAtTheViewsPixelSize) {
    ShownItemView shown;
    const QSizeF fit = shown.view.imageView()->imageFitSize();
    const qreal ratio = shown.view.imageView()->devicePixelRatioF();
    const auto expected = quint32(std::round(std::max(fit.width(), fit.height()) * ratio));

    shown.view.setImage(shown.item(0));
    ASSERT_EQ(shown.sent->size(), 1u);
    EXPECT_EQ(shown.sentPixelSize(0), expected);
    EXPECT_EQ(shown.view.requestedPixelSize(), expected);
    EXPECT_FALSE(shown.view.progress()->isHidden());
    EXPECT_TRUE(shown.view.imageLabel()->isHidden());

    const QImage picture = filled({400, 300}, Qt::red);
    shown.answer(0, picture);
    EXPECT_EQ(shown.view.imageView()->image(), picture);
    EXPECT_EQ(shown.view.histogramView()->image(), picture);
    EXPECT_TRUE(shown.view.progress()->isHidden());
    EXPECT_FALSE(shown.view.imageLabel()->isHidden());
    EXPECT_EQ(shown.view.imageLabel()->text(), "Click to Mark");

    shown.view.setImage(shown.item(0));
    EXPECT_EQ(shown.outstanding(), 0);
    EXPECT_EQ(shown.sent->size(), 1u);

    // A lock outranks a mark.
    shown.item(0)->setMarked(true);
    shown.item(0)->setLocked(true);
    shown.view.updateItemState();
    EXPECT_EQ(shown.view.imageLabel()->text(), "Locked");
}

// A new item drops the pending request; an answer that still arrives for the old one changes
// nothing, and a failed answer shows the placeholder.
TEST(KTFaceToFaceItemView, NewItemCancelsTheOldRequest) {
    ShownItemView shown;
    shown.view.setImage(shown.item(0));
    const QUuid first = shown.view.requestUUID();
    ASSERT_FALSE(first.isNull());
    shown.view.setImage(shown.item(1));
    EXPECT_NE(shown.view.requestUUID(), first);
    EXPECT_EQ(shown.manager.queuedRequestCountForTesting(), 1);

    // The late answer, both through the manager and handed straight to the view.
    shown.answer(0, filled({400, 300}, Qt::red));
    shown.view.receiveThumbnail(filled({400, 300}, Qt::red), first);
    EXPECT_TRUE(shown.view.imageView()->image().isNull());
    EXPECT_FALSE(shown.view.progress()->isHidden());

    ASSERT_EQ(shown.sent->size(), 2u);
    shown.answer(1, QImage());
    EXPECT_EQ(shown.view.imageView()->image(), ktbrowser::thumbnailPlaceholder(KTMediaType::Image));
    EXPECT_TRUE(shown.view.requestUUID().isNull());

    // No item: the picture goes and nothing is asked.
    shown.view.setImage(nullptr);
    EXPECT_TRUE(shown.view.imageView()->image().isNull());
    EXPECT_TRUE(shown.view.imageLabel()->isHidden());
    EXPECT_EQ(shown.outstanding(), 0);
}

// An item with nowhere to read a picture from shows its placeholder at once.
TEST(KTFaceToFaceItemView, ItemWithoutLocationsShowsThePlaceholder) {
    ShownItemView shown;
    auto movie = std::make_shared<KTImage>(99);
    movie->setMediaType(KTMediaType::Movie);
    shown.view.setImage(movie);
    EXPECT_TRUE(shown.sent->empty());
    EXPECT_EQ(shown.view.imageView()->image(), ktbrowser::thumbnailPlaceholder(KTMediaType::Movie));
    EXPECT_TRUE(shown.view.progress()->isHidden());
}

// While the size keeps changing the old picture stays; once it settles, one request at the new
// size follows, without the spinner.
TEST(KTFaceToFaceItemView, SettledResizeMakesOneNewRequest) {
    ShownItemView shown;
    shown.view.setImage(shown.item(0));
    const QImage picture = filled({400, 300}, Qt::red);
    shown.answer(0, picture);
    const quint32 before = shown.view.requestedPixelSize();

    shown.view.resize(800, 600);
    QCoreApplication::processEvents();
    shown.view.resize(900, 700);
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown.view.isInLiveResize());
    EXPECT_EQ(shown.sent->size(), 1u);

    shown.settle();
    ASSERT_EQ(shown.sent->size(), 2u);
    EXPECT_GT(shown.sentPixelSize(1), before);
    EXPECT_EQ(shown.sentPixelSize(1), shown.view.maxPixelSize());
    EXPECT_TRUE(shown.view.progress()->isHidden());
    EXPECT_EQ(shown.view.imageView()->image(), picture);

    // A resize back and forth to the same size asks nothing more.
    shown.answer(1, filled({800, 600}, Qt::blue));
    shown.view.resize(700, 700);
    shown.view.resize(900, 700);
    shown.settle();
    EXPECT_EQ(shown.sent->size(), 2u);
}

// A press on the picture and one beside it reach the delegate as two different clicks; the
// arrows send theirs.
TEST(KTFaceToFaceItemView, PressesOnThePictureAndBesideIt) {
    ShownItemView shown;
    shown.view.setImage(shown.item(0));
    // A tall picture leaves margin at its sides.
    shown.answer(0, filled({100, 300}, Qt::red));
    const QRectF picture = shown.view.imageRect();
    ASSERT_GT(picture.left(), 20);

    // Without a delegate nothing happens.
    QTest::mouseClick(&shown.view, Qt::LeftButton, {}, picture.center().toPoint());

    RecordingItemViewDelegate delegate;
    shown.view.setDelegate(&delegate);
    QTest::mouseClick(&shown.view, Qt::LeftButton, {}, picture.center().toPoint());
    QTest::mouseClick(&shown.view, Qt::LeftButton, {},
                      QPoint(int(picture.left()) - 10, int(picture.center().y())));
    QTest::mouseClick(&shown.view, Qt::LeftButton, {}, QPoint(2, shown.view.height() - 2));
    shown.view.leftArrowButton()->click();
    shown.view.rightArrowButton()->click();
    EXPECT_EQ(delegate.calls, QStringList({"image", "stripe", "stripe", "left", "right"}));
}

// The arrows show over the picture only on the sides the owner allows.
TEST(KTFaceToFaceItemView, ArrowsOnlyWhereMovingIsAllowed) {
    ShownItemView shown;
    shown.view.setCanMoveLeft(false);
    shown.view.setCanMoveRight(true);
    shown.view.setImage(shown.item(0));
    shown.answer(0, filled({400, 300}, Qt::red));
    const QRectF picture = shown.view.imageRect();

    moveMouse(shown.view, picture.center());
    EXPECT_TRUE(shown.view.leftArrowButton()->isHidden());
    EXPECT_FALSE(shown.view.rightArrowButton()->isHidden());
    EXPECT_EQ(shown.view.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(picture.contains(shown.view.leftArrowButton()->geometry()));
    EXPECT_TRUE(picture.contains(shown.view.rightArrowButton()->geometry()));

    shown.view.setCanMoveLeft(true);
    EXPECT_FALSE(shown.view.leftArrowButton()->isHidden());
    shown.view.setCanMoveRight(false);
    EXPECT_TRUE(shown.view.rightArrowButton()->isHidden());

    moveMouse(shown.view, QPointF(2, 2));
    EXPECT_TRUE(shown.view.leftArrowButton()->isHidden());
    EXPECT_TRUE(shown.view.rightArrowButton()->isHidden());
    EXPECT_NE(shown.view.cursor().shape(), Qt::PointingHandCursor);
}

// The state band shows its text whole, painted along the bottom of the picture: over a picture
// narrower than the text (a tall one, or any at the view's smallest size) it reaches beyond the
// picture's sides, and the smallest view leaves the picture room for the band.
TEST(KTFaceToFaceItemView, StateBandShowsItsTextWhole) {
    struct Case {
        const char *name;
        QSize picture;
        bool smallest;
    };
    const Case cases[] = {
        {"wide picture", {400, 300}, false},
        {"tall narrow picture", {20, 400}, false},
        {"wide picture at the smallest size", {400, 300}, true},
        {"square picture at the smallest size", {300, 300}, true},
    };
    const struct {
        bool marked;
        bool locked;
        const char *text;
    } states[] = {
        {false, false, "Click to Mark"},
        {true, false, "Click to Unmark"},
        {true, true, "Locked"},
    };
    for (const Case &c : cases) {
        ShownItemView shown;
        if (c.smallest) {
            shown.view.resize(shown.view.minimumSizeHint());
            QCoreApplication::processEvents();
            shown.settle();
        }
        shown.view.setImage(shown.item(0));
        shown.answer(0, filled(c.picture, Qt::white));
        const QRectF picture = shown.view.imageRect();
        for (const auto &state : states) {
            SCOPED_TRACE(std::string(c.name) + ", " + state.text);
            shown.item(0)->setMarked(state.marked);
            shown.item(0)->setLocked(state.locked);
            shown.view.updateItemState();
            const QLabel &band = *shown.view.imageLabel();
            ASSERT_EQ(band.text(), state.text);
            const QRect at = band.geometry();
            const QFontMetrics metrics(band.font());
            EXPECT_GE(at.width(), metrics.horizontalAdvance(band.text()));
            EXPECT_GE(at.height(), metrics.height());
            EXPECT_TRUE(shown.view.rect().contains(at));
            // Along the picture's bottom edge, on the picture.
            EXPECT_NEAR(at.bottom() + 1, picture.bottom(), 1);
            EXPECT_GE(at.top(), picture.top() - 1);

            // Both ends of the text's run lie on the band's colour, and the text between them
            // is drawn.
            const QImage shot = shown.view.grab().toImage();
            const qreal scale = shot.devicePixelRatio();
            const int textLeft = at.center().x() - metrics.horizontalAdvance(band.text()) / 2;
            const int textRight = textLeft + metrics.horizontalAdvance(band.text());
            const QColor expected = band.palette().color(QPalette::Window);
            for (const int x : {textLeft - 2, textRight + 1}) {
                const QColor seen = shot.pixelColor(QPoint(x, at.top() + 1) * scale);
                if (expected.hsvSaturationF() > 0) {
                    EXPECT_NEAR(seen.hsvHueF(), expected.hsvHueF(), 0.05) << "at x " << x;
                    EXPECT_GT(seen.hsvSaturationF(), expected.hsvSaturationF() * 0.5)
                        << "at x " << x;
                } else {
                    // The grey at 0.8 over whatever lies below it.
                    EXPECT_NEAR(seen.valueF(), expected.valueF(), 0.2) << "at x " << x;
                }
            }
            int light = 0;
            for (int x = textLeft; x < textRight; ++x) {
                for (int y = at.top(); y <= at.bottom(); ++y) {
                    if (shot.pixelColor(QPoint(x, y) * scale).lightnessF() > 0.8) ++light;
                }
            }
            EXPECT_GT(light, 10) << "no text drawn";
        }
    }
}
