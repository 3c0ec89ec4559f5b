/*
 * Checks the compare settings dialog on a temporary settings file and a host window of its own.
 * Stored values fill the dialog's KTCompareSettings, the controls show that object and write edits
 * into it, and the default button writes it back to the user defaults, while cancelling leaves
 * them as they were. A test therefore stores its values first, begins the dialog, checks and edits
 * the controls, and then reads either the settings object or the defaults. Fixture registers the
 * value transformers before it makes a dialog, and the slider positions and label texts expected
 * below follow from them.
 */
#include "views/dialogs/ktcomparesettingsdialog.h"

#include <functional>
#include <memory>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QSlider>
#include <QStackedWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "controls/kttaggedcombobox.h"
#include "controls/ktvaluetransformer.h"
#include "engine/ktcomparesettings.h"
#include "platform/ktuserdefaults.h"

namespace {

using Kind = KTCompareSettings::CompareKind;
using Method = KTCompareSettings::CompareMethod;

// Stand-ins for the application's transformers, registered under their names, whose results
// show which one a control went through.
void registerTestTransformers() {
    using ktcontrols::registerValueTransformer;
    // The first function takes the stored size to a slider position, the second takes it back.
    // Size 32 is position (32 - 16) / 8 = 2, and position 1 is size 1 * 8 + 16 = 24. The division
    // drops remainders, so a size between two steps would come back smaller.
    registerValueTransformer(QStringLiteral("KTRequiredQualitySliderTransformer"),
                             {[](const QVariant &v) { return QVariant((v.toInt() - 16) / 8); },
                              [](const QVariant &v) { return QVariant(v.toInt() * 8 + 16); }});
    // Text transformers have no way back, as labels are not edited. The word in front of the
    // number shows that a label used this one and not the transformer of another label.
    registerValueTransformer(
        QStringLiteral("KTRequiredQualityStringTransformer"),
        {[](const QVariant &v) { return QVariant(QStringLiteral("size %1").arg(v.toInt())); }, {}});
    registerValueTransformer(
        QStringLiteral("KTRequiredBlurStringTransformer"),
        {[](const QVariant &v) { return QVariant(QStringLiteral("blur %1").arg(v.toInt())); }, {}});
    // Gaps in tens of seconds; negative is no time condition.
    registerValueTransformer(
        QStringLiteral("KTRequiredTimeIntervalSliderTransformer"),
        {[](const QVariant &v) { return QVariant(v.toInt() < 0 ? -1 : v.toInt() / 10); },
         [](const QVariant &v) { return QVariant(v.toInt() < 0 ? -1 : v.toInt() * 10); }});
    registerValueTransformer(
        QStringLiteral("KTRequiredTimeIntervalStringTransformer"),
        {[](const QVariant &v) { return QVariant(QStringLiteral("gap %1").arg(v.toInt())); }, {}});
}

// User defaults in a file of their own, with the compare settings' defaults registered as at
// launch, and a host window for the sheet.
struct Fixture {
    Fixture() : defaults(dir.filePath(QStringLiteral("settings.conf"))) {
        registerTestTransformers();
        defaults.registerDefaults(KTCompareSettings::userDefaultsDictionary());
        host.resize(800, 600);
        host.show();
    }

    // A new dialog, begun as a sheet on the host; its code lands in `lastCode`.
    KTCompareSettingsDialog *beginDialog() {
        // The host owns the dialog, so a test that does not delete it leaves that to the fixture.
        auto *dialog = new KTCompareSettingsDialog(defaults, &host);
        dialog->beginSheetForHostWindow(&host, QVariant(),
                                        [this](int code, const QVariant &) { lastCode = code; });
        return dialog;
    }

