/*
 * Checks the comparison's progress sheet and the launcher progress bar it drives over the session
 * bus. The tests hand the sheet a bus that records messages, change the sheet's progress
 * indicator, and read from the last message what the launcher was told to show. Updates start when
 * the sheet is begun and stop when it ends, be it by code, by the stop button or together with its
 * host window, and the last one hides the bar. The bus is held by shared pointer, so a test can
 * still read it after the sheet is gone.
 */
#include "views/dialogs/ktcompareprogresswindowcontroller.h"

#include <memory>

#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVariantMap>
#include <QWidget>

#include <gtest/gtest.h>

#include "controls/ktdarkprogressindicator.h"
#include "views/review/ktimageview.h"

namespace {

// Keeps the launcher updates sent over it.
class RecordingBus final : public KTSessionBus {
public:
    // The reply handler is dropped without being called, so the sheet has to work without an
    // answer.
    void call(const QDBusMessage &message, Reply) override { sent.append(message); }
    // Reports every connection as failed; nothing comes back from the launcher in these tests.
    bool connectSignal(const QString &, const QString &, const QString &, const QString &,
                       QObject *, const char *) override {
        return false;
    }

    // The last update: the share shown, or -1 when the bar is hidden; -2 before any update.
    double lastShown() const {
        if (sent.isEmpty()) return -2;
        // The properties are the second argument. If it is missing, the map is empty and the
        // result is -1, the same as for a hidden bar.
        const QVariantMap properties = sent.last().arguments().value(1).toMap();
        if (!properties.value(QStringLiteral("progress-visible")).toBool()) return -1;
        return properties.value(QStringLiteral("progress")).toDouble();
    }

    QList<QDBusMessage> sent;
};

}  // namespace

TEST(KTCompareProgressWindowController, OpensEmptyWithPicturesForTinyRenderings) {
    const auto bus = std::make_shared<RecordingBus>();
    QWidget host;
    host.show();
    auto *sheet = new KTCompareProgressWindowController(bus, &host);
    sheet->beginSheetForHostWindow(&host);
    ASSERT_TRUE(sheet->isUp());
    EXPECT_TRUE(sheet->stageLabel()->text().isEmpty());
    EXPECT_TRUE(sheet->fileLabel()->text().isEmpty());
    EXPECT_FALSE(sheet->progressIndicator()->isIndeterminate());
    EXPECT_EQ(bus->lastShown(), 0.0) << "the launcher shows the bar from the start";

    // A 3 × 3 rendering of the comparison, enlarged: only its own colours, in hard blocks, on the
    // dark background.
    QImage rendering(3, 3, QImage::Format_RGB32);
    for (int index = 0; index < 9; ++index)
        rendering.setPixel(index % 3, index / 3, index % 2 ? qRgb(250, 250, 250) : qRgb(200, 0, 0));
    for (KTImageView *view : {sheet->leftImageView(), sheet->rightImageView()}) {
        view->setImage(rendering);
        QImage canvas(view->size(), QImage::Format_RGB32);
        // Green occurs nowhere in the rendering, so a pixel the view fails to paint inside the
        // picture adds a third colour to the set.
        canvas.fill(Qt::green);
        // DrawWindowBackground is left out of the flags, so Qt does not fill the background first
        // and what covers the green is the view's own painting.
        view->render(&canvas, QPoint(), QRegion(), QWidget::DrawChildren);
        const QRect picture = view->imageRect().toRect();
        ASSERT_FALSE(picture.isEmpty());
        QSet<QRgb> colours;
        for (int y = picture.top(); y <= picture.bottom(); ++y)
            for (int x = picture.left(); x <= picture.right(); ++x)
                colours.insert(canvas.pixel(x, y));
        EXPECT_EQ(colours, QSet<QRgb>({qRgb(250, 250, 250), qRgb(200, 0, 0)}));
        EXPECT_NE(canvas.pixel(0, 0), qRgb(0, 255, 0)) << "the background is drawn";
    }
    sheet->defaultButtonClick();
    delete sheet;
}

