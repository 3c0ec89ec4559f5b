#pragma once

#include <memory>

#include "views/dialogs/ktdialogcontroller.h"

class KTCompareSettings;
class KTTaggedComboBox;
class KTUserDefaults;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFormLayout;
class QLabel;
class QSlider;
class QStackedWidget;

// The sheet in which the user chooses what the next comparison looks for (duplicate files,
// similar photos or series of shots) and how. It edits a fresh KTCompareSettings, made from the
// user defaults when the window is loaded; the default button (1) writes it back to the user
// defaults before the caller hears of it, any other end writes nothing. The caller reads
// compareSettings() in its callback to build the request.
//
// Only the settings view of the chosen kind is shown, and the similar-photos view shows either
// its basic or its advanced part; the sheet grows or shrinks at its bottom with the view, its
// top edge staying where it hangs from the host window. One set of advanced controls serves
// both similar-photos methods: they are bound again to the chosen method's settings whenever it
// changes.
//
// The bitmap-size slider and the size and blur labels show their settings through the value
// transformers registered as "KTRequiredQualitySliderTransformer",
// "KTRequiredQualityStringTransformer" and "KTRequiredBlurStringTransformer", and the time-gap
// sliders and labels through "KTRequiredTimeIntervalSliderTransformer" and
// "KTRequiredTimeIntervalStringTransformer"; the application registers them at launch.
//
// Ownership: a Qt parent, as every dialog (see KTDialogController); it shares its settings
// object with the caller. The user defaults must outlive it. GUI thread only.
class KTCompareSettingsDialog : public KTDialogController {
    Q_OBJECT
    Q_PROPERTY(bool showAdvancedSettingsForSimilar READ showAdvancedSettingsForSimilar WRITE
                   setShowAdvancedSettingsForSimilar NOTIFY showAdvancedSettingsForSimilarChanged)

public:
    // Edits the standard user defaults.
    explicit KTCompareSettingsDialog(QWidget *parent = nullptr);
    explicit KTCompareSettingsDialog(KTUserDefaults &userDefaults, QWidget *parent = nullptr);
    ~KTCompareSettingsDialog() override;

    // The settings being edited; null until the window is loaded (the first begin of the sheet).
    // Shared, so that the request the caller builds from them may outlive the dialog.
    const std::shared_ptr<KTCompareSettings> &compareSettings() const { return m_compareSettings; }

    // The similar-photos view shows its advanced part instead of its basic one; false at first.
    bool showAdvancedSettingsForSimilar() const { return m_showAdvancedSettingsForSimilar; }
    void setShowAdvancedSettingsForSimilar(bool show);

    // The area that holds the settings view of the chosen kind, one page per kind (and an empty
    // page for a stored kind that names none).
    QStackedWidget *settingsContainerView() const { return m_settingsContainerView; }
    QWidget *duplicateFilesSettingsView() const { return m_duplicateFilesSettingsView; }
    QWidget *similarPhotosSettingsView() const { return m_similarPhotosSettingsView; }
    QStackedWidget *similarPhotosSettingsContainerView() const {
        return m_similarPhotosSettingsContainerView;
    }
    QWidget *similarPhotosBasicSettingsView() const { return m_similarPhotosBasicSettingsView; }
    QWidget *similarPhotosAdvancedSettingsView() const {
        return m_similarPhotosAdvancedSettingsView;
    }
    QWidget *seriesOfShotsSettingsView() const { return m_seriesOfShotsSettingsView; }
    // The choice of what to look for, by kind number.
    QComboBox *compareToFindKindPopUp() const { return m_compareToFindKindPopUp; }
    // The choice of the similar-photos method, by method number.
    QComboBox *similarPhotosMethodMatrix() const { return m_similarPhotosMethodMatrix; }
    QCheckBox *similarPhotosAdvancedCheckbox() const { return m_similarPhotosAdvancedCheckbox; }
    QCheckBox *similarPhotosGrayscaleCheckbox() const { return m_similarPhotosGrayscaleCheckbox; }
    QSlider *similarPhotosBitmapSizeSlider() const { return m_similarPhotosBitmapSizeSlider; }
    QLabel *similarPhotosBitmapSizeLabel() const { return m_similarPhotosBitmapSizeLabel; }
    QSlider *similarPhotosBlurRadiusSlider() const { return m_similarPhotosBlurRadiusSlider; }
    QLabel *similarPhotosBlurRadiusLabel() const { return m_similarPhotosBlurRadiusLabel; }
    KTTaggedComboBox *similarPhotosPreprocessingPopUp() const {
        return m_similarPhotosPreprocessingPopUp;
    }
    QLabel *similarPhotosPreprocessingLabel() const { return m_similarPhotosPreprocessingLabel; }

public Q_SLOTS:
    // The reset button: every setting back to its default, and the basic similar-photos part.
    // The user defaults are not written.
    void reset();
    // Shows the settings view of the current kind and fits the sheet's height to it.
    void showAppropriateSettingsView();
    // Binds the advanced similar-photos controls to the settings of the current method, and
    // fills the preprocessing pop-up and its caption for it.
    void updateBindingsInAdvancedSettingsView();

Q_SIGNALS:
    void showAdvancedSettingsForSimilarChanged();

protected:
    // Loads the settings, shows and binds the views, then starts following the kind, the method
    // and the advanced switch.
    void windowDidLoad() override;
    // Writes the edited settings to the user defaults.
    void handleDefaultButtonClick() override;

private:
    // The conditions that the similar-photos and the series-of-shots views both set: the time
    // between the photos, their size, and the same format or name.
    struct PhotoConditions {
        QSlider *timeIntervalSlider = nullptr;
        QLabel *timeIntervalLabel = nullptr;
        QComboBox *imageSizePopUp = nullptr;
        QCheckBox *sameFormatCheckbox = nullptr;
        QCheckBox *sameNameCheckbox = nullptr;
    };
    // The names of those conditions' settings in KTCompareSettings.
    struct PhotoConditionSettings {
        const char *timeInterval;
        const char *imageSize;
        const char *sameFormat;
        const char *sameName;
    };

