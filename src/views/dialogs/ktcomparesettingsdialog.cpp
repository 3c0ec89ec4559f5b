/*
 * Builds the sheet's widgets in the constructor, without reading a setting, and ties them to a
 * KTCompareSettings once the window is loaded. From then on control and data run in a circle: a
 * bound control writes to the settings object, its change signals come back to the dialog, and the
 * dialog switches pages or binds the advanced controls anew. The private make methods fill in the
 * member pointers that the binding and page-switching methods use later, so all pages exist from
 * the start. The settings pointer is null until loading, which is why the methods that can be
 * called earlier test it first.
 */
#include "views/dialogs/ktcomparesettingsdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "controls/ktpropertybinding.h"
#include "controls/ktstyle.h"
#include "controls/kttaggedcombobox.h"
#include "engine/ktcomparesettings.h"
#include "platform/ktuserdefaults.h"

namespace {

// The bindings below ask for their transformers by these names, so the strings must match the
// registered ones exactly. The slider transformers serve a "value" property, the string ones a
// label's "text".
const QString kQualitySliderTransformer = QStringLiteral("KTRequiredQualitySliderTransformer");
const QString kQualityStringTransformer = QStringLiteral("KTRequiredQualityStringTransformer");
const QString kBlurStringTransformer = QStringLiteral("KTRequiredBlurStringTransformer");
const QString kTimeIntervalSliderTransformer =
    QStringLiteral("KTRequiredTimeIntervalSliderTransformer");
const QString kTimeIntervalStringTransformer =
    QStringLiteral("KTRequiredTimeIntervalStringTransformer");

// Bitmap sizes 16 to 80 pixels (position × 8 + 16).
constexpr int kLastBitmapSizePosition = 8;
// The blur slider is bound without a transformer, so its position is the radius itself, 0 to 10.
// The bitmap-size and time-gap sliders show positions that a transformer converts.
constexpr int kLargestBlurRadius = 10;
// The time-gap positions run from 24 hours at 0 to none at 18; -1 is no time condition.
constexpr int kLastTimeIntervalPosition = 18;

// The sheet's buttons, boxes, pop-ups and sliders take the dark look of the dialogs.
void useDarkLook(QWidget &control) {
    control.setProperty(KTStyle::kVariantProperty, QStringLiteral("dark"));
}

// The slider is made without a parent; the layout it is put into gives it one.
QSlider *makeSlider(int minimum, int maximum) {
    auto *slider = new QSlider(Qt::Horizontal);
    useDarkLook(*slider);
    slider->setRange(minimum, maximum);
    // QSlider's default page step is 10, which would cross a range such as 0 to 8 in one click.
    // With 1, each click in the groove moves to the neighbouring position.
    slider->setPageStep(1);
    slider->setTickPosition(QSlider::TicksBelow);
    slider->setMinimumWidth(160);
    return slider;
}

// A slider with its value as text beside it.
QWidget *sliderRow(QSlider *slider, QLabel *label) {
    // Adding the slider and the label to this layout makes them children of the row, and the row
    // in turn gets its parent when the caller adds it to a form.
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(slider, 1);
    // Room for a long text is reserved up front, so that the slider does not change its length
    // while the text beside it changes during a drag. This is a minimum: a still wider text would
    // widen the label.
    label->setMinimumWidth(
        label->fontMetrics().horizontalAdvance(QStringLiteral("88 minutes and less")));
    layout->addWidget(label);
    return row;
}

// The image-size conditions in the order of their numbers, so a list's index is the number.
QComboBox *makeImageSizePopUp() {
    auto *popUp = new QComboBox;
    useDarkLook(*popUp);
    popUp->addItem(KTCompareSettingsDialog::tr("Any size"));
    popUp->addItem(KTCompareSettingsDialog::tr("Same size"));
    popUp->addItem(KTCompareSettingsDialog::tr("Same aspect ratio"));
    return popUp;
}

// Giving `view` to the layout's constructor installs it there, so `view` owns the layout and must
// not have one already.
QFormLayout *makeFormLayout(QWidget *view) {
    auto *form = new QFormLayout(view);
    form->setContentsMargins(0, 0, 0, 0);
    // The default policy depends on the platform's style, and some styles keep fields at their
    // size hint. Setting it here lets the slider rows fill the width everywhere.
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    return form;
}

}  // namespace

