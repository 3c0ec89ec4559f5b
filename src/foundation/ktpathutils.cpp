/*
 * Takes paths apart at their slashes and puts them together again, so that folders are compared by
 * whole names and not by raw text. Containment is judged in two layers: pathInsideBase counts the
 * depth of a relative part as text, and fileInsideBase then follows the links of an existing file
 * and compares where it ends with a base resolved beforehand by resolvedBasePath. No state is kept
 * between calls.
 */
#include "foundation/ktpathutils.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace ktfoundation {

namespace {

// No name split at slashes can equal this, so as a first component it marks an absolute path
// unambiguously.
const QString kRoot = QStringLiteral("/");

QStringList pathComponents(const QString &path) {
    QStringList components = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (path.startsWith(QLatin1Char('/'))) components.prepend(kRoot);
    return components;
}

QString pathFromComponents(const QStringList &components) {
    if (components.isEmpty()) return {};
    // The root already is a slash: joining it like a name would turn "/", "a", "b" into "//a/b".
    if (components.first() == kRoot) return kRoot + components.mid(1).join(QLatin1Char('/'));
    return components.join(QLatin1Char('/'));
}

}  // namespace

std::optional<QString> commonPathForPaths(const QStringList &paths) {
    if (paths.isEmpty()) return std::nullopt;
    if (paths.size() == 1) return paths.first();

    // Every path takes part: judging only the smallest and the largest path misses a middle
    // one that parts from them inside a component, as /a/b-x/y does from /a/b and /a/b/z.
    const QString *smallest = &paths.first();
    for (const QString &path : paths) {
        if (path.compare(*smallest, Qt::CaseInsensitive) < 0) smallest = &path;
    }
    const QStringList spelling = pathComponents(*smallest);
    // Can only shrink from here, so it stays a valid length for `spelling`. For /a/b, /a/b/z and
    // /a/b-x/y it goes 3, 3, 2, which gives "/a".
    qsizetype shared = spelling.size();
    for (const QString &path : paths) {
        const QStringList components = pathComponents(path);
        qsizetype same = 0;
        while (same < std::min(shared, components.size()) &&
               spelling[same].compare(components[same], Qt::CaseInsensitive) == 0) {
            ++same;
        }
        shared = same;
        if (shared == 0) return std::nullopt;
    }
    return pathFromComponents(spelling.mid(0, shared));
}

std::optional<QUrl> commonURLForURLs(const QList<QUrl> &urls) {
    if (urls.isEmpty()) return std::nullopt;
    if (urls.size() == 1) return urls.first();
    QStringList paths;
    paths.reserve(urls.size());
    // Only the paths are compared; scheme and host play no part once there are two or more URLs.
    for (const QUrl &url : urls) paths.append(url.path());
    const std::optional<QString> common = commonPathForPaths(paths);
    if (!common) return std::nullopt;
    return QUrl::fromLocalFile(*common);
}

bool hasPrefixPath(const QString &path, const QString &prefix) {
    if (prefix.isEmpty() || !path.startsWith(prefix)) return false;
    const QStringList prefixComponents = pathComponents(prefix);
    const QStringList components = pathComponents(path);
    const qsizetype k = prefixComponents.size();
    if (k == 0 || components.size() < k) return false;
    // The text already matched, so every earlier component is equal and only the last can be cut
    // short: for /a/bc and /a/b, "bc" differs from "b".
    return components[k - 1] == prefixComponents.last();
}

std::optional<QString> pathInsideBase(const QString &base, const QString &part) {
    if (part.startsWith(u'/') || part.contains(QChar(0))) return std::nullopt;
    qsizetype depth = 0;
    for (const QStringView component : QStringView(part).split(u'/', Qt::SkipEmptyParts)) {
        if (component == u".") continue;
        depth += component == u".." ? -1 : 1;
        // Checked at each step, since a later name would hide the climb: "../x" ends at depth 0
        // and "../x/y" at 1.
        if (depth < 0) return std::nullopt;
    }
    // A part that comes back to the base would make the base itself, a folder, the file.
    if (depth == 0) return std::nullopt;
    return QDir::cleanPath(base + u'/' + part);
}

QString resolvedBasePath(const QString &trustedFolder, const QString &base) {
    // Cleaning drops a trailing slash, without which a `base` equal to the folder would fail the
    // prefix test.
    const QString trusted = QDir::cleanPath(trustedFolder);
    const QString cleanBase = QDir::cleanPath(base);
    if (trusted.isEmpty() || !hasPrefixPath(cleanBase, trusted)) return {};
    const QString canonical = QFileInfo(trusted).canonicalFilePath();
    if (canonical.isEmpty()) return {};
    return QDir::cleanPath(canonical + u'/' + cleanBase.mid(trusted.size()));
}

std::optional<QString> fileInsideBase(const QString &base, const QString &resolvedBase,
                                      const QString &part) {
    std::optional<QString> path = pathInsideBase(base, part);
    if (!path) return std::nullopt;
    const QFileInfo info(*path);
    if (!info.exists()) return path;
    if (!info.isFile() || resolvedBase.isEmpty()) return std::nullopt;
    // The closing slash keeps /data/lib-old/x from passing as inside /data/lib.
    const QString inside = resolvedBase.endsWith(u'/') ? resolvedBase : resolvedBase + u'/';
    const QString canonical = info.canonicalFilePath();
    if (canonical.size() <= inside.size() || !canonical.startsWith(inside)) return std::nullopt;
    return path;
}

QString appleScriptQuotedString(const QString &text) {
    QString quoted = text;
    // Backslashes go first; otherwise the ones added before quotes would be doubled too, leaving
    // the quotes unescaped.
    quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    quoted.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return quoted;
}

QString pathFromDate(const QDateTime &date, const QString &fileName) {
    const QDate day = date.toLocalTime().date();
    // One arg() call fills all places in a single pass, so a "%1" within `fileName` stays as it
    // is.
    return QStringLiteral("%1/%2/%3/%4")
        .arg(QString::number(day.year()), QString::number(day.month()), QString::number(day.day()),
             fileName);
}

}  // namespace ktfoundation