    // The order of these members matters. The folder must exist before the defaults take their
    // path from it, and on destruction the host goes before the defaults, taking the dialogs that
    // work on them with it.
    QTemporaryDir dir;
    KTUserDefaults defaults;
    QWidget host;
    // Starts at a value that is neither of the codes 0 and 1 the tests expect, so a dialog that
    // never reported its end would be noticed.
    int lastCode = -2;
};

// The dictionary of defaults doubles as the list of stored keys, so a new setting is covered by
// the checks on every key without further work.
QStringList compareSettingsKeys() { return KTCompareSettings::userDefaultsDictionary().keys(); }

TEST(KTCompareSettingsDialogTest, ConfirmingWritesEveryKeyAndCancellingWritesNone) {
    Fixture f;
    // Fixes the number of keys: adding or dropping a setting fails here and has to be reflected on
    // purpose.
    ASSERT_EQ(compareSettingsKeys().size(), 20);

    KTCompareSettingsDialog *cancelled = f.beginDialog();
    ASSERT_NE(cancelled->compareSettings(), nullptr);
    // This edit stays in the dialog's own settings object and must be lost with the cancel.
    cancelled->compareSettings()->setSimilarMatchingLevel(0.9);
    cancelled->alternateButtonClick();
    EXPECT_EQ(f.lastCode, 0);
    // Registered defaults do not count as stored, so this tells a key that was written from one
    // that merely has a default.
    for (const QString &key : compareSettingsKeys())
        EXPECT_FALSE(f.defaults.hasStoredValueForKey(key)) << key.toStdString();

    KTCompareSettingsDialog *confirmed = f.beginDialog();
    // The second dialog starts from the default again, not from the 0.9 of the cancelled one.
    EXPECT_DOUBLE_EQ(confirmed->compareSettings()->similarMatchingLevel(), 0.975);
    confirmed->compareSettings()->setSimilarMatchingLevel(0.95);
    confirmed->defaultButtonClick();
    EXPECT_EQ(f.lastCode, 1);
    // The caller keeps the settings for its request after the dialog is gone.
    const std::shared_ptr<KTCompareSettings> taken = confirmed->compareSettings();
    delete confirmed;
    EXPECT_DOUBLE_EQ(taken->similarMatchingLevel(), 0.95);
    EXPECT_EQ(taken->compareToFindKind(), Kind::SimilarPhotos);
    EXPECT_EQ(taken->similarHistogramTruncateBits(), 4u);
    EXPECT_DOUBLE_EQ(f.defaults.doubleForKey(kKTCompareSimilarMatchingLevelKey), 0.95);
    // Confirming writes all keys, including those whose values were not touched.
    for (const QString &key : compareSettingsKeys())
        EXPECT_TRUE(f.defaults.hasStoredValueForKey(key)) << key.toStdString();
}

TEST(KTCompareSettingsDialogTest, EachKindsControlsShowTheStoredValuesAndStoreTheirEdits) {
    struct Case {
        const char *name;
        Kind kind;
        // Puts values into the defaults before the dialog exists, as it is from there that the
        // dialog fills its controls.
        std::function<void(KTUserDefaults &)> store;
        // Checks what the controls show, then edits them.
        std::function<void(KTCompareSettingsDialog &)> showAndEdit;
        // Receives settings read anew from the defaults, not the object the dialog worked on.
        std::function<void(const KTCompareSettings &)> expectStored;
    };
    const Case cases[] = {
        {"duplicate files", Kind::Duplicates,
         [](KTUserDefaults &d) { d.setBool(kKTCompareDuplicateOnlyTheSameNameKey, true); },
         [](KTCompareSettingsDialog &dialog) {
             // Controls are looked up by type, so this takes the first check box of the view.
             // Another one placed ahead of it would change what is tested.
             auto *box = dialog.duplicateFilesSettingsView()->findChild<QCheckBox *>();
             ASSERT_NE(box, nullptr);
             EXPECT_TRUE(box->isChecked());
             box->setChecked(false);
         },
         [](const KTCompareSettings &s) { EXPECT_FALSE(s.duplicateOnlyTheSameName()); }},
        {"similar photos", Kind::SimilarPhotos,
         [](KTUserDefaults &d) {
             d.setDouble(kKTCompareSimilarMatchingLevelKey, 0.9);
             d.setInteger(kKTCompareSimilarTimeIntervalKey, 30);
             d.setInteger(kKTCompareSimilarImageSizeConditionKey, 1);
             d.setBool(kKTCompareSimilarOnlyTheSameFormatKey, true);
         },
         [](KTCompareSettingsDialog &dialog) {
             QWidget *view = dialog.similarPhotosBasicSettingsView();
             auto *level = view->findChild<QDoubleSpinBox *>();
             auto *gap = view->findChild<QSlider *>();
             auto *size = view->findChild<QComboBox *>();
             // The boxes come in the order they were added to the view: the same format first, the
             // same name second.
             const auto boxes = view->findChildren<QCheckBox *>();
             // A fatal failure leaves just this function, not the test; the loop still goes on to
             // confirm the dialog and check the stored values.
             ASSERT_TRUE(level && gap && size && boxes.size() == 2);
             EXPECT_DOUBLE_EQ(level->value(), 0.9);
             // The stored 30 is shown as position 30 / 10 = 3.
             EXPECT_EQ(gap->value(), 3);
             EXPECT_EQ(size->currentIndex(), 1);
             EXPECT_TRUE(boxes[0]->isChecked());
             EXPECT_FALSE(boxes[1]->isChecked());
             // The lowest position is no time condition.
             gap->setValue(-1);
             level->setValue(0.95);
             size->setCurrentIndex(2);
             boxes[0]->setChecked(false);
             boxes[1]->setChecked(true);
         },
         [](const KTCompareSettings &s) {
             // A negative position passes through as -1 instead of being multiplied to -10, so the
             // stored value still means no condition.
             EXPECT_EQ(s.similarTimeInterval(), -1);
             EXPECT_DOUBLE_EQ(s.similarMatchingLevel(), 0.95);
             EXPECT_EQ(s.similarImageSizeCondition(), KTImageSizeCondition::EqualAspectRatio);
             EXPECT_FALSE(s.similarOnlyTheSameFormat());
             EXPECT_TRUE(s.similarOnlyTheSameName());
         }},
        {"series of shots", Kind::SeriesOfShots,
         [](KTUserDefaults &d) {
             d.setDouble(kKTCompareCaptureDateTimeIntervalKey, 120);
             d.setInteger(kKTCompareCaptureDateImageSizeConditionKey, 2);
             d.setBool(kKTCompareCaptureDateOnlyTheSameNameKey, true);
         },
         [](KTCompareSettingsDialog &dialog) {
             QWidget *view = dialog.seriesOfShotsSettingsView();
             auto *gap = view->findChild<QSlider *>();
             const auto labels = view->findChildren<QLabel *>();
             auto *size = view->findChild<QComboBox *>();
             const auto boxes = view->findChildren<QCheckBox *>();
             ASSERT_TRUE(gap && size && boxes.size() == 2);
             // 120 / 10 = 12 for the slider, while the label goes through its own transformer and
             // shows the stored 120.
             EXPECT_EQ(gap->value(), 12);
             EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel *label) {
                 return label->text() == QStringLiteral("gap 120");
             }));
             EXPECT_EQ(size->currentIndex(), 2);
             EXPECT_TRUE(boxes[1]->isChecked());
             gap->setValue(6);
             size->setCurrentIndex(0);
             boxes[0]->setChecked(true);
         },
         [](const KTCompareSettings &s) {
             // Position 6 is stored as 6 * 10 = 60. The same-name flag was on from the start and
             // not edited, so it also shows that untouched values survive a confirm.
             EXPECT_EQ(s.captureDateTimeInterval(), 60);
             EXPECT_EQ(s.captureDateImageSizeCondition(), KTImageSizeCondition::AnySize);
             EXPECT_TRUE(s.captureDateOnlyTheSameFormat());
             EXPECT_TRUE(s.captureDateOnlyTheSameName());
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        // The number stored for a kind is also its index in the pop-up, which the check after
        // beginning the dialog relies on.
        f.defaults.setInteger(kKTCompareToFindKindKey, int(c.kind));
        c.store(f.defaults);

        KTCompareSettingsDialog *dialog = f.beginDialog();
        EXPECT_EQ(dialog->compareToFindKindPopUp()->currentIndex(), int(c.kind));
        c.showAndEdit(*dialog);
        dialog->defaultButtonClick();

        // Built from the defaults after the confirm, so edits that stayed in the dialog's object
        // alone would be missing here.
        const KTCompareSettings stored(f.defaults);
        EXPECT_EQ(stored.compareToFindKind(), c.kind);
        c.expectStored(stored);
    }
}

