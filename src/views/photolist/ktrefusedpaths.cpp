#include "views/photolist/ktrefusedpaths.h"

#include <algorithm>

#include <QCoreApplication>
#include <QDir>
#include <QStringList>

#include "foundation/ktdirectorylisting.h"

namespace {

using OpenedURL = KTStageSetupController::OpenedURL;

QString trStage(const char *text) {
    return QCoreApplication::translate("KTStageSetupController", text);
}

QString reasonLine(const OpenedURL &opened) {
    const QString path = ktviews::shownPath(opened.url);
    switch (opened.verdict) {
        case OpenedURL::Verdict::Package:
            return trStage("\u201c%1\u201d lies inside a package.").arg(path);
        case OpenedURL::Verdict::NonUTF8Name:
            return trStage("\u201c%1\u201d: the name is not valid UTF-8.").arg(path);
        case OpenedURL::Verdict::Missing:
            return trStage("\u201c%1\u201d can't be found.").arg(path);
        case OpenedURL::Verdict::File:
            return trStage("\u201c%1\u201d is a file, not a folder.").arg(path);
        case OpenedURL::Verdict::HoldsNothing:
            if (opened.nonUTF8NameCount == 0)
                return trStage("\u201c%1\u201d holds no photos or videos to add.").arg(path);
            if (opened.nonUTF8NameCount == 1)
                return trStage(
                           "\u201c%1\u201d holds no photos or videos to add; 1 item in it has a "
                           "name that is not valid UTF-8.")
                    .arg(path);
            return trStage(
                       "\u201c%1\u201d holds no photos or videos to add; %2 items in it have names "
                       "that are not valid UTF-8.")
                .arg(path, QString::number(opened.nonUTF8NameCount));
        case OpenedURL::Verdict::Adds:
        case OpenedURL::Verdict::MayAdd:
            break;
    }
    return {};
}

}  // namespace

namespace ktviews {

QString shownPath(const QUrl &url) {
    return QDir::toNativeSeparators(QDir::cleanPath(ktfoundation::escapedLocalPath(url)));
}

QString refusedURLsInformativeText(const KTStageSetupController::OpenedURLs &refused,
                                   qsizetype namedCount) {
    QStringList lines;
    for (const OpenedURL &opened :
         refused.first(std::clamp(namedCount, qsizetype(0), refused.size()))) {
        const QString line = reasonLine(opened);
        if (!line.isEmpty()) lines.append(line);
    }
    if (refused.size() > namedCount)
        lines.append(
            trStage("and %ld more.")
                .replace(QStringLiteral("%ld"), QString::number(refused.size() - namedCount)));
    lines.append(QString());

    // Advice that fits none of the paths would send the user looking for a fault that is not
    // there.
    const bool inPackage = std::any_of(refused.cbegin(), refused.cend(), [](const OpenedURL &o) {
        return o.verdict == OpenedURL::Verdict::Package;
    });
    const bool nonUTF8 = std::any_of(refused.cbegin(), refused.cend(), [](const OpenedURL &o) {
        return o.verdict == OpenedURL::Verdict::NonUTF8Name || o.nonUTF8NameCount > 0;
    });
    QStringList advice{trStage("Please add folders with your photos.")};
    if (nonUTF8)
        advice.append(trStage(
            "Dupehound reads only names in UTF-8: rename others, for example with convmv."));
    if (inPackage)
        advice.append(
            trStage("Photos in a library package are added from the \u201CMedia Browser\u201D "
                    "window."));
    lines.append(advice.join(QLatin1Char(' ')));
    return lines.join(QLatin1Char('\n'));
}

}  // namespace ktviews
