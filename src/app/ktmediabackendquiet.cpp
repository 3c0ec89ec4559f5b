/*
 * Quiets Qt's log in two steps: a category rule turns off uncategorized debug output, and a
 * message handler drops the sound server's warnings, passing the rest to the handler installed
 * before it.
 */
#include "app/ktmediabackendquiet.h"

#include <cstdio>
#include <cstring>

#include <QLoggingCategory>
#include <QString>

namespace {

// Set once, before other threads log.
QtMessageHandler s_nextHandler = nullptr;

bool isSoundServerChatter(QtMsgType type, const QMessageLogContext &context,
                          const QString &message) {
    return type == QtWarningMsg &&
           (!context.category || std::strcmp(context.category, "default") == 0) &&
           message.startsWith(QLatin1String("PulseAudioService:"));
}

void passOnMessage(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    // An environment rule that turns default debug output on also lets these warnings through.
    if (isSoundServerChatter(type, context, message) &&
        !QLoggingCategory::defaultCategory()->isDebugEnabled())
        return;
    if (s_nextHandler) {
        s_nextHandler(type, context, message);
    } else {
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
        std::fflush(stderr);
    }
}

}  // namespace

namespace ktapp {

void quietMediaBackend() {
    // Rules from QT_LOGGING_RULES and QT_LOGGING_CONF take precedence over these.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    // A second call would get passOnMessage back as the next handler, which would then call itself
    // endlessly.
    s_nextHandler = qInstallMessageHandler(&passOnMessage);
}

}  // namespace ktapp
