// Filtering a Photo List of 100,000 items from its search bar, one edit at a time, the way a
// user types a folder name: each keystroke rebuilds the rule, filters the list and shows the
// result. The baseline, in the same run, is the same rule evaluated over the same items
// directly, with no editor and no browser.
//
//   cmake --preset bench && cmake --build --preset bench --target search_filter_bench
//   QT_QPA_PLATFORM=offscreen build/bench/bench/search_filter_bench [--items 100000] [--runs 9]
#include <cstdio>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>

#include "../benchstats.h"
#include "../benchusage.h"
#include "app/ktappdefaults.h"
#include "app/ktmainwindowcontroller.h"
#include "browser/ktbrowserview.h"
#include "guibenchsupport.h"
#include "items/ktfiltereditem.h"
#include "items/ktimage.h"
#include "items/ktitemcontainer.h"
#include "items/ktlibrarymanager.h"
#include "libraries/ktinstalllibrarymodel.h"
#include "platform/ktuserdefaults.h"
#include "views/photolist/ktsearchpanelcontroller.h"
#include "views/photolist/ktstagesetupcontroller.h"
#include "views/predicate/ktpredicateeditor.h"
#include "views/predicate/ktpredicateeditorrowtemplate.h"

namespace {

using benchstats::median;

// Goes through nanoseconds because elapsed() counts whole milliseconds: 1,500,000 ns comes out as
// 1.5.
double milliseconds(const QElapsedTimer &timer) { return double(timer.nsecsElapsed()) / 1e6; }

// Builds the records in memory alone, with no photo files behind them. Ids start at 1, and every
// 500 consecutive items share a folder, so the default 100,000 items fill "Trip 0" to "Trip 199".
// Eleven of those names start with "Trip 12" (12 and 120 to 129), which is 5,500 items, against
// 111 names and 55,500 items for "Trip 1".
KTImageList makeItems(qint64 count) {
    KTImageList items;
    items.reserve(count);
    for (qint64 i = 0; i < count; ++i) {
        auto item = KTImage::imageWithID(i + 1);
        // The integer division sets the folder: i = 499 gives Trip 0/IMG_500.JPG and i = 500 gives
        // Trip 1/IMG_501.JPG.
        item->setFilePath(QStringLiteral("/photos/Trip %1/IMG_%2.JPG").arg(i / 500).arg(i + 1));
        item->setFileSize(quint64(2'000'000 + i));
        items.append(item);
    }
    return items;
}

// One edit of the typed text: a key typed, or the last one taken back.
struct Edit {
    Qt::Key key;
    // Null for a key that types nothing, such as Backspace; the key event then carries an empty
    // text.
    QChar character;
};

}  // namespace