KTCompareSettingsDialog::KTCompareSettingsDialog(QWidget *parent)
    : KTCompareSettingsDialog(KTUserDefaults::standardUserDefaults(), parent) {}

// `userDefaults` is only kept by reference here; windowDidLoad() reads it. Until then the controls
// show their widgets' initial values, not the user's settings.
KTCompareSettingsDialog::KTCompareSettingsDialog(KTUserDefaults &userDefaults, QWidget *parent)
    : KTDialogController(parent), m_userDefaults(userDefaults) {
    setWindowTitle(tr("Compare"));

    m_compareToFindKindPopUp = new QComboBox;

    useDarkLook(*m_compareToFindKindPopUp);
    // The pop-up's index is bound directly to the kind, so the entries must stay in the order of
    // the kinds' numbers. An entry put in the middle would give the stored numbers after it
    // another meaning.
    m_compareToFindKindPopUp->addItem(tr("Duplicate Files"));
    m_compareToFindKindPopUp->addItem(tr("Similar Photos"));
    m_compareToFindKindPopUp->addItem(tr("Series of Shots"));
    auto *kindRow = new QHBoxLayout;
    kindRow->addWidget(new QLabel(tr("Find:")));
    kindRow->addWidget(m_compareToFindKindPopUp, 1);

    m_settingsContainerView = new QStackedWidget;
    m_noSettingsView = new QWidget;
    // The order of the pages does not matter, because showAppropriateSettingsView() picks a page
    // by its widget and not by its index.
    m_settingsContainerView->addWidget(makeDuplicateFilesSettingsView());
    m_settingsContainerView->addWidget(makeSimilarPhotosSettingsView());
    m_settingsContainerView->addWidget(makeSeriesOfShotsSettingsView());
    m_settingsContainerView->addWidget(m_noSettingsView);

    auto *resetButton = new QPushButton(tr("Reset"));
    auto *cancelButton = new QPushButton(tr("Cancel"));
    auto *compareButton = new QPushButton(tr("Compare"));
    // A push button in a QDialog is an auto-default button unless told otherwise, and would take
    // over the Enter key when it gets the focus. Turned off for Reset and Cancel, this leaves
    // Enter to Compare.
    resetButton->setAutoDefault(false);
    useDarkLook(*resetButton);
    cancelButton->setAutoDefault(false);
    useDarkLook(*cancelButton);
    compareButton->setDefault(true);
    useDarkLook(*compareButton);
    // Reset works on the settings and leaves the sheet up; the other two buttons go to the base
    // controller's slots.
    connect(resetButton, &QPushButton::clicked, this, &KTCompareSettingsDialog::reset);
    connect(cancelButton, &QPushButton::clicked, this,
            &KTCompareSettingsDialog::alternateButtonClick);
    connect(compareButton, &QPushButton::clicked, this,
            &KTCompareSettingsDialog::defaultButtonClick);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(resetButton);
    buttons->addStretch();
    buttons->addWidget(cancelButton);
    buttons->addWidget(compareButton);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(kindRow);
    layout->addWidget(m_settingsContainerView);
    layout->addStretch();
    layout->addLayout(buttons);
    // The sheet is as tall as the view it shows; resizing keeps its top-left corner, so it
    // grows and shrinks at the bottom while it hangs from the host's title bar.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// The bindings are kept in no member, so the destructor searches for them at all levels below the
// dialog.
KTCompareSettingsDialog::~KTCompareSettingsDialog() {
    // The settings may outlive the dialog in the caller's request: the bindings end before the
    // controls are torn down, so that nothing a dying control announces reaches them.
    qDeleteAll(findChildren<KTPropertyBinding *>());
}

QWidget *KTCompareSettingsDialog::makeDuplicateFilesSettingsView() {
    m_duplicateFilesSettingsView = new QWidget;
    auto *form = makeFormLayout(m_duplicateFilesSettingsView);
    auto *note = new QLabel(tr("Finds files whose contents are exactly the same."));
    note->setWordWrap(true);
    form->addRow(note);
    m_duplicateSameNameCheckbox = new QCheckBox(tr("Only files with the same name"));
    useDarkLook(*m_duplicateSameNameCheckbox);
    form->addRow(m_duplicateSameNameCheckbox);
    return m_duplicateFilesSettingsView;
}

// Both parts live in a stack of their own, and the checkbox lies below that stack, so it can be
// reached from either part.
QWidget *KTCompareSettingsDialog::makeSimilarPhotosSettingsView() {
    m_similarPhotosSettingsView = new QWidget;
    m_similarPhotosSettingsContainerView = new QStackedWidget;
    m_similarPhotosSettingsContainerView->addWidget(makeSimilarPhotosBasicSettingsView());
    m_similarPhotosSettingsContainerView->addWidget(makeSimilarPhotosAdvancedSettingsView());
    m_similarPhotosAdvancedCheckbox = new QCheckBox(tr("Show advanced settings"));
    useDarkLook(*m_similarPhotosAdvancedCheckbox);
    auto *layout = new QVBoxLayout(m_similarPhotosSettingsView);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_similarPhotosSettingsContainerView);
    layout->addWidget(m_similarPhotosAdvancedCheckbox);
    return m_similarPhotosSettingsView;
}

