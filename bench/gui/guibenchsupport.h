#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <QFile>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

// The start-up every GUI benchmark shares. Single-threaded: main() only, before the application
// object exists.
namespace guibench {

// The number after `name` on the command line ("--items 1000"), else `fallback`.
inline qint64 option(int argc, char **argv, const char *name, qint64 fallback) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (argv[i] && argv[i + 1] && std::strcmp(argv[i], name) == 0)
            return std::atoll(argv[i + 1]);
    }
    return fallback;
}

// A home folder of the process's own, inherited by the processes it starts, with Qt's test
// locations: a benchmark never reads or writes the user's settings, catalogs or caches, and its
// figures do not depend on what they hold. Removed with the object.
class ScratchHome {
public:
    ScratchHome() {
        qputenv("HOME", QFile::encodeName(m_home.path()));
        QStandardPaths::setTestModeEnabled(true);
    }
    ScratchHome(const ScratchHome &) = delete;
    ScratchHome &operator=(const ScratchHome &) = delete;

private:
    QTemporaryDir m_home;
};

// Made first in main(), before the QApplication, and kept until main() returns: the offscreen
// platform unless the environment names another, so a run needs no display and draws the same
// on every machine; the log silenced by `logRules` (the application logs per item, which would
// time the terminal); standard output unbuffered, so each figure shows as soon as it is known;
// and a scratch home.
class Start {
public:
    // `argc` is main()'s own, which the application shortens when it takes its options.
    Start(int &argc, char **argv, const QString &logRules) : m_argc(argc), m_argv(argv) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        if (!logRules.isEmpty()) QLoggingCategory::setFilterRules(logRules);
        std::setvbuf(stdout, nullptr, _IONBF, 0);
    }

    // The number after `name` on the command line, else `fallback`.
    qint64 option(const char *name, qint64 fallback) const {
        return guibench::option(m_argc, m_argv, name, fallback);
    }

private:
    const int &m_argc;
    char **m_argv;
    ScratchHome m_home;
};

}  // namespace guibench
