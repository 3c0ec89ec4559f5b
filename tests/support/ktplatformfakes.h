/*
 * Lets a test steer and watch what code asks of the platform: alerts, scripts, other applications
 * and their preferences. ScopedPlatformFake makes a fake, registers it with the matching
 * ktplatform setter and gives access through * and ->, so a test sets the answers, runs the code
 * and then reads the records. The alert and script recorders guard their lists with a mutex; the
 * other two fakes have no lock and need calls from one thread at a time.
 */
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include "platform/ktalertpresenter.h"
#include "platform/ktapplicationpreferences.h"
#include "platform/kterror.h"
#include "platform/ktscriptrunner.h"
#include "platform/ktworkspace.h"

// Test doubles of the platform's application services. Each records what it was asked and
// answers what the test set. Install them with ScopedPlatformFake, which puts the stand-in back
// when the test ends.

struct KTRecordingAlertPresenter : KTAlertPresenter {
    void presentError(const KTError &error) override {
        std::scoped_lock lock(mutex);
        errors.push_back(error);
    }
    std::vector<KTError> presentedErrors() const {
        std::scoped_lock lock(mutex);
        // Copied under the lock, so the caller can read the result while more errors arrive.
        return errors;
    }

    mutable std::mutex mutex;
    std::vector<KTError> errors;
};

// Records every script; succeeds unless `failing` holds a text that the script contains, then
// fails with `errorInfo`.
struct KTRecordingScriptRunner : KTScriptRunner {
    bool compileScript(const QString &source, QVariantMap *info) override {
        // A compile is answered but not recorded, so recordedScripts() lists just the scripts that
        // were run.
        return answer(source, info);
    }
    bool runScript(const QString &source, QVariantMap *info) override {
        std::scoped_lock lock(mutex);
        // Appended before the answer is worked out, so a failing script is listed too.
        scripts.append(source);
        return answer(source, info);
    }
    QStringList recordedScripts() const {
        std::scoped_lock lock(mutex);
        return scripts;
    }

    mutable std::mutex mutex;
    QStringList scripts;
    QStringList failing;
    QVariantMap errorInfo;

private:
    bool answer(const QString &source, QVariantMap *info) const {
        // Takes no lock because runScript calls it while holding the mutex, which is not
        // recursive. The match is case-sensitive: "quit" in `failing` fails "tell it to quit" but
        // not "QUIT". On success *info stays as it was.
        for (const QString &text : failing) {
            if (source.contains(text)) {
                if (info) *info = errorInfo;
                return false;
            }
        }
        return true;
    }
};

struct KTFakeWorkspace : KTWorkspace {
    QStringList runningApplicationBundleIdentifiers() const override { return running; }
    bool isApplicationInstalled(const QString &) const override { return installed; }
    bool launchApplicationWithBundleIdentifier(const QString &bundleIdentifier,
                                               KTError *) override {
        // `running` does not change, so a launched application is reported as running only once
        // the test adds it.
        launched.append(bundleIdentifier);
        return true;
    }
    bool openURLWithApplication(const QUrl &url, const QString &bundleIdentifier,
                                KTError *) override {
        opened.append({url, bundleIdentifier});
        return true;
    }

    bool installed = true;
    QStringList running;
    QStringList launched;
    QList<std::pair<QUrl, QString>> opened;
};

struct KTFakeApplicationPreferences : KTApplicationPreferences {
    QVariant valueForKey(const QString &key, const QString &applicationID) const override {
        // The arguments come key first, but the map key starts with the application: ("size",
        // "app") looks up "app/size". An absent entry gives an invalid QVariant.
        return values.value(applicationID + QLatin1Char('/') + key);
    }
    // "<application id>/<key>" → value.
    QVariantMap values;
};

// Installs a fake for the scope of a test, then the stand-in again.
template <typename Fake>
class ScopedPlatformFake {
public:
    ScopedPlatformFake() : m_fake(std::make_shared<Fake>()) { install(m_fake); }
    // This does not restore an earlier fake, so scopes for the same service should not be nested.
    ~ScopedPlatformFake() { install(nullptr); }
    ScopedPlatformFake(const ScopedPlatformFake &) = delete;
    ScopedPlatformFake &operator=(const ScopedPlatformFake &) = delete;

    Fake &operator*() const { return *m_fake; }
    Fake *operator->() const { return m_fake.get(); }

private:
    static void install(const std::shared_ptr<Fake> &fake) {
        // The base class picks the setter at compile time. The last branch takes whatever is left,
        // so a fake for a further service needs its own branch before it.
        if constexpr (std::is_base_of_v<KTAlertPresenter, Fake>)
            ktplatform::setAlertPresenter(fake);
        else if constexpr (std::is_base_of_v<KTScriptRunner, Fake>)
            ktplatform::setScriptRunner(fake);
        else if constexpr (std::is_base_of_v<KTWorkspace, Fake>)
            ktplatform::setWorkspace(fake);
        else
            ktplatform::setApplicationPreferences(fake);
    }

    std::shared_ptr<Fake> m_fake;
};