QWidget *KTCompareSettingsDialog::makeSimilarPhotosBasicSettingsView() {
    m_similarPhotosBasicSettingsView = new QWidget;
    auto *form = makeFormLayout(m_similarPhotosBasicSettingsView);
    m_similarMatchingLevelBox = new QDoubleSpinBox;
    // The spin box clamps to this range, so a stored 0.3 would appear as 0.5.
    m_similarMatchingLevelBox->setRange(0.5, 1.0);
    // Three decimals are needed for the step of 0.005: one step down from 1.0 is 0.995, which the
    // default of two decimals would round away.
    m_similarMatchingLevelBox->setDecimals(3);
    m_similarMatchingLevelBox->setSingleStep(0.005);
    form->addRow(tr("Matching level:"), m_similarMatchingLevelBox);
    // Starting at -1 gives this slider one position more than the series view has: 20 instead of
    // 19, the extra one being no time condition.
    m_similarConditions = addPhotoConditionRows(*form, tr("Taken within:"), -1);
    return m_similarPhotosBasicSettingsView;
}

// Only creates the controls. The preprocessing pop-up and its caption stay empty until
// updateBindingsInAdvancedSettingsView() fills them for the current method.
QWidget *KTCompareSettingsDialog::makeSimilarPhotosAdvancedSettingsView() {
    m_similarPhotosAdvancedSettingsView = new QWidget;
    auto *form = makeFormLayout(m_similarPhotosAdvancedSettingsView);
    // The methods in the order of their numbers, so the list's index is the number.
    m_similarPhotosMethodMatrix = new QComboBox;
    useDarkLook(*m_similarPhotosMethodMatrix);
    m_similarPhotosMethodMatrix->addItem(tr("Bitmap"));
    m_similarPhotosMethodMatrix->addItem(tr("Histogram"));
    form->addRow(tr("Method:"), m_similarPhotosMethodMatrix);
    m_similarPhotosGrayscaleCheckbox = new QCheckBox(tr("Grayscale"));
    useDarkLook(*m_similarPhotosGrayscaleCheckbox);
    form->addRow(m_similarPhotosGrayscaleCheckbox);
    m_similarPhotosBitmapSizeSlider = makeSlider(0, kLastBitmapSizePosition);
    m_similarPhotosBitmapSizeLabel = new QLabel;
    form->addRow(tr("Bitmap size:"),
                 sliderRow(m_similarPhotosBitmapSizeSlider, m_similarPhotosBitmapSizeLabel));
    m_similarPhotosBlurRadiusSlider = makeSlider(0, kLargestBlurRadius);
    m_similarPhotosBlurRadiusLabel = new QLabel;
    form->addRow(tr("Blur radius:"),
                 sliderRow(m_similarPhotosBlurRadiusSlider, m_similarPhotosBlurRadiusLabel));
    m_similarPhotosPreprocessingLabel = new QLabel;
    // A tagged box is used because the setting is not the index here: the histogram entries at 0,
    // 1 and 2 stand for the values 5, 4 and 3.
    m_similarPhotosPreprocessingPopUp = new KTTaggedComboBox;
    useDarkLook(*m_similarPhotosPreprocessingPopUp);
    form->addRow(m_similarPhotosPreprocessingLabel, m_similarPhotosPreprocessingPopUp);
    return m_similarPhotosAdvancedSettingsView;
}

