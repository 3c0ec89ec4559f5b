/*
 * Builds one widget that shows a style's controls side by side: a grid of painted looks, with a
 * strip of real widgets below it. The constructor first fills a table of rows, each pairing a
 * drawing function with one optional state per column, and then places the live widgets at a
 * height worked out from the number of rows. On a paint event the table is walked and each
 * function gets its cell and state; it fills in a style option by hand and passes it to the
 * current style together with a hidden widget that carries the variant property. Callers receive
 * the result as a plain shared QWidget.
 */
#include "screenshots_themedcontrols.h"

#include <functional>
#include <optional>
#include <type_traits>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEnterEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QSplitter>
#include <QStyleOption>

#include "controls/ktcolors.h"
#include "controls/ktdarksegmentedcontrol.h"
#include "controls/ktmethodbutton.h"
#include "controls/ktrecessedpopup.h"
#include "controls/ktshowhideareabutton.h"
#include "controls/ktstyle.h"
#include "controls/kttablecornerview.h"
#include "controls/kttoolbarbutton.h"

namespace {

constexpr int kLabelWidth = 150;
constexpr int kCellWidth = 150;
constexpr int kRowHeight = 34;

// Short names for the two flags that the state combinations in buildRows are put together from.
const QStyle::State kEnabled = QStyle::State_Enabled;
const QStyle::State kActive = QStyle::State_Active;

// The order matters: entry n heads the cells drawn from element n of a row's states. The count of
// six is also written out in the constructor's width and in the heading loop of paintEvent, so a
// new column has to be added in all three places.
const char *const kColumns[] = {"idle",     "default / on",    "pressed",
                                "disabled", "inactive window", "mixed / focused / small"};

// One row: how a cell of the control is drawn in a state, and the state of each column (none
// where the control has no such state).
struct Row {
    QString title;
    // Called during painting between save and restore, so it may change the pen or other painter
    // settings freely. The rectangle is the cell already inset from its neighbours.
    std::function<void(QPainter &, const QRect &, QStyle::State)> draw;
    // Matched to kColumns by position. An empty optional leaves its cell blank but still holds the
    // place, so later states stay under their headings.
    std::vector<std::optional<QStyle::State>> states;
};

// Paints the style's looks with options made by hand, so that the inactive-window column shows
// beside the others in one picture.
class Gallery : public QWidget {
public:
    Gallery() {
        setAutoFillBackground(true);
        // Has to run before the next two steps, since both addWidgets and the height passed to
        // resize depend on the size of m_rows.
        buildRows();
        addWidgets();
        // The six columns give a width of 150 + 900 + 20 = 1070. The 150 added below the rows
        // leaves space for the live widgets, so it must grow if addWidgets places anything lower.
        resize(kLabelWidth + 6 * kCellWidth + 20, 40 + int(m_rows.size()) * kRowHeight + 150);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setPen(KTColors::white(0.8));
        for (int column = 0; column < 6; ++column)
            painter.drawText(QRect(kLabelWidth + column * kCellWidth, 8, kCellWidth, 20),
                             Qt::AlignCenter, QString::fromLatin1(kColumns[column]));
        for (int index = 0; index < int(m_rows.size()); ++index) {
            const Row &row = m_rows[index];
            // Rows begin below the headings, which end at y = 28. Row 0 starts at 36 and row 1 at
            // 70.
            const int y = 36 + index * kRowHeight;
            painter.setPen(KTColors::white(0.8));
            painter.drawText(QRect(10, y, kLabelWidth - 10, kRowHeight),
                             Qt::AlignLeft | Qt::AlignVCenter, row.title);
            for (int column = 0; column < int(row.states.size()); ++column) {
                if (!row.states[column]) continue;
                // Insets the cell by 10 on the left and right and 5 above and below, leaving 130
                // by 24. Column 2 of row 1, for example, starts at x = 150 + 300 + 10 = 460 and y
                // = 70 + 5 = 75.
                const QRect cell(kLabelWidth + column * kCellWidth + 10, y + 5, kCellWidth - 20,
                                 kRowHeight - 10);
                // Keeps what one cell does to the painter, such as the pen set by the text field
                // rows, from reaching the next.
                painter.save();
                row.draw(painter, cell, *row.states[column]);
                painter.restore();
            }
        }
    }

private:
    // Makes the widget that is handed to the style as the one being drawn, so that its class and
    // variant property can be looked up there. The gallery is its parent and deletes it, which
    // keeps the raw pointers captured by the drawing functions valid for as long as the rows can
    // be painted.
    template <typename Widget>
    Widget *carrier(const char *variant) {
        Widget *widget;
        // QHeaderView needs an orientation and cannot be constructed from a parent alone. The test
        // is made at compile time, so the general branch is never instantiated for it.
        if constexpr (std::is_same_v<Widget, QHeaderView>)
            widget = new QHeaderView(Qt::Horizontal, this);
        else
            widget = new Widget(this);
        // An explicitly hidden child stays hidden when its parent is shown; without this the
        // carriers would appear on top of the painted grid.
        widget->hide();
        widget->setProperty(KTStyle::kVariantProperty, QString::fromLatin1(variant));
        return widget;
    }

