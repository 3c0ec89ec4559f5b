/*
 * Builds two sets of rule-row templates, one over the "filter…" key paths and one over the
 * "autoLock…" key paths. Small helpers supply the operator lists, ratings and labels that both
 * sets share, so a change there reaches both. Each call makes new templates and hands their
 * ownership to the caller, in a form KTPredicateEditor::setRowTemplates() takes. The order of the
 * push_back calls counts: the editor lists left expressions in that order and uses the first
 * template for added rows.
 */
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

// Free functions have no tr() of their own, so the translation context is fixed here. Titles are
// looked up when a list is built; templates made before a language change keep their old titles.
QString trPredicateRowTemplates(const char *text) {
    return QCoreApplication::translate("KTPredicateRowTemplates", text);
}

// Passed to the file-name and keyword templates of both lists; the other templates keep the
// constructor's default options.
const KTPredicateOptions kTextOptions =
    KTPredicateOption::CaseInsensitive | KTPredicateOption::DiacriticInsensitive;

// Contains comes first and is therefore the choice a new operator pop-up starts with.
QList<Template::Operator> textOperators() {
    return Template::operatorsWithTitles(
        {Op::Contains, Op::BeginsWith, Op::EndsWith, Op::EqualTo, Op::NotEqualTo});
}

// The greater and less operators need values with a real order, so this list goes with ratings and
// measured numbers, not with tags such as labels.
QList<Template::Operator> numberOperators() {
    return Template::operatorsWithTitles({Op::EqualTo, Op::NotEqualTo, Op::GreaterThan,
                                          Op::GreaterThanOrEqualTo, Op::LessThan,
                                          Op::LessThanOrEqualTo});
}

QList<Template::Operator> equalityOperators() {
    return Template::operatorsWithTitles({Op::EqualTo, Op::NotEqualTo});
}

Constants ratings() {
    // Zero is added by hand because the loop's repeated star would give it an empty title.
    Constants constants{{trPredicateRowTemplates("no rating"), 0}};
    // The title repeats the star character as often as the value says: stars = 3 gives "★★★" with
    // the value 3. Together with the zero entry the values run from 0 to 5.
    for (int stars = 1; stars <= 5; ++stars)
        constants.append({QString(stars, QChar(0x2605)), stars});
    return constants;
}

// Each title is paired with its own number, so the number and not the position in the list is what
// a rule compares. Entries can change places, but a changed number gives stored rules another
// meaning.
Constants labels() {
    return {{trPredicateRowTemplates("None"), 0},   {trPredicateRowTemplates("Red"), 1},
            {trPredicateRowTemplates("Orange"), 2}, {trPredicateRowTemplates("Yellow"), 3},
            {trPredicateRowTemplates("Green"), 4},  {trPredicateRowTemplates("Blue"), 5},
            {trPredicateRowTemplates("Purple"), 6}, {trPredicateRowTemplates("Gray"), 7}};
}

}  // namespace

