#include "controls/ktsheetrecord.h"

#include <functional>

#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QString>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// How far the middle of the sheet's client area lies from the middle of its window's.
QPoint offCentre(const QWidget &sheet, const QWidget &window) {
    return sheet.geometry().center() - window.geometry().center();
}

// A sheet stays over the middle of its window whatever the window does after the sheet came up:
// the window manager may maximize a window it has only just mapped, after the launch's sheet
// was placed over the smaller window.
TEST(KTSheetRecord, SheetStaysCentredOverItsWindow) {
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const struct {
        const char *change;
        std::function<void(QWidget &)> apply;
    } cases[] = {
        {"resized", [](QWidget &window) { window.resize(700, 520); }},
        {"moved", [&](QWidget &window) { window.move(available.topLeft() + QPoint(60, 40)); }},
        {"maximized", [](QWidget &window) { window.showMaximized(); }},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.change);
        QWidget window;
        window.setGeometry(QRect(available.topLeft() + QPoint(10, 10), QSize(300, 220)));
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        auto *sheet = new QDialog(&window);
        sheet->resize(200, 100);
        ktcontrols::setAttachedSheet(&window, sheet);
        sheet->open();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
        const QRect before = window.geometry();

        testCase.apply(window);
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.geometry() != before; }));
        EXPECT_TRUE(QTest::qWaitFor([&] {
            return offCentre(*sheet, window).manhattanLength() <= 2;
        })) << "the sheet stands "
            << offCentre(*sheet, window).x() << ", " << offCentre(*sheet, window).y()
            << " off the window's middle";
        sheet->reject();
    }
}

// A sheet comes up over the middle of its window wherever it stood before (the dialog places
// itself from frames it can only guess until the window manager has framed the windows).
TEST(KTSheetRecord, SheetComesUpCentredOverItsWindow) {
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget window;
    window.setGeometry(QRect(available.topLeft() + QPoint(40, 30), QSize(500, 400)));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QDialog sheet(&window);
    sheet.resize(200, 100);
    sheet.move(available.topLeft());
    ktcontrols::setAttachedSheet(&window, &sheet);
    sheet.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    EXPECT_TRUE(QTest::qWaitFor([&] { return offCentre(sheet, window).manhattanLength() <= 2; }))
        << "the sheet stands " << offCentre(sheet, window).x() << ", "
        << offCentre(sheet, window).y() << " off the window's middle";
    sheet.reject();
}

// A sheet that changes its own size (a settings sheet that shows more or fewer controls for
// another choice) stays over the middle of its window, growing and shrinking alike.
TEST(KTSheetRecord, SheetThatResizesItselfStaysCentred) {
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget window;
    window.setGeometry(QRect(available.topLeft() + QPoint(40, 30), QSize(600, 500)));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QDialog sheet(&window);
    sheet.resize(300, 200);
    ktcontrols::setAttachedSheet(&window, &sheet);
    sheet.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    ASSERT_TRUE(QTest::qWaitFor([&] { return offCentre(sheet, window).manhattanLength() <= 2; }));
    for (const QSize size : {QSize(300, 307), QSize(300, 253), QSize(420, 150)}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        sheet.resize(size);
        ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.size() == size; }));
        EXPECT_TRUE(QTest::qWaitFor([&] {
            return offCentre(sheet, window).manhattanLength() <= 2;
        })) << "the sheet stands "
            << offCentre(sheet, window).x() << ", " << offCentre(sheet, window).y()
            << " off the window's middle";
    }
    sheet.reject();
}

}  // namespace