QWidget *KTCompareSettingsDialog::makeSeriesOfShotsSettingsView() {
    m_seriesOfShotsSettingsView = new QWidget;
    auto *form = makeFormLayout(m_seriesOfShotsSettingsView);
    // Starting at 0 leaves out the position for no time condition, so a series chosen here is
    // bounded by a time gap.
    m_seriesConditions = addPhotoConditionRows(*form, tr("Time gap:"), 0);
    return m_seriesOfShotsSettingsView;
}

// The controls are returned rather than stored, because the method runs once for each of two
// views. The pointers in the result do not own anything; the form's widget does.
KTCompareSettingsDialog::PhotoConditions KTCompareSettingsDialog::addPhotoConditionRows(
    QFormLayout &form, const QString &intervalTitle, int sliderMinimum) {
    PhotoConditions controls;
    controls.timeIntervalSlider = makeSlider(sliderMinimum, kLastTimeIntervalPosition);
    controls.timeIntervalLabel = new QLabel;
    form.addRow(intervalTitle, sliderRow(controls.timeIntervalSlider, controls.timeIntervalLabel));
    controls.imageSizePopUp = makeImageSizePopUp();
    form.addRow(tr("Image size:"), controls.imageSizePopUp);
    controls.sameFormatCheckbox = new QCheckBox(tr("Only photos of the same format"));
    useDarkLook(*controls.sameFormatCheckbox);
    form.addRow(controls.sameFormatCheckbox);
    controls.sameNameCheckbox = new QCheckBox(tr("Only photos with the same name"));
    useDarkLook(*controls.sameNameCheckbox);
    form.addRow(controls.sameNameCheckbox);
    return controls;
}

// Returning early on an unchanged value also ends the round trip with the checkbox bound to this
// property. The member is set before the signal, because the slots that follow it read the member.
void KTCompareSettingsDialog::setShowAdvancedSettingsForSimilar(bool show) {
    if (m_showAdvancedSettingsForSimilar == show) return;
    m_showAdvancedSettingsForSimilar = show;
    Q_EMIT showAdvancedSettingsForSimilarChanged();
}

void KTCompareSettingsDialog::windowDidLoad() {
    KTDialogController::windowDidLoad();
    // The settings must exist before anything is bound, as the bindings take a reference to them.
    m_compareSettings = std::make_shared<KTCompareSettings>(m_userDefaults);
    bindFixedControls();
    showAppropriateSettingsView();
    updateBindingsInAdvancedSettingsView();

    // Followed only now, so that loading the settings shows and binds each view once.
    connect(m_compareSettings.get(), &KTCompareSettings::compareToFindKindChanged, this,
            &KTCompareSettingsDialog::showAppropriateSettingsView);
    // A change of method switches no page, since both methods use the same advanced part; only the
    // bindings, the pop-up's entries and the caption change.
    connect(m_compareSettings.get(), &KTCompareSettings::similarCompareMethodChanged, this,
            &KTCompareSettingsDialog::updateBindingsInAdvancedSettingsView);
    connect(this, &KTCompareSettingsDialog::showAdvancedSettingsForSimilarChanged, this, [this] {
        showAppropriateSettingsView();
        updateBindingsInAdvancedSettingsView();
    });
}

