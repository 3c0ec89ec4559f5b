#include "views/predicate/ktpredicaterowtemplates.h"

#include <QCoreApplication>

#include "views/predicate/ktautolockavoidemptystringpredicateeditorrowtemplate.h"
#include "views/predicate/ktautolockfiletypepredicateeditorrowtemplate.h"
#include "views/predicate/ktautolockmenutagpredicateeditorrowtemplate.h"
#include "views/predicate/ktavoidemptystringpredicateeditorrowtemplate.h"
#include "views/predicate/ktdatepredicateeditorrowtemplate.h"
#include "views/predicate/ktfilesizepredicateeditorrowtemplate.h"
#include "views/predicate/ktfiletypepredicateeditorrowtemplate.h"
#include "views/predicate/ktkeywordspredicateeditorrowtemplate.h"
#include "views/predicate/ktmenutagpredicateeditorrowtemplate.h"
#include "views/predicate/ktnumberpredicateeditorrowtemplate.h"

namespace ktviews {

namespace {

using Template = KTPredicateEditorRowTemplate;
using Expressions = QList<Template::Expression>;
using Constants = QList<Template::Constant>;
using Op = KTPredicateOperator;
using Templates = std::vector<std::unique_ptr<Template>>;

QString tr(const char *text) {
    return QCoreApplication::translate("KTPredicateRowTemplates", text);
}

const KTPredicateOptions kTextOptions =
    KTPredicateOption::CaseInsensitive | KTPredicateOption::DiacriticInsensitive;

QList<Template::Operator> textOperators() {
    return Template::operatorsWithTitles(
        {Op::Contains, Op::BeginsWith, Op::EndsWith, Op::EqualTo, Op::NotEqualTo});
}

QList<Template::Operator> numberOperators() {
    return Template::operatorsWithTitles({Op::EqualTo, Op::NotEqualTo, Op::GreaterThan,
                                          Op::GreaterThanOrEqualTo, Op::LessThan,
                                          Op::LessThanOrEqualTo});
}

QList<Template::Operator> equalityOperators() {
    return Template::operatorsWithTitles({Op::EqualTo, Op::NotEqualTo});
}

Constants ratings() {
    Constants constants{{tr("no rating"), 0}};
    for (int stars = 1; stars <= 5; ++stars)
        constants.append({QString(stars, QChar(0x2605)), stars});
    return constants;
}

Constants labels() {
    return {{tr("None"), 0},  {tr("Red"), 1},  {tr("Orange"), 2}, {tr("Yellow"), 3},
            {tr("Green"), 4}, {tr("Blue"), 5}, {tr("Purple"), 6}, {tr("Gray"), 7}};
}

}  // namespace

std::vector<std::unique_ptr<KTPredicateEditorRowTemplate>> filterRowTemplates() {
    Templates templates;
    templates.push_back(std::make_unique<KTAvoidEmptyStringPredicateEditorRowTemplate>(
        Expressions{{tr("File Name"), "filteredFileName"},
                    {tr("Folder Name"), "filteredFolderName"},
                    {tr("Album Name"), "filteredAlbumName"},
                    {tr("Project Name"), "filteredProjectName"},
                    {tr("Library Name"), "filteredLibraryName"},
                    {tr("Camera Maker"), "filteredCameraMaker"},
                    {tr("Camera Model"), "filteredCameraModel"},
                    {tr("Lens Model"), "filteredCameraLensModel"},
                    {tr("Color Profile"), "filteredProfileName"},
                    {tr("Editing Software"), "filteredEditingSoftware"}},
        textOperators(), Constants{}, KTPredicateModifier::Direct, kTextOptions));
    templates.push_back(std::make_unique<KTKeywordsPredicateEditorRowTemplate>(
        Expressions{{tr("Keywords"), "filteredKeywords"}},
        Template::operatorsWithTitles({Op::Contains, Op::BeginsWith, Op::EndsWith, Op::EqualTo}),
        Constants{}, KTPredicateModifier::Direct, kTextOptions));
    templates.push_back(std::make_unique<KTMenuTagPredicateEditorRowTemplate>(
        Expressions{{tr("Rating"), "filteredRating"}}, numberOperators(), ratings()));
    templates.push_back(std::make_unique<KTMenuTagPredicateEditorRowTemplate>(
        Expressions{{tr("Label"), "filteredFileLabel"}}, equalityOperators(), labels()));
    templates.push_back(
        std::make_unique<Template>(Expressions{{tr("Flagged"), "filterIsFlagged"},
                                               {tr("Rejected"), "filterIsRejected"},
                                               {tr("Marked"), "filterIsMarked"},
                                               {tr("Locked"), "filterIsLocked"},
                                               {tr("Missing"), "filterIsMissing"},
                                               {tr("Flash Fired"), "filteredIsFlashFired"}},
                                   Template::operatorsWithTitles({Op::EqualTo}),
                                   Constants{{tr("yes"), true}, {tr("no"), false}}));
    templates.push_back(std::make_unique<KTFileTypePredicateEditorRowTemplate>(
        Expressions{{tr("File Type"), "filteredIsJPEGFile"}}, equalityOperators(),
        Constants{{tr("JPEG"), 0},
                  {tr("RAW"), 1},
                  {tr("JPEG or RAW"), 2},
                  {tr("Image"), 3},
                  {tr("Video"), 4}}));
    templates.push_back(std::make_unique<KTFileSizePredicateEditorRowTemplate>(
        Expressions{{tr("File Size"), "filteredFileSize"}},
        Template::operatorsWithTitles({Op::GreaterThan, Op::LessThan})));
    templates.push_back(std::make_unique<KTNumberPredicateEditorRowTemplate>(
        Expressions{{tr("Width"), "filteredImageWidth"},
                    {tr("Height"), "filteredImageHeight"},
                    {tr("Resolution"), "filteredImageResolution"},
                    {tr("Exposure Time"), "filteredExposureTime"},
                    {tr("F-Number"), "filteredFNumber"},
                    {tr("Focal Length"), "filteredFocalLength"},
                    {tr("ISO Speed"), "filteredISOSpeedRating"}},
        numberOperators()));
    templates.push_back(std::make_unique<KTMenuTagPredicateEditorRowTemplate>(
        Expressions{{tr("Orientation"), "filteredCanvasFormat"}}, equalityOperators(),
        Constants{{tr("Landscape"), 0}, {tr("Portrait"), 1}, {tr("Square"), 2}}));
    templates.push_back(std::make_unique<KTDatePredicateEditorRowTemplate>(
        Expressions{{tr("Capture Date"), "filteredCaptureDate"},
                    {tr("Creation Date"), "filteredFileCreationDate"},
                    {tr("Modification Date"), "filteredFileModificationDate"}},
        QList<Template::Operator>{{tr("is"), Op::EqualTo}},
        Constants{{tr("within the last"), 0},
                  {tr("on"), 1},
                  {tr("before"), 2},
                  {tr("after"), 3},
                  {tr("today"), 4},
                  {tr("yesterday"), 5},
                  {tr("this week"), 6},
                  {tr("this month"), 7},
                  {tr("this year"), 8}}));
    return templates;
}

std::vector<std::unique_ptr<KTPredicateEditorRowTemplate>> autoLockRowTemplates() {
    Templates templates;
    templates.push_back(std::make_unique<KTAutoLockAvoidEmptyStringPredicateEditorRowTemplate>(
        Expressions{{tr("File Name"), "autoLockFileName"},
                    {tr("Folder Name"), "autoLockFolderName"},
                    {tr("Album Name"), "autoLockAlbumName"},
                    {tr("Project Name"), "autoLockProjectName"},
                    {tr("Library Name"), "autoLockLibraryName"}},
        textOperators(), Constants{}, KTPredicateModifier::Direct, kTextOptions));
    // Stored as text, so any keyword is the predicate's own ANY rather than code.
    templates.push_back(std::make_unique<KTAutoLockAvoidEmptyStringPredicateEditorRowTemplate>(
        Expressions{{tr("Keywords"), "autoLockKeywords"}},
        Template::operatorsWithTitles({Op::Contains, Op::BeginsWith, Op::EndsWith, Op::EqualTo}),
        Constants{}, KTPredicateModifier::Any, kTextOptions));
    templates.push_back(std::make_unique<KTAutoLockMenuTagPredicateEditorRowTemplate>(
        Expressions{{tr("Rating"), "autoLockRating"}}, numberOperators(), ratings()));
    templates.push_back(std::make_unique<KTAutoLockMenuTagPredicateEditorRowTemplate>(
        Expressions{{tr("Label"), "autoLockFileLabel"}}, equalityOperators(), labels()));
    templates.push_back(std::make_unique<KTAutoLockFileTypePredicateEditorRowTemplate>(
        Expressions{{tr("File Type"), "autoLockIsJPEGFile"}}, equalityOperators(),
        Constants{{tr("JPEG"), 0}, {tr("RAW"), 1}, {tr("Video"), 2}}));
    return templates;
}

}  // namespace ktviews
