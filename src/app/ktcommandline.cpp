#include "app/ktcommandline.h"

#include <algorithm>

#include <QDir>
#include <QUtf8StringView>

namespace {

constexpr char16_t kFirstKeptByte = 0xDC80;
constexpr char16_t kLastKeptByte = 0xDCFF;

// The length of the UTF-8 sequence at the start of `bytes`; 0 when it is none.
qsizetype utf8SequenceLength(QByteArrayView bytes) {
    for (qsizetype length = 1; length <= 4 && length <= bytes.size(); ++length) {
        if (QUtf8StringView(bytes.first(length)).isValidUtf8()) return length;
    }
    return 0;
}

QString decodeKeepingBytes(QByteArrayView bytes) {
    if (QUtf8StringView(bytes).isValidUtf8()) return QString::fromUtf8(bytes);
    QString text;
    text.reserve(bytes.size());
    while (!bytes.empty()) {
        // A byte that starts no sequence could begin a longer one only if that one were valid;
        // the shortest valid prefix is therefore the sequence itself.
        const qsizetype length = utf8SequenceLength(bytes);
        if (length == 0) {
            text += QChar(char16_t(0xDC00 + uchar(bytes.front())));
            bytes = bytes.sliced(1);
        } else {
            text += QString::fromUtf8(bytes.first(length));
            bytes = bytes.sliced(length);
        }
    }
    return text;
}

}  // namespace

namespace ktapp {

QStringList commandLinePaths(const QList<QByteArray> &arguments, const QString &workingDirectory) {
    QStringList paths;
    const QDir base(workingDirectory);
    for (const QByteArray &argument : arguments) {
        if (argument.isEmpty()) continue;
        paths.append(QDir::cleanPath(base.absoluteFilePath(decodeKeepingBytes(argument))));
    }
    return paths;
}

QUrl fileURLForCommandLinePath(const QString &path) {
    const bool keepsBytes = std::any_of(path.cbegin(), path.cend(), [](QChar c) {
        return c.unicode() >= kFirstKeptByte && c.unicode() <= kLastKeptByte;
    });
    if (!keepsBytes) return QUrl::fromLocalFile(path);
    QByteArray bytes;
    for (qsizetype i = 0; i < path.size(); ++i) {
        const QChar c = path.at(i);
        if (c.isHighSurrogate() && i + 1 < path.size() && path.at(i + 1).isLowSurrogate()) {
            bytes += QStringView(path).mid(i, 2).toUtf8();
            ++i;
        } else if (c.unicode() >= kFirstKeptByte && c.unicode() <= kLastKeptByte) {
            bytes += char(c.unicode() - 0xDC00);
        } else {
            bytes += QStringView(&c, 1).toUtf8();
        }
    }
    QUrl url;
    url.setScheme(QStringLiteral("file"));
    // Percent-encoded, the bytes stay as they are; the URL's decoded path shows U+FFFD for them.
    url.setPath(QString::fromLatin1(bytes.toPercentEncoding("/")), QUrl::TolerantMode);
    return url;
}

}  // namespace ktapp