void KTCompareSettingsDialog::bindFixedControls() {
    KTCompareSettings &settings = *m_compareSettings;
    new KTPropertyBinding(*m_compareToFindKindPopUp, "currentIndex", settings, "compareToFindKind");
    // The switch is bound to the dialog and not to the settings, so saving does not store it and a
    // new dialog starts with the basic part.
    new KTPropertyBinding(*m_similarPhotosAdvancedCheckbox, "checked", *this,
                          "showAdvancedSettingsForSimilar");

    new KTPropertyBinding(*m_duplicateSameNameCheckbox, "checked", settings,
                          "duplicateOnlyTheSameName");

    new KTPropertyBinding(*m_similarMatchingLevelBox, "value", settings, "similarMatchingLevel");
    // The names go into PhotoConditionSettings by position: time interval, image size, format,
    // name. All four are plain strings, so a swapped pair would compile and bind the wrong
    // control.
    bindPhotoConditions(m_similarConditions, settings,
                        {"similarTimeInterval", "similarImageSizeCondition",
                         "similarOnlyTheSameFormat", "similarOnlyTheSameName"});
    new KTPropertyBinding(*m_similarPhotosMethodMatrix, "currentIndex", settings,
                          "similarCompareMethod");

    // The series-of-shots view has its own settings, under the captureDate names, so its
    // conditions do not disturb those of the similar photos.
    bindPhotoConditions(m_seriesConditions, settings,
                        {"captureDateTimeInterval", "captureDateImageSizeCondition",
                         "captureDateOnlyTheSameFormat", "captureDateOnlyTheSameName"});
}

void KTCompareSettingsDialog::bindPhotoConditions(const PhotoConditions &controls,
                                                  KTCompareSettings &settings,
                                                  const PhotoConditionSettings &names) {
    new KTPropertyBinding(*controls.timeIntervalSlider, "value", settings, names.timeInterval,
                          kTimeIntervalSliderTransformer);
    // The label is bound to the same setting as the slider, not to the slider. A drag changes the
    // setting, and the setting changes the text.
    new KTPropertyBinding(*controls.timeIntervalLabel, "text", settings, names.timeInterval,
                          kTimeIntervalStringTransformer);
    new KTPropertyBinding(*controls.imageSizePopUp, "currentIndex", settings, names.imageSize);
    new KTPropertyBinding(*controls.sameFormatCheckbox, "checked", settings, names.sameFormat);
    new KTPropertyBinding(*controls.sameNameCheckbox, "checked", settings, names.sameName);
}

// endWithCode() takes the focus away before this hook runs, so an edit still in progress, such as
// a typed matching level, is committed before the settings are saved.
void KTCompareSettingsDialog::handleDefaultButtonClick() {
    KTDialogController::handleDefaultButtonClick();
    if (m_compareSettings) m_compareSettings->saveToUserDefaults();
}

// No control is set here; the bound ones are left to follow the settings. The advanced switch is
// not part of the settings and has to be put back separately.
void KTCompareSettingsDialog::reset() {
    if (m_compareSettings) m_compareSettings->resetToDefaults();
    setShowAdvancedSettingsForSimilar(false);
}

void KTCompareSettingsDialog::showAppropriateSettingsView() {
    if (!m_compareSettings) return;
    // The switch below has no default case, so a kind number outside the three known ones keeps
    // this empty page.
    QWidget *view = m_noSettingsView;
    switch (m_compareSettings->compareToFindKind()) {
        case KTCompareSettings::CompareKind::Duplicates:
            view = m_duplicateFilesSettingsView;
            break;
        case KTCompareSettings::CompareKind::SimilarPhotos:
            view = m_similarPhotosSettingsView;
            break;
        case KTCompareSettings::CompareKind::SeriesOfShots:
            view = m_seriesOfShotsSettingsView;
            break;
    }

    // The inner stack is sized first, because the outer height further down comes from this view's
    // size hint, which includes the inner stack.
    if (view == m_similarPhotosSettingsView) {
        QWidget *part = m_showAdvancedSettingsForSimilar ? m_similarPhotosAdvancedSettingsView
                                                         : m_similarPhotosBasicSettingsView;
        // A stack is as tall as its tallest page; held to the shown part's height, the view
        // around it follows.
        m_similarPhotosSettingsContainerView->setCurrentWidget(part);
        m_similarPhotosSettingsContainerView->setFixedHeight(part->sizeHint().height());
        // Brings the view's layout up to date now; otherwise the size hint read below could still
        // be that of the part shown before.
        m_similarPhotosSettingsView->layout()->activate();
    }

    m_settingsContainerView->setCurrentWidget(view);
    // The empty page has no layout, so its size hint is -1 and cannot serve as a height; 0 is
    // given outright.
    m_settingsContainerView->setFixedHeight(view == m_noSettingsView ? 0
                                                                     : view->sizeHint().height());
    // At once rather than on the next pass of the event loop, so that the sheet has its new
    // height when this returns.
    layout()->activate();
}