    // Fills m_rows from top to bottom in the order in which the rows are painted. The functions
    // stored here run later, in paintEvent, so they capture the carrier pointer and flags by value
    // rather than refer to loop variables that are gone by then.
    void buildRows() {
        const QStyle::State idle = kEnabled | kActive;
        const QStyle::State pressed = idle | QStyle::State_Sunken;
        // Disabled is expressed by leaving out State_Enabled. State_Active stays, so this column
        // differs from idle in that one flag and does not also look like an inactive window.
        const QStyle::State disabled = kActive;
        const QStyle::State inactive = kEnabled;
        for (const char *variant : {"dark", "blue", "base", ""}) {
            QPushButton *button = carrier<QPushButton>(variant);
            // Wrapped in QLatin1String so that the characters are compared; a plain == on two char
            // pointers would compare addresses.
            const bool dark = QLatin1String(variant) == QLatin1String("dark");
            m_rows.push_back({*variant ? QStringLiteral("%1 button").arg(QLatin1String(variant))
                                       : QStringLiteral("plain button"),
                              [this, button, dark](QPainter &p, const QRect &r, QStyle::State s) {
                                  QStyleOptionButton option;
                                  // Moves the bottom edge so that the height becomes 23 whatever
                                  // the cell height is: with a cell of 24 the edge goes up by 1.
                                  // The rows below use the same form with their own heights.
                                  option.rect = r.adjusted(0, 0, 0, -(r.height() - 23));
                                  option.state = s;
                                  option.text = QStringLiteral("Compare");
                                  // The second column is the default button.
                                  if (dark && (s & QStyle::State_On)) {
                                      // State_On only marks the second column here. It is
                                      // exchanged for the DefaultButton feature and then cleared,
                                      // as otherwise the style would be asked for a checked
                                      // button.
                                      option.features |= QStyleOptionButton::DefaultButton;
                                      option.state &= ~QStyle::State_On;
                                  }
                                  style()->drawControl(QStyle::CE_PushButton, &option, &p, button);
                              },
                              {idle, dark ? std::optional(idle | QStyle::State_On) : std::nullopt,
                               pressed, disabled, inactive, std::nullopt}});
        }
        QCheckBox *box = carrier<QCheckBox>("dark");
        m_rows.push_back({QStringLiteral("dark check box"),
                          [this, box](QPainter &p, const QRect &r, QStyle::State s) {
                              QStyleOptionButton option;
                              option.rect = r;
                              option.state = s;
                              option.text = QStringLiteral("Merge groups");
                              // The option is not initialised from a widget, so the gallery's
                              // palette has to be passed on by hand.
                              option.palette = palette();
                              style()->drawControl(QStyle::CE_CheckBox, &option, &p, box);
                          },
                          {idle | QStyle::State_Off, idle | QStyle::State_On,
                           pressed | QStyle::State_Off, disabled | QStyle::State_On,
                           inactive | QStyle::State_On, idle | QStyle::State_NoChange}});
        QRadioButton *radio = carrier<QRadioButton>("dark");
        m_rows.push_back(
            {QStringLiteral("dark radio button"),
             [this, radio](QPainter &p, const QRect &r, QStyle::State s) {
                 QStyleOptionButton option;
                 option.rect = r;
                 option.state = s;
                 option.text = QStringLiteral("Histogram");
                 option.palette = palette();
                 style()->drawControl(QStyle::CE_RadioButton, &option, &p, radio);
             },
             {idle | QStyle::State_Off, idle | QStyle::State_On, pressed | QStyle::State_Off,
              disabled | QStyle::State_On, inactive | QStyle::State_On, std::nullopt}});
        for (const char *variant : {"dark", "base"}) {
            QComboBox *combo = carrier<QComboBox>(variant);
            m_rows.push_back(
                {QStringLiteral("%1 pop-up").arg(QLatin1String(variant)),
                 [this, combo](QPainter &p, const QRect &r, QStyle::State s) {
                     QStyleOptionComboBox option;
                     option.rect = r.adjusted(0, 0, 0, -(r.height() - 22));
                     option.state = s;
                     option.currentText = QStringLiteral("Similar photos");
                     // The sixth column reduces the height from 22 to 19, the height also given to
                     // the live pop-ups in addWidgets. The flag stays in the state, so the style
                     // sees it too.
                     if (s & QStyle::State_Small) option.rect.setHeight(19);
                     style()->drawComplexControl(QStyle::CC_ComboBox, &option, &p, combo);
                     // The complex control covers the frame and arrow, while the current text is a
                     // separate element and has to be drawn after it.
                     style()->drawControl(QStyle::CE_ComboBoxLabel, &option, &p, combo);
                 },
                 {idle, std::nullopt, pressed, disabled, inactive, idle | QStyle::State_Small}});
        }
        for (const char *variant : {"dark", "zoom"}) {
            QSlider *slider = carrier<QSlider>(variant);
            const bool zoom = QLatin1String(variant) == QLatin1String("zoom");
            m_rows.push_back(
                {QStringLiteral("%1 slider").arg(QLatin1String(variant)),
                 [this, slider, zoom](QPainter &p, const QRect &r, QStyle::State s) {
                     QStyleOptionSlider option;
                     option.rect = r;
                     // State_On is again just a marker, here for a slider with nothing to slide
                     // over, and is removed before the style sees the state.
                     option.state = s & ~QStyle::State_On;
                     option.orientation = Qt::Horizontal;
                     // The minimum is left at 0, so the marked column gets the empty range 0 to 0
                     // and the others 0 to 100.
                     option.maximum = (s & QStyle::State_On) ? 0 : 100;
                     option.sliderPosition = option.sliderValue = 40;
                     option.tickPosition = zoom ? QSlider::NoTicks : QSlider::TicksBelow;
                     option.tickInterval = 10;
                     option.subControls = QStyle::SC_All;
                     // A pressed slider needs more than State_Sunken: the active sub-control tells
                     // the style which part is held down. The scroller rows do the same with their
                     // own slider part.
                     if (s & QStyle::State_Sunken)
                         option.activeSubControls = QStyle::SC_SliderHandle;
                     style()->drawComplexControl(QStyle::CC_Slider, &option, &p, slider);
                 },
                 {idle, std::nullopt, pressed, disabled, inactive,
                  zoom ? std::optional(idle | QStyle::State_On) : std::nullopt}});
        }
        for (const char *variant : {"dark", "predicate"}) {
            QLineEdit *field = carrier<QLineEdit>(variant);
            m_rows.push_back({QStringLiteral("%1 text field").arg(QLatin1String(variant)),
                              [this, field](QPainter &p, const QRect &r, QStyle::State s) {
                                  QStyleOptionFrame option;
                                  option.rect = r.adjusted(0, 0, 0, -(r.height() - 22));
                                  option.state = s;
                                  option.lineWidth = 1;
                                  option.palette = palette();
                                  style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &p,
                                                         field);
                                  // The primitive is only the panel; a real line edit paints its
                                  // text itself, so a sample is drawn here, 6 pixels in from the
                                  // left edge.
                                  p.setPen(KTColors::white(2.0 / 3.0));
                                  p.drawText(option.rect.adjusted(6, 0, 0, 0), Qt::AlignVCenter,
                                             QStringLiteral("IMG_0042"));
                              },
                              {idle, std::nullopt, std::nullopt, disabled, inactive,
                               idle | QStyle::State_HasFocus}});
        }
        QHeaderView *header = carrier<QHeaderView>("dark");
        m_rows.push_back({QStringLiteral("table header"),
                          [this, header](QPainter &p, const QRect &r, QStyle::State s) {
                              QStyleOptionHeader option;
                              option.rect = r.adjusted(0, 0, 0, -(r.height() - 20));
                              option.state = s;
                              option.orientation = Qt::Horizontal;
                              option.text = QStringLiteral("Name");
                              // Describes a section with neighbours on both sides, rather than the
                              // first, the last or the only one.
                              option.position = QStyleOptionHeader::Middle;
                              style()->drawControl(QStyle::CE_HeaderSection, &option, &p, header);
                              style()->drawControl(QStyle::CE_HeaderLabel, &option, &p, header);
                          },
                          {idle, std::nullopt, pressed, std::nullopt, inactive, std::nullopt}});
        for (const char *variant : {"flat", "gray"}) {
            QScrollBar *bar = carrier<QScrollBar>(variant);
            m_rows.push_back({QStringLiteral("%1 scroller").arg(QLatin1String(variant)),
                              [this, bar](QPainter &p, const QRect &r, QStyle::State s) {
                                  QStyleOptionSlider option;
                                  // Makes a bar 10 high, centred in the cell: 7 above and 7 below
                                  // add up to the 24 available.
                                  option.rect = QRect(r.x(), r.y() + 7, r.width(), 10);
                                  option.state = s;
                                  option.orientation = Qt::Horizontal;
                                  option.maximum = 300;
                                  // With a range of 300 and a page of 100, the visible part is 100
                                  // of 400, a quarter of the content, and position 120 is 40
                                  // percent of the way along.
                                  option.pageStep = 100;
                                  option.sliderPosition = option.sliderValue = 120;
                                  option.palette = palette();
                                  if (s & QStyle::State_Sunken)
                                      option.activeSubControls = QStyle::SC_ScrollBarSlider;
                                  style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &p,
                                                              bar);
                              },
                              {idle, std::nullopt, pressed, std::nullopt, inactive, std::nullopt}});
        }
    }

    // The controls that are widgets of their own, live.
    void addWidgets() {
        // Starts 10 below the space reserved for the rows. The fifteen rows built above put it at
        // 40 + 510 + 10 = 560.
        const int top = 40 + int(m_rows.size()) * kRowHeight + 10;
        auto *segments = new KTDarkSegmentedControl(this);
        for (const char *label : {"All", "Marked", "Unmarked"})
            segments->addSegment(QString::fromLatin1(label));
        segments->setSelectedSegment(1);
        segments->move(kLabelWidth, top);
        // Taken after the segments have been added, so that the hint can allow for their labels.
        segments->resize(segments->sizeHint());

        auto *recessed = new KTRecessedPopup(this);
        recessed->addItems({QStringLiteral("Sort by Name"), QStringLiteral("Sort by Date")});
        recessed->setGeometry(kLabelWidth + 2 * kCellWidth, top, 130, 19);
        auto *hovered = new KTRecessedPopup(this);
        hovered->addItems({QStringLiteral("Sort by Date")});
        hovered->setGeometry(kLabelWidth + 3 * kCellWidth, top, 130, 19);
        // No mouse pointer can be relied on when a picture is taken, so the hover look is brought
        // about by an enter event made by hand.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        // sendEvent delivers at once and does not take ownership, which is why an event on the
        // stack is fine here; postEvent would need one on the heap.
        QCoreApplication::sendEvent(hovered, &enter);

        QPixmap picture(32, 32);
        picture.fill(KTColors::white(0.55));
        // Shows three states side by side: unchecked, checked and disabled.
        for (int index = 0; index < 3; ++index) {
            auto *method = new KTMethodButton(this);
            method->setIcon(QIcon(picture));
            method->setText(QStringList{QStringLiteral("Duplicates"), QStringLiteral("Similar"),
                                        QStringLiteral("Series")}
                                .at(index));
            method->setChecked(index == 1);
            method->setEnabled(index != 2);
            method->move(kLabelWidth + index * 100, top + 30);
            // Sets a minimum width of 90 and keeps the hinted height, since the 0 never wins. The
            // buttons are 100 apart, so a hint wider than that would run into the next one.
            method->resize(method->sizeHint().expandedTo(QSize(90, 0)));
        }
        // The checked button comes first and the unchecked one second, as with the show and hide
        // buttons below.
        for (int index = 0; index < 2; ++index) {
            auto *toolbar = new KTToolbarButton(this);
            toolbar->setText(index == 0 ? QStringLiteral("Info") : QStringLiteral("Path Bar"));
            toolbar->setIcon(QIcon(picture));
            toolbar->setCheckable(true);
            toolbar->setChecked(index == 0);
            // Starts at x = 480, to the right of the three method buttons, the last of which
            // begins at 350.
            toolbar->setGeometry(kLabelWidth + 330 + index * 80, top + 30, 70, 60);
        }
        for (int index = 0; index < 2; ++index) {
            auto *showHide = new KTShowHideAreaButton(this);
            showHide->setChecked(index == 0);
            showHide->setGeometry(kLabelWidth + 520 + index * 40, top + 40, 22, 15);
        }
        auto *corner = new KTTableCornerView(this);
        corner->setGeometry(kLabelWidth + 620, top + 40, 15, 20);
    }

    std::vector<Row> m_rows;
};

}  // namespace

// The shared pointer owns the gallery, so it must not be given a parent that would delete it as
// well. As with any widget, the application object has to exist before this is called.
std::shared_ptr<QWidget> themedControlsGallery() { return std::make_shared<Gallery>(); }
