/*
 * Defines the logging categories; their shared dotted prefix lets one Qt filter rule, such as
 * kt.*, switch them together.
 */
#include "platform/ktlogging.h"

Q_LOGGING_CATEGORY(lcPlatform, "kt.platform")
Q_LOGGING_CATEGORY(lcFoundation, "kt.foundation")
Q_LOGGING_CATEGORY(lcItems, "kt.items")
Q_LOGGING_CATEGORY(lcLibraries, "kt.libraries")
Q_LOGGING_CATEGORY(lcFileOps, "kt.fileops")
Q_LOGGING_CATEGORY(lcEngine, "kt.engine")
Q_LOGGING_CATEGORY(lcImaging, "kt.imaging")
Q_LOGGING_CATEGORY(lcUi, "kt.ui")