std::vector<std::unique_ptr<KTPredicateEditorRowTemplate>> filterRowTemplates() {
    Templates templates;
    // Being first, this is the template the editor's addRow() and insertRowAfter() use. The empty
    // Constants make the right view a text field, and the ten key paths share one operator list.
    templates.push_back(std::make_unique<KTAvoidEmptyStringPredicateEditorRowTemplate>(
        Expressions{{trPredicateRowTemplates("File Name"), "filteredFileName"},
                    {trPredicateRowTemplates("Folder Name"), "filteredFolderName"},
                    {trPredicateRowTemplates("Album Name"), "filteredAlbumName"},
                    {trPredicateRowTemplates("Project Name"), "filteredProjectName"},
                    {trPredicateRowTemplates("Library Name"), "filteredLibraryName"},
                    {trPredicateRowTemplates("Camera Maker"), "filteredCameraMaker"},
                    {trPredicateRowTemplates("Camera Model"), "filteredCameraModel"},
                    {trPredicateRowTemplates("Lens Model"), "filteredCameraLensModel"},
                    {trPredicateRowTemplates("Color Profile"), "filteredProfileName"},
                    {trPredicateRowTemplates("Editing Software"), "filteredEditingSoftware"}},
        textOperators(), Constants{}, KTPredicateModifier::Direct, kTextOptions));
    // Offers no NotEqualTo, unlike the text rows above. The modifier is Direct here, while the
    // keyword template in autoLockRowTemplates() uses Any.
    templates.push_back(std::make_unique<KTKeywordsPredicateEditorRowTemplate>(
        Expressions{{trPredicateRowTemplates("Keywords"), "filteredKeywords"}},
        Template::operatorsWithTitles({Op::Contains, Op::BeginsWith, Op::EndsWith, Op::EqualTo}),
        Constants{}, KTPredicateModifier::Direct, kTextOptions));
    // The values are chosen from a pop-up yet have an order, so the full number operators apply:
    // GreaterThanOrEqualTo with "★★★" selects the value 3.
    templates.push_back(std::make_unique<KTMenuTagPredicateEditorRowTemplate>(
        Expressions{{trPredicateRowTemplates("Rating"), "filteredRating"}}, numberOperators(),
        ratings()));
    // Label numbers are names rather than amounts, so just equal and not equal are offered.
    templates.push_back(std::make_unique<KTMenuTagPredicateEditorRowTemplate>(
        Expressions{{trPredicateRowTemplates("Label"), "filteredFileLabel"}}, equalityOperators(),
        labels()));
    // The plain template is enough, since each row compares one key path with a bool. "Locked is
    // no" becomes filterIsLocked EqualTo false. Negation is expressed by "no", so a stored
    // NotEqualTo true finds no match in this template.
    templates.push_back(std::make_unique<Template>(
        Expressions{{trPredicateRowTemplates("Flagged"), "filterIsFlagged"},
                    {trPredicateRowTemplates("Rejected"), "filterIsRejected"},
                    {trPredicateRowTemplates("Marked"), "filterIsMarked"},
                    {trPredicateRowTemplates("Locked"), "filterIsLocked"},
                    {trPredicateRowTemplates("Missing"), "filterIsMissing"},
                    {trPredicateRowTemplates("Flash Fired"), "filteredIsFlashFired"}},
        Template::operatorsWithTitles({Op::EqualTo}),
        Constants{{trPredicateRowTemplates("yes"), true}, {trPredicateRowTemplates("no"), false}}));
    // One key path stands on the left for five choices, so the constants 0 to 4 are tags of the
    // menu items and not values of a yes-or-no property.
    templates.push_back(std::make_unique<KTFileTypePredicateEditorRowTemplate>(
        Expressions{{trPredicateRowTemplates("File Type"), "filteredIsJPEGFile"}},
        equalityOperators(),
        Constants{{trPredicateRowTemplates("JPEG"), 0},
                  {trPredicateRowTemplates("RAW"), 1},
                  {trPredicateRowTemplates("JPEG or RAW"), 2},
                  {trPredicateRowTemplates("Image"), 3},
                  {trPredicateRowTemplates("Video"), 4}}));
    // No constants are passed, so hasTextField() is true and the size is typed in.
    templates.push_back(std::make_unique<KTFileSizePredicateEditorRowTemplate>(
        Expressions{{trPredicateRowTemplates("File Size"), "filteredFileSize"}},
        Template::operatorsWithTitles({Op::GreaterThan, Op::LessThan})));
    // These seven key paths share one template, so they have the same operators and a typed value.
    // A quantity that needs other operators has to go into a template of its own.
    templates.push_back(std::make_unique<KTNumberPredicateEditorRowTemplate>(
        Expressions{{trPredicateRowTemplates("Width"), "filteredImageWidth"},
                    {trPredicateRowTemplates("Height"), "filteredImageHeight"},
                    {trPredicateRowTemplates("Resolution"), "filteredImageResolution"},
                    {trPredicateRowTemplates("Exposure Time"), "filteredExposureTime"},
                    {trPredicateRowTemplates("F-Number"), "filteredFNumber"},
                    {trPredicateRowTemplates("Focal Length"), "filteredFocalLength"},
                    {trPredicateRowTemplates("ISO Speed"), "filteredISOSpeedRating"}},
        numberOperators()));
    templates.push_back(std::make_unique<KTMenuTagPredicateEditorRowTemplate>(
        Expressions{{trPredicateRowTemplates("Orientation"), "filteredCanvasFormat"}},
        equalityOperators(),
        Constants{{trPredicateRowTemplates("Landscape"), 0},
                  {trPredicateRowTemplates("Portrait"), 1},
                  {trPredicateRowTemplates("Square"), 2}}));
    // The operator pop-up has the single entry "is", and the real choice lies in the tags 0 to 8,
    // so a row reads "Capture Date is within the last". The title is written out here and
    // translated in this file's context instead of coming from operatorsWithTitles().
    templates.push_back(std::make_unique<KTDatePredicateEditorRowTemplate>(
        Expressions{{trPredicateRowTemplates("Capture Date"), "filteredCaptureDate"},
                    {trPredicateRowTemplates("Creation Date"), "filteredFileCreationDate"},
                    {trPredicateRowTemplates("Modification Date"), "filteredFileModificationDate"}},
        QList<Template::Operator>{{trPredicateRowTemplates("is"), Op::EqualTo}},
        Constants{{trPredicateRowTemplates("within the last"), 0},
                  {trPredicateRowTemplates("on"), 1},
                  {trPredicateRowTemplates("before"), 2},
                  {trPredicateRowTemplates("after"), 3},
                  {trPredicateRowTemplates("today"), 4},
                  {trPredicateRowTemplates("yesterday"), 5},
                  {trPredicateRowTemplates("this week"), 6},
                  {trPredicateRowTemplates("this month"), 7},
                  {trPredicateRowTemplates("this year"), 8}}));
    return templates;
}

