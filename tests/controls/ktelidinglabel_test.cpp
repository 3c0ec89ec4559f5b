// The eliding label: what it shows at each width, and how a layout short of room squeezes it.
#include "controls/ktelidinglabel.h"

#include <cmath>

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

const QString kLine = QStringLiteral("12 of 24 selected - 2.3 MB on disk");
const QChar kEllipsis(0x2026);

}  // namespace

// A line that fits shows whole; one that does not is cut once, at the end the label asks for,
// and what is left reads whole and fits.
TEST(KTElidingLabel, ShowsWhatFitsCutAtOneEnd) {
    KTElidingLabel label;
    label.setAlignment(Qt::AlignCenter);
    label.setText(kLine);
    const int whole = int(std::ceil(QFontMetricsF(label.font()).horizontalAdvance(kLine)));
    struct Case {
        int width;
        Qt::TextElideMode mode;
        bool cut;
    } cases[] = {
        {whole + 40, Qt::ElideRight, false}, {whole, Qt::ElideRight, false},
        {whole / 2, Qt::ElideRight, true},   {whole - 5, Qt::ElideRight, true},
        {whole / 2, Qt::ElideLeft, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " mode " << int(c.mode));
        label.setElideMode(c.mode);
        label.resize(c.width, label.sizeHint().height());
        const QString shown = label.shownText();
        EXPECT_EQ(label.text(), kLine);
        EXPECT_LE(QFontMetricsF(label.font()).horizontalAdvance(shown), c.width);
        if (!c.cut) {
            EXPECT_EQ(shown, kLine);
            continue;
        }
        ASSERT_EQ(shown.count(kEllipsis), 1) << shown.toStdString();
        if (c.mode == Qt::ElideRight) {
            EXPECT_TRUE(shown.endsWith(kEllipsis));
            EXPECT_TRUE(kLine.startsWith(shown.chopped(1))) << shown.toStdString();
        } else {
            EXPECT_TRUE(shown.startsWith(kEllipsis));
            EXPECT_TRUE(kLine.endsWith(shown.mid(1))) << shown.toStdString();
        }
    }
}

// Between buttons that leave it less than its line's width, the label gives up the end of its
// line and keeps the counts; it never asks for more than an ellipsis of room.
TEST(KTElidingLabel, ALayoutShortOfRoomSqueezesItFirst) {
    QWidget bar;
    auto *layout = new QHBoxLayout(&bar);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *label = new KTElidingLabel(&bar);
    label->setAlignment(Qt::AlignCenter);
    label->setText(kLine);
    const int whole = label->fontMetrics().horizontalAdvance(kLine);
    for (int i = 0; i < 3; ++i) layout->addWidget(new QPushButton(QStringLiteral("Button"), &bar));
    layout->addStretch();
    layout->addWidget(label);
    layout->addStretch();
    for (int i = 0; i < 3; ++i) layout->addWidget(new QPushButton(QStringLiteral("Button"), &bar));
    EXPECT_LE(label->minimumSizeHint().width(),
              label->fontMetrics().horizontalAdvance(kEllipsis) + 2);
    EXPECT_EQ(label->minimumSizeHint().height(), label->sizeHint().height());

    bar.resize(layout->sizeHint().width() - whole / 4, 30);
    bar.show();
    layout->activate();
    EXPECT_LT(label->width(), whole);
    const QString shown = label->shownText();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("12 of 24 selected"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(kEllipsis)) << shown.toStdString();
    // The buttons keep their titles' room.
    for (QPushButton *button : bar.findChildren<QPushButton *>())
        EXPECT_GE(button->width(), button->sizeHint().width());
}
