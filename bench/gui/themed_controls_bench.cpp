// Painting a window full of themed controls — dark, blue and default buttons, check boxes, radio
// buttons, pop-ups, dark and zoom sliders, dark and predicate fields, a table with a dark header
// and thin grey scroll bars, a thin split view, a segmented control and the toolbar buttons —
// with KTStyle, against the same window painted by plain Fusion. Both windows share the dark
// palette and are painted alternately into offscreen images in the same run.
//
//   cmake --preset bench && cmake --build --preset bench --target themed_controls_bench
//   QT_QPA_PLATFORM=offscreen build/bench/bench/themed_controls_bench [--runs 200] [--copies 4]
#include <cstdio>
#include <memory>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QSplitter>
#include <QStyleFactory>
#include <QTableWidget>

#include "../benchstats.h"
#include "../benchusage.h"
#include "controls/ktapplicationlook.h"
#include "controls/ktdarksegmentedcontrol.h"
#include "controls/ktrecessedpopup.h"
#include "controls/ktstyle.h"
#include "controls/kttoolbarbutton.h"
#include "guibenchsupport.h"

namespace {

using benchstats::median;

// Tags the widget with the variant name as a dynamic property and hands back the same pointer with
// its own type, so a control can be created, tagged and passed to addWidget() in one expression.
template <typename Widget>
Widget *themed(Widget *widget, const char *variant) {
    widget->setProperty(KTStyle::kVariantProperty, QString::fromLatin1(variant));
    return widget;
}

// One block of every themed control, in `layout` from row `row`.
void addControls(QGridLayout &layout, int row) {
    // One list serves both combo boxes, the recessed pop-up and the segmented control.
    const QStringList items = {QStringLiteral("Duplicate files"), QStringLiteral("Similar photos"),
                               QStringLiteral("Series of shots")};
    auto *compare = themed(new QPushButton(QStringLiteral("Compare")), "dark");
    // Outside a dialog, default buttons don't compete, so each copy of the block keeps its own.
    compare->setDefault(true);
    // The controls are created without a parent; adding them to the layout makes them children of
    // its window, which then deletes them.
    layout.addWidget(compare, row, 0);
    layout.addWidget(themed(new QPushButton(QStringLiteral("Cancel")), "dark"), row, 1);
    layout.addWidget(themed(new QPushButton(QStringLiteral("Back")), "blue"), row, 2);
    layout.addWidget(themed(new QPushButton(QStringLiteral("Results")), "base"), row, 3);
    auto *check = themed(new QCheckBox(QStringLiteral("Merge similar groups")), "dark");
    check->setChecked(true);
    layout.addWidget(check, row + 1, 0);
    auto *mixed = themed(new QCheckBox(QStringLiteral("Mixed")), "dark");
    mixed->setTristate(true);
    mixed->setCheckState(Qt::PartiallyChecked);
    layout.addWidget(mixed, row + 1, 1);
    auto *radio = themed(new QRadioButton(QStringLiteral("Bitmap")), "dark");
    // Checked before it has a parent. Radio buttons under one parent uncheck each other at the
    // moment one is checked, so doing this after addWidget() would leave only the last copy's
    // button marked.
    radio->setChecked(true);
    layout.addWidget(radio, row + 1, 2);
    layout.addWidget(themed(new QRadioButton(QStringLiteral("Histogram")), "dark"), row + 1, 3);
    auto *popUp = themed(new QComboBox, "dark");
    popUp->addItems(items);
    layout.addWidget(popUp, row + 2, 0);
    auto *base = themed(new QComboBox, "base");
    base->addItems(items);
    layout.addWidget(base, row + 2, 1);
    auto *recessed = new KTRecessedPopup;
    recessed->addItems(items);
    layout.addWidget(recessed, row + 2, 2);
    auto *segments = new KTDarkSegmentedControl;
    for (const QString &item : items) segments->addSegment(item);
    segments->setSelectedSegment(1);
    layout.addWidget(segments, row + 2, 3);
    auto *slider = themed(new QSlider(Qt::Horizontal), "dark");
    slider->setTickPosition(QSlider::TicksBelow);
    // With the range 0 to 100 this gives 11 ticks: 0, 10, up to 100.
    slider->setTickInterval(10);
    slider->setRange(0, 100);
    slider->setValue(40);
    layout.addWidget(slider, row + 3, 0, 1, 2);
    auto *zoom = themed(new QSlider(Qt::Horizontal), "zoom");
    // No range is set here: 70 fits QSlider's default of 0 to 99.
    zoom->setValue(70);
    layout.addWidget(zoom, row + 3, 2, 1, 2);
    layout.addWidget(themed(new QLineEdit(QStringLiteral("IMG_0042")), "dark"), row + 4, 0, 1, 2);
    layout.addWidget(themed(new QLineEdit(QStringLiteral("contains")), "predicate"), row + 4, 2, 1,
                     2);
    auto *toolbar = new KTToolbarButton;
    toolbar->setText(QStringLiteral("Info"));
    // Must come before setChecked(), which Qt buttons ignore while they are not checkable.
    toolbar->setCheckable(true);
    toolbar->setChecked(true);
    layout.addWidget(toolbar, row + 5, 0);

    auto *splitter = themed(new QSplitter(Qt::Horizontal), "dark");
    // The cells stay empty, but 40 rows are far more than a block has height for, so the vertical
    // bar has something to scroll.
    auto *table = new QTableWidget(40, 4);
    table->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Size"),
                                      QStringLiteral("Date"), QStringLiteral("Path")});
    // Header and scroll bars are widgets of their own and don't inherit the table's property, so
    // each is tagged separately.
    themed(table->horizontalHeader(), "dark");
    themed(table->verticalScrollBar(), "gray");
    themed(table->horizontalScrollBar(), "gray");
    themed(table, "gray");
    table->setShowGrid(false);
    splitter->addWidget(table);
    auto *other = new QTableWidget(40, 2);
    themed(other->verticalScrollBar(), "flat");
    splitter->addWidget(other);
    // The last of the seven grid rows a block takes, row to row + 6; makeWindow() steps by the
    // same number.
    layout.addWidget(splitter, row + 6, 0, 1, 4);
}

