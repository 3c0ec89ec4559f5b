/*
 * Builds one tips page as a column of three labels and fills it on request. The setters call
 * view() first, because the label pointers stay null until loadView() has run. Colours are set
 * afterwards in ktViewDidLoad(), on the finished page, and the labels take them from there.
 */
#include "views/tipspalette/kttipspalettepagecontroller.h"

#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>
#include <QWidget>

#include "controls/ktcolors.h"

KTTipsPalettePageController::KTTipsPalettePageController(QObject *parent)
    : KTViewController(parent) {}

QWidget *KTTipsPalettePageController::loadView() {
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(20, 16, 20, 8);
    layout->setSpacing(10);

    m_pageImageView = new QLabel(page);
    m_pageImageView->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_pageImageView);

    m_pageHeaderLabel = new QLabel(page);
    m_pageHeaderLabel->setWordWrap(true);
    QFont headerFont = m_pageHeaderLabel->font();
    headerFont.setBold(true);
    // Relative to the label's default font: 10 points become 12.5.
    headerFont.setPointSizeF(headerFont.pointSizeF() * 1.25);
    m_pageHeaderLabel->setFont(headerFont);
    layout->addWidget(m_pageHeaderLabel);

    m_pageTextLabel = new QLabel(page);
    m_pageTextLabel->setWordWrap(true);
    m_pageTextLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The texts are plain: a "<" in a translation must not turn into markup.
    m_pageTextLabel->setTextFormat(Qt::PlainText);
    m_pageHeaderLabel->setTextFormat(Qt::PlainText);
    // The text takes the spare height through its stretch of 1, so the picture and header stay
    // together above it.
    layout->addWidget(m_pageTextLabel, 1);
    return page;
}

void KTTipsPalettePageController::ktViewDidLoad() {
    KTViewController::ktViewDidLoad();
    // The page is grabbed into a picture for the slide: it paints its own dark background so the
    // picture is never transparent.
    QWidget *page = view();
    page->setAutoFillBackground(true);
    // A copy of the page's palette: nothing changes on screen until setPalette() below.
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, KTColors::darkContentBackgroundColor());
    palette.setColor(QPalette::WindowText, KTColors::white(0.9));
    page->setPalette(palette);
}

void KTTipsPalettePageController::setImage(const QImage &image) {
    view();
    // The label does not scale its contents, so the picture keeps its own size, centred.
    m_pageImageView->setPixmap(QPixmap::fromImage(image));
}

void KTTipsPalettePageController::setHeader(const QString &header) {
    view();
    m_pageHeaderLabel->setText(header);
}

void KTTipsPalettePageController::setText(const QString &text) {
    view();
    m_pageTextLabel->setText(text);
}