    QWidget *makeDuplicateFilesSettingsView();
    QWidget *makeSimilarPhotosSettingsView();
    QWidget *makeSimilarPhotosBasicSettingsView();
    QWidget *makeSimilarPhotosAdvancedSettingsView();
    QWidget *makeSeriesOfShotsSettingsView();
    // Binds the controls whose settings do not depend on the similar-photos method.
    void bindFixedControls();
    // Adds the conditions' rows to `form`: the time interval under `intervalTitle`, its slider
    // starting at `sliderMinimum`, then the image size and the two checkboxes.
    static PhotoConditions addPhotoConditionRows(QFormLayout &form, const QString &intervalTitle,
                                                 int sliderMinimum);
    static void bindPhotoConditions(const PhotoConditions &controls, KTCompareSettings &settings,
                                    const PhotoConditionSettings &names);

    KTUserDefaults &m_userDefaults;
    bool m_showAdvancedSettingsForSimilar = false;
    std::shared_ptr<KTCompareSettings> m_compareSettings;
    // The conditions of the basic similar-photos view and of the series-of-shots view.
    PhotoConditions m_similarConditions;
    PhotoConditions m_seriesConditions;

    QComboBox *m_compareToFindKindPopUp = nullptr;
    QStackedWidget *m_settingsContainerView = nullptr;
    QWidget *m_noSettingsView = nullptr;

    QWidget *m_duplicateFilesSettingsView = nullptr;
    QCheckBox *m_duplicateSameNameCheckbox = nullptr;

    QWidget *m_similarPhotosSettingsView = nullptr;
    QStackedWidget *m_similarPhotosSettingsContainerView = nullptr;
    QCheckBox *m_similarPhotosAdvancedCheckbox = nullptr;
    QWidget *m_similarPhotosBasicSettingsView = nullptr;
    QDoubleSpinBox *m_similarMatchingLevelBox = nullptr;
    QWidget *m_similarPhotosAdvancedSettingsView = nullptr;
    QComboBox *m_similarPhotosMethodMatrix = nullptr;
    QCheckBox *m_similarPhotosGrayscaleCheckbox = nullptr;
    QSlider *m_similarPhotosBitmapSizeSlider = nullptr;
    QLabel *m_similarPhotosBitmapSizeLabel = nullptr;
    QSlider *m_similarPhotosBlurRadiusSlider = nullptr;
    QLabel *m_similarPhotosBlurRadiusLabel = nullptr;
    KTTaggedComboBox *m_similarPhotosPreprocessingPopUp = nullptr;
    QLabel *m_similarPhotosPreprocessingLabel = nullptr;

    QWidget *m_seriesOfShotsSettingsView = nullptr;
};