TEST(KTCompareProgressWindowController, LauncherMirrorsTheBarWhileTheSheetIsUp) {
    const auto bus = std::make_shared<RecordingBus>();
    QWidget host;
    host.show();
    // Declared after its parent, the sheet is destroyed first and leaves the host's children; the
    // other way round the host would try to delete an object on the stack.
    KTCompareProgressWindowController sheet(bus, &host);
    KTDarkProgressIndicator *bar = sheet.progressIndicator();
    bar->setDoubleValue(0.3);
    EXPECT_TRUE(bus->sent.isEmpty()) << "nothing before the sheet is up";

    sheet.beginSheetForHostWindow(&host);
    struct Step {
        const char *name;
        std::function<void()> change;
        double shown;
    };
    // The steps build on each other and must stay in this order. The value 0.5 outlasts the
    // indeterminate phase, and with the maximum raised to 4 it gives 0.5 / 4 = 0.125.
    const Step steps[] = {
        {"value", [&] { bar->setDoubleValue(0.5); }, 0.5},
        {"indeterminate hides it", [&] { bar->setIndeterminate(true); }, -1},
        {"moving stripes keep it hidden", [&] { bar->setProgressOffset(4); }, -1},
        {"determinate again", [&] { bar->setIndeterminate(false); }, 0.5},
        {"a wider range", [&] { bar->setMaxValue(4); }, 0.125},
        {"the loading progress",
         [&] {
             // The share counts from the minimum: (15 - 10) / (20 - 10) = 0.5. Just the state
             // after all three calls is checked.
             bar->setMinValue(10);
             bar->setMaxValue(20);
             bar->setDoubleValue(15);
         },
         0.5},
        {"a hidden bar hides it", [&] { bar->hide(); }, -1},
        {"shown again", [&] { bar->show(); }, 0.5},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        EXPECT_EQ(bus->lastShown(), step.shown);
    }
    sheet.alternateButtonClick();
}

TEST(KTCompareProgressWindowController, EveryEndTakesTheLauncherBarBack) {
    for (int code : {1, -1, 0}) {
        SCOPED_TRACE(code);
        const auto bus = std::make_shared<RecordingBus>();
        QWidget host;
        host.show();
        KTCompareProgressWindowController sheet(bus, &host);
        sheet.beginSheetForHostWindow(&host);
        sheet.progressIndicator()->setDoubleValue(0.7);
        ASSERT_EQ(bus->lastShown(), 0.7);
        // Code 0 is reached through the stop button, the other two by ending the sheet directly.
        if (code == 0)
            sheet.stopButton()->click();
        else
            sheet.endWithCode(code);
        EXPECT_FALSE(sheet.isUp());
        EXPECT_EQ(bus->lastShown(), -1);
        const qsizetype sent = bus->sent.size();
        sheet.progressIndicator()->setDoubleValue(0.9);
        EXPECT_EQ(bus->sent.size(), sent) << "an ended sheet no longer drives the launcher";
    }
}

TEST(KTCompareProgressWindowController, ClosingTheHostWindowUnderTheSheetTakesTheBarBack) {
    const auto bus = std::make_shared<RecordingBus>();
    auto *host = new QWidget;
    host->show();
    // The host owns the sheet and deletes it, so it must be on the heap; the QPointer turns null
    // when that happens. No end method is called here, which leaves the teardown itself to hide
    // the launcher's bar.
    QPointer<KTCompareProgressWindowController> sheet =
        new KTCompareProgressWindowController(bus, host);
    sheet->beginSheetForHostWindow(host);
    sheet->progressIndicator()->setDoubleValue(0.4);
    ASSERT_EQ(bus->lastShown(), 0.4);
    delete host;
    EXPECT_TRUE(sheet.isNull());
    EXPECT_EQ(bus->lastShown(), -1);
}
