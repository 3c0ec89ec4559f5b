#include "app/ktwindowgeometry.h"

#include <algorithm>
#include <optional>

#include <QGuiApplication>
#include <QScreen>
#include <QVariantList>
#include <QVariantMap>
#include <QWidget>

#include "platform/ktuserdefaults.h"

namespace {

// Far beyond any desktop, and small enough that no sum of these overflows an int.
constexpr int kLargestCoordinate = 1'000'000;
// Far beyond any window manager's border and title bar.
constexpr int kLargestMargin = 500;

std::optional<int> numberIn(const QVariant &value, int lowest, int highest) {
    bool ok = false;
    const qint64 number = value.toLongLong(&ok);
    if (!ok || number < lowest || number > highest) return std::nullopt;
    return int(number);
}

}  // namespace

namespace ktapp {

QRect windowGeometryFittedInside(const QRect &geometry, const QMargins &margins,
                                 const QRect &area) {
    QRect frame = geometry.marginsAdded(margins);
    frame.setSize(frame.size().boundedTo(area.size()));
    if (frame.right() > area.right()) frame.moveRight(area.right());
    if (frame.bottom() > area.bottom()) frame.moveBottom(area.bottom());
    // Last, so that they win over the right and bottom edges: the title bar stays reachable.
    if (frame.left() < area.left()) frame.moveLeft(area.left());
    if (frame.top() < area.top()) frame.moveTop(area.top());
    return frame.marginsRemoved(margins);
}

void storeWindowGeometry(const QWidget &window, KTUserDefaults &defaults, const QString &key) {
    // Maximized by the window manager rather than by the program, a window may not know its
    // other size; its whole size then comes back, maximized again.
    const QRect normal =
        window.normalGeometry().isValid() ? window.normalGeometry() : window.geometry();
    const QRect frame = window.frameGeometry();
    const QRect client = window.geometry();
    defaults.setObject(
        key, QVariantMap{
                 {QStringLiteral("x"), normal.x()},
                 {QStringLiteral("y"), normal.y()},
                 {QStringLiteral("width"), normal.width()},
                 {QStringLiteral("height"), normal.height()},
                 {QStringLiteral("maximized"), window.isMaximized()},
                 {QStringLiteral("frame"),
                  QVariantList{client.left() - frame.left(), client.top() - frame.top(),
                               frame.right() - client.right(), frame.bottom() - client.bottom()}}});
}

bool restoreWindowGeometry(QWidget &window, const KTUserDefaults &defaults, const QString &key) {
    const QVariantMap stored = defaults.dictionaryForKey(key);
    const auto coordinate = [&](const char *name) {
        return numberIn(stored.value(QLatin1String(name)), -kLargestCoordinate, kLargestCoordinate);
    };
    const auto length = [&](const char *name) {
        return numberIn(stored.value(QLatin1String(name)), 1, kLargestCoordinate);
    };
    const std::optional<int> x = coordinate("x");
    const std::optional<int> y = coordinate("y");
    const std::optional<int> width = length("width");
    const std::optional<int> height = length("height");
    if (!x || !y || !width || !height) return false;
    const QRect geometry(*x, *y, *width, *height);

    // A frame the window manager no longer draws, or one never measured, counts as none.
    QMargins margins;
    const QVariantList frame = stored.value(QStringLiteral("frame")).toList();
    if (frame.size() == 4) {
        const auto margin = [&](int index) {
            return numberIn(frame.at(index), 0, kLargestMargin).value_or(0);
        };
        margins = QMargins(margin(0), margin(1), margin(2), margin(3));
    }

    const QScreen *screen = QGuiApplication::screenAt(geometry.center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return false;
    window.setGeometry(windowGeometryFittedInside(geometry, margins, screen->availableGeometry()));
    if (stored.value(QStringLiteral("maximized")).toBool())
        window.setWindowState(window.windowState() | Qt::WindowMaximized);
    return true;
}

}  // namespace ktapp