std::unique_ptr<QWidget> makeWindow(int copies) {
    auto window = std::make_unique<QWidget>();
    auto *layout = new QGridLayout(window.get());
    // Copy 2, for example, starts at grid row 14, just below row 13, the last of copy 1. A row
    // added to the block needs a larger step here, or copies overlap.
    for (int copy = 0; copy < copies; ++copy) addControls(*layout, copy * 7);
    window->resize(900, 260 * copies);
    return window;
}

// Returns milliseconds: 2,500,000 ns gives 2.5. render() paints the window and its children before
// returning, so the timer covers the whole paint, while the fill stays outside it.
double paintOnce(QWidget &window, QImage &target) {
    target.fill(Qt::black);
    QElapsedTimer timer;
    timer.start();
    window.render(&target);
    return double(timer.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char **argv) {
    // Runs before the QApplication exists, so a command line answered here ends the program
    // without starting the GUI.
    if (const auto answer = benchusage::answerCommandLine(
            argc, argv,
            "usage: themed_controls_bench [--runs 200] [--copies 4]\n"
            "A window of --copies copies of every themed control painted with the\n"
            "application's style, against the same window on plain Fusion, --runs times.\n",
            {{"--runs", true}, {"--copies", true}}, nullptr))
        return *answer;
    const guibench::Start bench(argc, argv, {});
    QApplication app(argc, argv);
    const int runs = int(bench.option("--runs", 200));
    const int copies = int(bench.option("--copies", 4));
    ktcontrols::installApplicationLook(app);

    // The baseline: the same controls, each on plain Fusion under the same palette.
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    // Declared after the style and so destroyed before it: setStyle() doesn't take ownership, and
    // the widgets must not outlive the style they point to.
    auto plain = makeWindow(copies);
    plain->setStyle(fusion.get());
    // A style set on a widget doesn't reach its children. The search is recursive, so it also
    // finds the headers, scroll bars and viewports inside the tables.
    for (QWidget *child : plain->findChildren<QWidget *>()) child->setStyle(fusion.get());
    auto styled = makeWindow(copies);
    plain->show();
    styled->show();
    // Lets the pending show and layout events run now rather than inside the first timed paint.
    QApplication::processEvents();

    // Created only after the window is shown, because the layout's minimum size can make it larger
    // than makeWindow() asked for.
    QImage target(styled->size(), QImage::Format_ARGB32_Premultiplied);
    // A warm-up of each, so that fonts and glyph caches are ready.
    paintOnce(*styled, target);
    paintOnce(*plain, target);
    std::vector<double> styledTimes, plainTimes;
    for (int run = 0; run < runs; ++run) {
        // Taking turns spreads a slowdown during the run over both series instead of one.
        styledTimes.push_back(paintOnce(*styled, target));
        plainTimes.push_back(paintOnce(*plain, target));
    }
    // A few stalled paints hardly move a median: 2, 2 and 50 ms give 2, where the mean would be
    // 18.
    const double styledMedian = median(styledTimes), plainMedian = median(plainTimes);
    std::printf("window %d x %d, %d blocks of controls, %d runs\n", styled->width(),
                styled->height(), copies, runs);
    std::printf("KTStyle paint   median %.3f ms\n", styledMedian);
    std::printf("Fusion paint    median %.3f ms\n", plainMedian);
    // Above 1 means KTStyle is slower: 3 ms against 2 ms prints 1.50. A zero baseline prints 0.00
    // instead of dividing by zero.
    std::printf("ratio KTStyle / Fusion %.2f\n",
                plainMedian > 0 ? styledMedian / plainMedian : 0.0);
    return 0;
}