// A shorter set than filterRowTemplates(): names, keywords, rating, label and file type, with no
// rows for flags, size, dimensions, orientation or dates.
std::vector<std::unique_ptr<KTPredicateEditorRowTemplate>> autoLockRowTemplates() {
    Templates templates;
    templates.push_back(std::make_unique<KTAutoLockAvoidEmptyStringPredicateEditorRowTemplate>(
        Expressions{{trPredicateRowTemplates("File Name"), "autoLockFileName"},
                    {trPredicateRowTemplates("Folder Name"), "autoLockFolderName"},
                    {trPredicateRowTemplates("Album Name"), "autoLockAlbumName"},
                    {trPredicateRowTemplates("Project Name"), "autoLockProjectName"},
                    {trPredicateRowTemplates("Library Name"), "autoLockLibraryName"}},
        textOperators(), Constants{}, KTPredicateModifier::Direct, kTextOptions));
    // Stored as text, so any keyword is the predicate's own ANY rather than code.
    templates.push_back(std::make_unique<KTAutoLockAvoidEmptyStringPredicateEditorRowTemplate>(
        Expressions{{trPredicateRowTemplates("Keywords"), "autoLockKeywords"}},
        Template::operatorsWithTitles({Op::Contains, Op::BeginsWith, Op::EndsWith, Op::EqualTo}),
        Constants{}, KTPredicateModifier::Any, kTextOptions));
    // Takes its values from the same ratings() as the filter list, so a star count has the same
    // number in both; labels() does likewise for the next template.
    templates.push_back(std::make_unique<KTAutoLockMenuTagPredicateEditorRowTemplate>(
        Expressions{{trPredicateRowTemplates("Rating"), "autoLockRating"}}, numberOperators(),
        ratings()));
    templates.push_back(std::make_unique<KTAutoLockMenuTagPredicateEditorRowTemplate>(
        Expressions{{trPredicateRowTemplates("Label"), "autoLockFileLabel"}}, equalityOperators(),
        labels()));
    // The tags differ from those in filterRowTemplates(): 2 is "Video" here but "JPEG or RAW"
    // there, where "Video" is 4. A tag must not be carried from one list to the other.
    templates.push_back(std::make_unique<KTAutoLockFileTypePredicateEditorRowTemplate>(
        Expressions{{trPredicateRowTemplates("File Type"), "autoLockIsJPEGFile"}},
        equalityOperators(),
        Constants{{trPredicateRowTemplates("JPEG"), 0},
                  {trPredicateRowTemplates("RAW"), 1},
                  {trPredicateRowTemplates("Video"), 2}}));
    return templates;
}

}  // namespace ktviews
