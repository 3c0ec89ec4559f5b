#include "browser/ktcelltextattributes.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

#include "controls/ktsystemfonts.h"

namespace {

const QRectF kRect(10.25, 6, 120, 18);

struct Target {
    qreal ratio = 1;
    // Dots per inch of the image; 0 keeps QImage's own.
    int dpi = 0;
    Qt::LayoutDirection direction = Qt::LayoutDirectionAuto;
};

QImage blankImage(const Target &target) {
    QImage image((QSizeF(150, 30) * target.ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(target.ratio);
    if (target.dpi > 0) {
        image.setDotsPerMeterX(qRound(target.dpi / 0.0254));
        image.setDotsPerMeterY(qRound(target.dpi / 0.0254));
    }
    image.fill(QColor(40, 90, 40));
    return image;
}

// What a plain QPainter::drawText() of the cut text draws, which cell texts must match.
QImage drawnByQt(const QString &text, const KTCellTextAttributes &attributes,
                 const Target &target) {
    QImage image = blankImage(target);
    QPainter painter(&image);
    painter.setLayoutDirection(target.direction);
    painter.setFont(attributes.text.font);
    painter.setPen(attributes.text.foregroundColor);
    // Cut with the metrics of the image it is drawn on.
    const QString shown = QFontMetricsF(painter.font(), &image)
                              .elidedText(text, attributes.truncation, kRect.width());
    painter.drawText(
        kRect.translated(0, -attributes.text.baselineOffset),
        int(attributes.alignment | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip), shown);
    return image;
}

QImage drawnByCell(const QString &text, const KTCellTextAttributes &attributes,
                   const Target &target) {
    QImage image = blankImage(target);
    QPainter painter(&image);
    painter.setLayoutDirection(target.direction);
    ktbrowser::drawCellText(painter, text, kRect, attributes);
    return image;
}

KTCellTextAttributes attributes(Qt::Alignment alignment, Qt::TextElideMode truncation,
                                qreal pointSize = ktcontrols::kSystemFontSize) {
    return ktbrowser::cellTextAttributes(pointSize, Qt::white, alignment, truncation);
}

}  // namespace

// Cell texts keep their laid-out lines between paints; what they draw must stay exactly what
// drawText() draws, on every kind of painter, the first time and from the kept line.
TEST(KTCellTextAttributes, DrawsThePixelsOfDrawText) {
    const QString longName = QStringLiteral("A_rather_long_file_name_from_a_camera_0001.JPG");
    struct Case {
        QString text;
        KTCellTextAttributes attributes;
        Target target;
    } cases[] = {
        {QStringLiteral("IMG_000123.JPG"), attributes(Qt::AlignHCenter, Qt::ElideMiddle), {}},
        {longName, attributes(Qt::AlignHCenter, Qt::ElideMiddle), {}},
        {longName, attributes(Qt::AlignLeft, Qt::ElideRight, 11), {}},
        {QStringLiteral("12.03.2014 4000 × 3000 4.2 MB"),
         attributes(Qt::AlignRight, Qt::ElideRight),
         {}},
        {QStringLiteral("IMG_000123.JPG"), attributes(Qt::AlignHCenter, Qt::ElideMiddle), {2}},
        {longName, attributes(Qt::AlignRight, Qt::ElideMiddle), {2}},
        {QStringLiteral("IMG_000123.JPG"), attributes(Qt::AlignHCenter, Qt::ElideMiddle), {1.5}},
        {QStringLiteral("IMG_000123.JPG"), attributes(Qt::AlignHCenter, Qt::ElideMiddle), {1, 192}},
        // drawText() turns tabs and line breaks of a single line into spaces.
        {QStringLiteral("tab\there\nand there "), attributes(Qt::AlignHCenter, Qt::ElideRight), {}},
        {QStringLiteral(" trailing spaces  "), attributes(Qt::AlignRight, Qt::ElideRight), {}},
        // Mixed directions lay out by the painter's direction; a right-to-left painter mirrors
        // the alignment.
        {QStringLiteral("مرحبا abc.jpg"), attributes(Qt::AlignHCenter, Qt::ElideMiddle), {}},
        {QStringLiteral("مرحبا abc.jpg"),
         attributes(Qt::AlignHCenter, Qt::ElideMiddle),
         {1, 0, Qt::LeftToRight}},
        {QStringLiteral(" مرحبا abc "), attributes(Qt::AlignRight, Qt::ElideMiddle), {}},
        {QStringLiteral("IMG_000123.JPG"),
         attributes(Qt::AlignLeft, Qt::ElideMiddle),
         {1, 0, Qt::RightToLeft}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.text.toStdString() << " alignment " << int(c.attributes.alignment)
                     << " ratio " << c.target.ratio << " dpi " << c.target.dpi << " direction "
                     << int(c.target.direction));
        const QImage expected = drawnByQt(c.text, c.attributes, c.target);
        EXPECT_EQ(drawnByCell(c.text, c.attributes, c.target), expected);
        EXPECT_EQ(drawnByCell(c.text, c.attributes, c.target), expected);
    }
}

TEST(KTCellTextAttributes, APreparedTextStillDrawsAsEachPainterLaysItOut) {
    const QString text = QStringLiteral("IMG_004711.JPG");
    const KTCellTextAttributes centred = attributes(Qt::AlignHCenter, Qt::ElideMiddle);
    QWidget widget;
    ktbrowser::prepareCellText(text, kRect, centred, &widget);
    // Another resolution, another direction of mixed text, then the widget's own kind again.
    for (const Target &target : {Target{1, 192}, Target{1, 0, Qt::RightToLeft}, Target{}}) {
        SCOPED_TRACE(testing::Message() << "dpi " << target.dpi);
        EXPECT_EQ(drawnByCell(text, centred, target), drawnByQt(text, centred, target));
    }
    const QString mixed = QStringLiteral("مرحبا abc.jpg");
    ktbrowser::prepareCellText(mixed, kRect, centred, &widget);
    EXPECT_EQ(drawnByCell(mixed, centred, {}), drawnByQt(mixed, centred, {}));
}
