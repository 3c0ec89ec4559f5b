#include "views/review/ktsummarylabel.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

const QString kLongName = QStringLiteral("A") + QString(140, QChar('x')) + QStringLiteral(".JPG");
const QString kLine = kLongName + QStringLiteral(" | 2.4 MB | 4000 x 3000 | 5/12/19");

qreal widthOf(const KTSummaryLabel &label, const QString &text) {
    return QFontMetricsF(label.font()).horizontalAdvance(text);
}

}  // namespace

// A line that fits is shown whole; a long file name is shortened with "…" in its middle so that
// the size, dimensions and date stay whole and the line fits the label.
TEST(KTSummaryLabel, LongNameIsElidedAndTheOtherFactsStay) {
    KTSummaryLabel label;
    label.setSummary(kLine);
    label.resize(2000, 20);
    label.show();
    EXPECT_EQ(label.shownSummary(), kLine);

    label.resize(400, 20);
    const QString shown = label.shownSummary();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Axx")));
    EXPECT_TRUE(shown.endsWith(QStringLiteral("x.JPG | 2.4 MB | 4000 x 3000 | 5/12/19")))
        << shown.toStdString();
    EXPECT_LE(widthOf(label, shown), 400);
    // What is drawn is the shortened line, in the info texts' greys.
    QTextDocument drawn;
    drawn.setHtml(label.text());
    EXPECT_EQ(drawn.toPlainText(), shown);

    // So narrow that the other facts alone overflow: the line is cut at its end.
    label.resize(120, 20);
    EXPECT_TRUE(label.shownSummary().endsWith(QChar(0x2026)));
    EXPECT_LE(widthOf(label, label.shownSummary()), 120);

    label.setSummary(QString());
    EXPECT_TRUE(label.text().isEmpty());
    label.resize(300, 20);
    EXPECT_TRUE(label.text().isEmpty());
}

// Two labels side by side in equal columns: a long line never widens its column into the other.
TEST(KTSummaryLabel, LongLineKeepsItsColumn) {
    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *left = new KTSummaryLabel;
    auto *right = new KTSummaryLabel;
    layout->addWidget(left, 1);
    layout->addWidget(right, 1);
    left->setSummary(kLine);
    right->setSummary(QStringLiteral("IMG_0042.JPG | 2.4 MB"));
    window.resize(800, 30);
    window.show();
    EXPECT_EQ(left->width(), 400);
    EXPECT_EQ(right->x(), 400);
    EXPECT_LE(widthOf(*left, left->shownSummary()), 400);
    EXPECT_EQ(right->shownSummary(), QStringLiteral("IMG_0042.JPG | 2.4 MB"));
}