int main(int argc, char **argv) {
    if (const auto answer = benchusage::answerCommandLine(
            argc, argv,
            "usage: search_filter_bench [--items 100000] [--runs 9]\n"
            "Filtering a Photo List of --items items from its search bar, an edit at a time,\n"
            "against the same rule evaluated directly; medians of --runs runs.\n",
            {{"--items", true}, {"--runs", true}}, nullptr))
        return *answer;
    const guibench::Start bench(argc, argv, QStringLiteral("kt.*.info=false\nkt.*.debug=false"));
    QApplication app(argc, argv);
    const qint64 count = bench.option("--items", 100'000);
    const int runs = int(bench.option("--runs", 9));
    ktlibraries::installLibraryModel();

    // Declared ahead of the settings and the manager so that it is destroyed after them: their
    // files lie in this folder, which is removed with the object.
    QTemporaryDir folder;
    KTUserDefaults defaults(folder.filePath(QStringLiteral("settings.ini")));
    ktapp::registerDefaults(defaults);
    KTLibraryManager manager(QUrl::fromLocalFile(folder.filePath(QStringLiteral("Library.dhlib"))));
    manager.prepareToUse();
    manager.readDataFromDatabase();
    const KTImageList items = makeItems(count);

    std::vector<double> edits;
    std::vector<double> direct;
    qint64 shown = 0;
    {
        // The enclosing block destroys the controller, which works on the manager, before
        // prepareToTerminate() is called on that manager below.
        KTMainWindowController controller(manager, nullptr, defaults);
        controller.showWindow();
        controller.window()->resize(1920, 1080);
        QCoreApplication::processEvents();
        controller.itemsContainer()->addItems(items);
        // Lets the work queued by adding the items run now, so that it does not fall into the
        // first timed edit.
        QCoreApplication::processEvents();
        KTStageSetupController *stage = controller.setupViewController();
        stage->performCommand("showFilterPanel:", nullptr);
        KTPredicateEditor *editor = stage->searchController()->predicateEditor();
        QComboBox *left = editor->templateForRow(0)->leftPopUp();
        const int folderName = left->findData(QStringLiteral("filteredFolderName"));
        left->setCurrentIndex(folderName);
        // setCurrentIndex() does not emit activated(), which QComboBox keeps for a choice made by
        // the user, so the signal is sent by hand.
        Q_EMIT left->activated(folderName);
        QLineEdit *field = editor->templateForRow(0)->textField();
        QCoreApplication::processEvents();

        // "Trip 12", then back to "Trip 1" and forward again: each edit changes what is shown.
        const std::vector<Edit> typing = {
            {Qt::Key_T, u't'}, {Qt::Key_R, u'r'},       {Qt::Key_I, u'i'},
            {Qt::Key_P, u'p'}, {Qt::Key_Space, u' '},   {Qt::Key_1, u'1'},
            {Qt::Key_2, u'2'}, {Qt::Key_Backspace, {}}, {Qt::Key_3, u'3'}};
        for (int run = 0; run < runs; ++run) {
            // Every run starts from an empty field; the clearing is done before the timer starts
            // and is not counted as an edit.
            field->clear();
            for (const Edit &edit : typing) {
                QElapsedTimer timer;
                timer.start();
                QKeyEvent press(QEvent::KeyPress, edit.key, Qt::NoModifier,
                                edit.character.isNull() ? QString() : QString(edit.character));
                // sendEvent() returns once the field and whatever it calls directly have handled
                // the key, so the time covers that work. Anything posted to the event loop, such
                // as a repaint, runs in processEvents() below, after the time is taken.
                QCoreApplication::sendEvent(field, &press);
                edits.push_back(milliseconds(timer));
                QCoreApplication::processEvents();

                // Read from the editor before the timer restarts, so the baseline pays only for
                // evaluating the rule and collecting the matches.
                const std::optional<KTPredicate> predicate = editor->predicate();
                timer.restart();
                KTImageList matching;
                matching.reserve(items.size());
                const auto &table = ktitems::filteredItemKeyPathTable();
                // With no predicate every item matches, so the count compared below is then that
                // of the whole list.
                for (const auto &item : items)
                    if (!predicate || table.evaluate(*predicate, *item)) matching.append(item);
                direct.push_back(milliseconds(timer));
                shown = stage->imageBrowser()->numberOfItems();
                // Checks that both timings did the same filtering. A difference is told on
                // standard error and the runs go on.
                if (shown != matching.size())
                    std::fprintf(stderr, "the browser shows %lld items, the rule %lld\n",
                                 qlonglong(shown), qlonglong(matching.size()));
            }
        }
    }
    manager.prepareToTerminate();

    // Taken over the edits of all runs together, 81 with the default 9 runs of 9 edits, so it
    // stands for a typical edit and not for the slowest one.
    const double perEdit = median(edits);
    const double baseline = median(direct);
    std::printf("filter a Photo List of %lld items from the search bar, %zu edits\n",
                qlonglong(count), edits.size());
    std::printf("%22s %14s %8s\n", "per edit (ms)", "baseline (ms)", "ratio");
    // The ratio is that of the two medians, not a median of ratios for single edits, and is
    // printed as 0 when the baseline is 0.
    std::printf("%22.3f %14.3f %8.1f\n", perEdit, baseline,
                baseline > 0 ? perEdit / baseline : 0.0);
    std::printf("target: under 50 ms an edit\n");
    return 0;
}