// The sheet grows and shrinks with its settings area and stays over the middle of its window.
TEST(KTCompareSettingsDialogTest, SwitchingViewsResizesTheSheetOverItsWindowsMiddle) {
    Fixture f;
    KTCompareSettingsDialog *dialog = f.beginDialog();
    QStackedWidget *container = dialog->settingsContainerView();
    // The dialog opens on similar photos, so the first step, to index 0, is a real change of view.
    ASSERT_EQ(container->currentWidget(), dialog->similarPhotosSettingsView());
    ASSERT_EQ(dialog->similarPhotosSettingsContainerView()->currentWidget(),
              dialog->similarPhotosBasicSettingsView());

    // Each step: what it shows, and the sheet's height grows by exactly as much as the
    // settings area does.
    const std::function<void()> steps[] = {
        [&] { dialog->compareToFindKindPopUp()->setCurrentIndex(0); },
        [&] { dialog->compareToFindKindPopUp()->setCurrentIndex(1); },
        [&] { dialog->similarPhotosAdvancedCheckbox()->setChecked(true); },
        [&] { dialog->compareToFindKindPopUp()->setCurrentIndex(2); },
        [&] { dialog->compareSettings()->setCompareToFindKind(Kind(7)); },
    };
    // The null entry belongs to the last step. Kind(7) matches no view, so the settings area
    // shrinks to height 0 and the pop-up shows no selection.
    QWidget *const expected[] = {
        dialog->duplicateFilesSettingsView(), dialog->similarPhotosSettingsView(),
        dialog->similarPhotosSettingsView(), dialog->seriesOfShotsSettingsView(), nullptr};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        // Taken afresh before each step, so a step is measured against the one before it and not
        // against the opening size.
        const QRect before = dialog->geometry();
        const int areaBefore = container->height();
        steps[i]();
        if (expected[i]) {
            EXPECT_EQ(container->currentWidget(), expected[i]);
            EXPECT_EQ(container->height(), expected[i]->sizeHint().height());
        } else {
            EXPECT_EQ(container->height(), 0);
            EXPECT_EQ(dialog->compareToFindKindPopUp()->currentIndex(), -1);
        }
        // Heights may be odd, so halving them can put the two centres one pixel apart.
        EXPECT_NEAR(dialog->geometry().center().y(), f.host.geometry().center().y(), 1);
        // Whatever lies outside the settings area keeps its height, so both differences must be
        // equal, growing or shrinking.
        EXPECT_EQ(dialog->height() - before.height(), container->height() - areaBefore);
    }
    // The advanced choice was made in the third step and must outlast the switch to another kind
    // and to none.
    EXPECT_EQ(dialog->similarPhotosSettingsContainerView()->currentWidget(),
              dialog->similarPhotosAdvancedSettingsView());
    // The similar-photos view kept the advanced part's height while another view was shown.
    EXPECT_EQ(dialog->similarPhotosSettingsContainerView()->height(),
              dialog->similarPhotosAdvancedSettingsView()->sizeHint().height());
}