// Works in three steps whose order matters: unbind the shared controls, refill the pop-up, then
// bind to the current method's settings.
void KTCompareSettingsDialog::updateBindingsInAdvancedSettingsView() {
    if (!m_compareSettings) return;
    const bool bitmap =
        m_compareSettings->similarCompareMethod() == KTCompareSettings::CompareMethod::Bitmap;

    // Unbound before the pop-up is emptied, or emptying it would write "no choice" to the
    // settings of the method that was shown.
    KTPropertyBinding::unbind(*m_similarPhotosGrayscaleCheckbox, "checked");
    // Each control bound at the end of this method has its line here. One left out could stay tied
    // to the settings of the method shown before.
    KTPropertyBinding::unbind(*m_similarPhotosBitmapSizeSlider, "value");
    KTPropertyBinding::unbind(*m_similarPhotosBitmapSizeLabel, "text");
    KTPropertyBinding::unbind(*m_similarPhotosBlurRadiusSlider, "value");
    KTPropertyBinding::unbind(*m_similarPhotosBlurRadiusLabel, "text");
    KTPropertyBinding::unbind(*m_similarPhotosPreprocessingPopUp, "selectedTag");

    KTTaggedComboBox &popUp = *m_similarPhotosPreprocessingPopUp;
    popUp.clear();
    if (bitmap) {
        // The tags 0 and 1 are what similarBitmapShouldAlignColors receives, as off and on.
        popUp.addItemWithTag(tr("None"), 0);
        popUp.addItemWithTag(tr("Align Colors"), 1);
    } else {
        // The tag is the number of low bits dropped from each colour level: 5 is the coarsest
        // histogram.
        popUp.addItemWithTag(tr("Low"), 5);
        // With 8-bit colour levels, dropping 4 bits leaves 16 steps per channel, against 8 steps
        // for "Low" and 32 for "High".
        popUp.addItemWithTag(tr("Normal"), 4);
        popUp.addItemWithTag(tr("High"), 3);
    }
    m_similarPhotosPreprocessingLabel->setText(bitmap ? tr("Preprocessing:")
                                                      : tr("Color Sensitivity:"));

    KTCompareSettings &settings = *m_compareSettings;
    new KTPropertyBinding(
        *m_similarPhotosGrayscaleCheckbox, "checked", settings,
        bitmap ? "similarBitmapIsGrayscaleMode" : "similarHistogramIsGrayscaleMode");
    // Each method has its own size, blur and grayscale settings, so switching to the other method
    // and back brings the earlier values up again.
    const char *bitmapSize = bitmap ? "similarBitmapBitmapSize" : "similarHistogramBitmapSize";
    new KTPropertyBinding(*m_similarPhotosBitmapSizeSlider, "value", settings, bitmapSize,
                          kQualitySliderTransformer);
    new KTPropertyBinding(*m_similarPhotosBitmapSizeLabel, "text", settings, bitmapSize,
                          kQualityStringTransformer);
    const char *blurRadius = bitmap ? "similarBitmapBlurRadius" : "similarHistogramBlurRadius";
    new KTPropertyBinding(*m_similarPhotosBlurRadiusSlider, "value", settings, blurRadius);
    new KTPropertyBinding(*m_similarPhotosBlurRadiusLabel, "text", settings, blurRadius,
                          kBlurStringTransformer);
    // Bound only after the entries are in, so that the stored tag finds its entry: a histogram
    // value of 4 selects "Normal".
    new KTPropertyBinding(
        popUp, "selectedTag", settings,
        bitmap ? "similarBitmapShouldAlignColors" : "similarHistogramTruncateBits");
}
