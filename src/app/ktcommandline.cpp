#include "app/ktcommandline.h"

#include <algorithm>
#include <iterator>

#include <QDir>
#include <QUtf8StringView>

#include "app/ktfilecheck.h"
#include "foundation/ktdirectorylisting.h"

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

namespace {

// Qt's own options, as QGuiApplication, QApplication and the X11 platform read them, each with
// one dash or two: those that take a value as the next argument (or after '=')…
constexpr const char *kToolkitOptionsWithValue[] = {
    "platform",    "platformpluginpath", "platformtheme", "plugin",  "qwindowgeometry",
    "qwindowicon", "qwindowtitle",       "session",       "display", "geometry",
    "style",       "stylesheet",         "name",          "title",   "visual",
};
// …and those that take none.
constexpr const char *kToolkitFlags[] = {"reverse", "widgetcount", "sync", "nograb", "dograb"};

// The option's name without its dashes and without an attached "=value".
QByteArray optionName(const QByteArray &argument) {
    QByteArray name = argument.mid(argument.startsWith("--") ? 2 : 1);
    if (const qsizetype equals = name.indexOf('='); equals >= 0) name.truncate(equals);
    return name;
}

template <size_t N>
bool isAmong(const QByteArray &name, const char *const (&names)[N]) {
    return std::any_of(std::begin(names), std::end(names),
                       [&name](const char *candidate) { return name == candidate; });
}

}  // namespace

namespace ktapp {

KTCommandLine parseCommandLine(const QList<QByteArray> &arguments) {
    KTCommandLine line;
    auto refuse = [&line](const QString &error) {
        line.action = KTCommandLine::Action::Refuse;
        line.error = error;
        line.paths.clear();
        line.toolkitArguments.clear();
        return line;
    };
    if (!arguments.isEmpty() && arguments.first() == kCheckFilesOption) {
        if (arguments.size() == 1)
            return refuse(QStringLiteral("option '%1' needs a file")
                              .arg(QString::fromLatin1(kCheckFilesOption)));
        line.action = KTCommandLine::Action::CheckFiles;
        line.paths = arguments.mid(1);
        return line;
    }
    bool optionsEnded = false;
    std::optional<KTCommandLine::Action> asked;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QByteArray &argument = arguments.at(i);
        // "-" alone names a file, as it does for other programs that take paths.
        if (optionsEnded || !argument.startsWith('-') || argument == "-") {
            line.paths.append(argument);
            continue;
        }
        const QString shown = ktfoundation::escapedFileName(argument);
        if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "-h" || argument == "--help") {
            // The first of help and version is answered, as the first is what was asked.
            if (!asked) asked = KTCommandLine::Action::Help;
        } else if (argument == "--version") {
            if (!asked) asked = KTCommandLine::Action::Version;
        } else if (argument == kCheckFilesOption) {
            return refuse(QStringLiteral("option '%1' must be the first argument").arg(shown));
        } else if (const QByteArray name = optionName(argument); isAmong(name, kToolkitFlags)) {
            if (argument.contains('='))
                return refuse(QStringLiteral("option '%1' takes no value").arg(shown));
            line.toolkitArguments.append(argument);
        } else if (isAmong(name, kToolkitOptionsWithValue)) {
            // Qt reads most of its options only as "-name value" (or "--name value"), and takes
            // "-platform=offscreen" for no option at all: an attached value goes to it in that
            // form, which every one of them reads.
            if (const qsizetype equals = argument.indexOf('='); equals >= 0) {
                const QByteArray value = argument.mid(equals + 1);
                if (value.isEmpty())
                    return refuse(QStringLiteral("option '%1' needs a value").arg(shown));
                line.toolkitArguments.append('-' + name);
                line.toolkitArguments.append(value);
                continue;
            }
            if (i + 1 >= arguments.size())
                return refuse(QStringLiteral("option '%1' needs a value").arg(shown));
            line.toolkitArguments.append(argument);
            line.toolkitArguments.append(arguments.at(++i));
        } else {
            return refuse(QStringLiteral("unknown option '%1'").arg(shown));
        }
    }
    if (asked) {
        line.action = *asked;
        line.paths.clear();
        line.toolkitArguments.clear();
    }
    return line;
}

QString commandLineUsage() {
    return QStringLiteral(
        "Usage: dupehound [OPTION]... [--] [FOLDER|LIBRARY]...\n"
        "       dupehound --check-files FILE...\n"
        "\n"
        "Finds duplicate and similar photos and videos. The folders and photo libraries\n"
        "(iPhoto, Aperture, Lightroom) given are added to the Photo List; a Dupehound that\n"
        "is running already takes them and comes to the front.\n"
        "\n"
        "  -h, --help     show this help and exit\n"
        "      --version  show the version and exit\n"
        "      --check-files FILE...\n"
        "                 read each FILE as the Photo List reads thumbnails, say what came\n"
        "                 of it, and exit; needs no display\n"
        "  --             end the options: what follows is a path even when it starts\n"
        "                 with '-'\n"
        "\n"
        "Qt's own options (-platform, -display, -style, -session ...) are passed on to Qt.\n");
}

std::optional<int> answerWithoutWindow(const KTCommandLine &commandLine, const QString &version,
                                       QTextStream &out, QTextStream &err) {
    switch (commandLine.action) {
        case KTCommandLine::Action::Help:
            out << commandLineUsage();
            out.flush();
            return 0;
        case KTCommandLine::Action::Version:
            out << QStringLiteral("Dupehound %1\n").arg(version);
            out.flush();
            return 0;
        case KTCommandLine::Action::Refuse:
            err << QStringLiteral("dupehound: %1\n").arg(commandLine.error) << commandLineUsage();
            err.flush();
            // As other programs of the system end on a usage error.
            return 2;
        case KTCommandLine::Action::Run:
        case KTCommandLine::Action::CheckFiles:
            break;
    }
    return std::nullopt;
}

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