TEST(KTCompareSettingsDialogTest, SwitchingTheMethodMovesTheAdvancedControlsToItsSettings) {
    Fixture f;
    // The two methods get different values throughout, so a control still tied to the wrong one
    // shows a wrong number.
    f.defaults.setInteger(kKTCompareSimilarBitmapBitmapSizeKey, 32);
    f.defaults.setInteger(kKTCompareSimilarHistogramBitmapSizeKey, 64);
    f.defaults.setInteger(kKTCompareSimilarBitmapBlurRadiusKey, 2);
    f.defaults.setInteger(kKTCompareSimilarHistogramBlurRadiusKey, 7);
    f.defaults.setBool(kKTCompareSimilarHistogramIsGrayscaleModeKey, true);
    f.defaults.setInteger(kKTCompareSimilarHistogramTruncateBitsKey, 3);
    KTCompareSettingsDialog *dialog = f.beginDialog();
    KTCompareSettings &settings = *dialog->compareSettings();
    KTTaggedComboBox *popUp = dialog->similarPhotosPreprocessingPopUp();

    // What the advanced controls show for one method. The slider holds a position and the label
    // beside it the size itself, so size 64 appears as position (64 - 16) / 8 = 6 and "size 64".
    struct Shown {
        bool grayscale;
        int sizePosition;
        QString sizeText;
        int blur;
        QString blurText;
        QStringList items;
        int tag;
        QString caption;
    };
    const auto expectShown = [&](const Shown &shown) {
        EXPECT_EQ(dialog->similarPhotosGrayscaleCheckbox()->isChecked(), shown.grayscale);
        EXPECT_EQ(dialog->similarPhotosBitmapSizeSlider()->value(), shown.sizePosition);
        EXPECT_EQ(dialog->similarPhotosBitmapSizeLabel()->text(), shown.sizeText);
        EXPECT_EQ(dialog->similarPhotosBlurRadiusSlider()->value(), shown.blur);
        EXPECT_EQ(dialog->similarPhotosBlurRadiusLabel()->text(), shown.blurText);
        QStringList items;
        for (int i = 0; i < popUp->count(); ++i) items.append(popUp->itemText(i));
        EXPECT_EQ(items, shown.items);
        EXPECT_EQ(popUp->selectedTag(), shown.tag);
        EXPECT_EQ(dialog->similarPhotosPreprocessingLabel()->text(), shown.caption);
    };
    // For bitmaps the tag is the align-colours flag: 1 selects "Align Colors" and 0 selects
    // "None".
    const Shown bitmap{false,           2, "size 32", 2, "blur 2", {"None", "Align Colors"}, 1,
                       "Preprocessing:"};
    expectShown(bitmap);

    // The switch is made through the control here and through the settings object further down, so
    // both directions are covered. For the histogram the pop-up gets new items, and its tag is
    // then the number of truncated bits, 3 being "High".
    dialog->similarPhotosMethodMatrix()->setCurrentIndex(1);
    ASSERT_EQ(settings.similarCompareMethod(), Method::Histogram);
    expectShown(
        {true, 6, "size 64", 7, "blur 7", {"Low", "Normal", "High"}, 3, "Color Sensitivity:"});

    // Edits go to the histogram's settings alone.
    dialog->similarPhotosBitmapSizeSlider()->setValue(1);
    dialog->similarPhotosBlurRadiusSlider()->setValue(0);
    dialog->similarPhotosGrayscaleCheckbox()->setChecked(false);
    // Index 0 is "Low", whose tag is 5, so the item's tag is what gets stored and not its index.
    popUp->setCurrentIndex(0);
    // Slider position 1 gives 1 * 8 + 16 = 24.
    EXPECT_EQ(settings.similarHistogramBitmapSize(), 24u);
    EXPECT_EQ(settings.similarHistogramBlurRadius(), 0u);
    EXPECT_FALSE(settings.similarHistogramIsGrayscaleMode());
    EXPECT_EQ(settings.similarHistogramTruncateBits(), 5u);
    // The bitmap values are still those stored at the start, although the same controls were just
    // moved.
    EXPECT_EQ(settings.similarBitmapBitmapSize(), 32u);
    EXPECT_EQ(settings.similarBitmapBlurRadius(), 2u);
    EXPECT_TRUE(settings.similarBitmapShouldAlignColors());

    // Back to bitmap: refilling the pop-up wrote nothing to either method.
    settings.setSimilarCompareMethod(Method::Bitmap);
    expectShown(bitmap);
    EXPECT_EQ(settings.similarHistogramTruncateBits(), 5u);
    // A choice made after the switch reaches the bitmap's flag, so the pop-up is connected again
    // once it has been refilled.
    popUp->setSelectedTag(0);
    EXPECT_FALSE(settings.similarBitmapShouldAlignColors());
}

TEST(KTCompareSettingsDialogTest, ResetRestoresTheDefaultsAndTheBasicViewWithoutWriting) {
    Fixture f;
    // Kind, method and matching level are all stored with values other than their defaults, so
    // that the reset has something to change in each.
    f.defaults.setInteger(kKTCompareToFindKindKey, 2);
    f.defaults.setInteger(kKTCompareSimilarCompareMethodKey, 1);
    f.defaults.setDouble(kKTCompareSimilarMatchingLevelKey, 0.9);
    KTCompareSettingsDialog *dialog = f.beginDialog();
    // Turned on while the series view is showing; the reset has to undo it although the
    // similar-photos view is not visible at that moment.
    dialog->setShowAdvancedSettingsForSimilar(true);
    // Height with the series view up, to be compared with the height after the reset has brought
    // similar photos back.
    const int seriesHeight = dialog->height();

    dialog->reset();

    const KTCompareSettings &settings = *dialog->compareSettings();
    // The expected kind and matching level come from the dictionary itself, so a changed default
    // does not break this test.
    const QVariantMap defaults = KTCompareSettings::userDefaultsDictionary();
    EXPECT_EQ(int(settings.compareToFindKind()), defaults.value(kKTCompareToFindKindKey).toInt());
    EXPECT_EQ(settings.similarCompareMethod(), Method::Bitmap);
    EXPECT_DOUBLE_EQ(settings.similarMatchingLevel(),
                     defaults.value(kKTCompareSimilarMatchingLevelKey).toDouble());
    EXPECT_FALSE(dialog->showAdvancedSettingsForSimilar());
    EXPECT_FALSE(dialog->similarPhotosAdvancedCheckbox()->isChecked());
    EXPECT_EQ(dialog->settingsContainerView()->currentWidget(),
              dialog->similarPhotosSettingsView());
    EXPECT_EQ(dialog->similarPhotosSettingsContainerView()->currentWidget(),
              dialog->similarPhotosBasicSettingsView());
    EXPECT_EQ(dialog->similarPhotosPreprocessingLabel()->text(), QStringLiteral("Preprocessing:"));
    // The sheet changes by the difference between the two views' heights, with the similar-photos
    // view counted at its basic size.
    EXPECT_EQ(dialog->height() - seriesHeight,
              dialog->similarPhotosSettingsView()->sizeHint().height() -
                  dialog->seriesOfShotsSettingsView()->sizeHint().height());

    dialog->alternateButtonClick();
    // The stored kind is still 2, so neither the reset nor the cancel after it wrote to the
    // defaults.
    EXPECT_EQ(f.defaults.integerForKey(kKTCompareToFindKindKey), 2);
}

}  // namespace
