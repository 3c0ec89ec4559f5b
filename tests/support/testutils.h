#pragma once

#include <QByteArray>
#include <QString>

// Shared helpers for tests.
namespace testutils {

// Writes `bytes` to `path`, creating parent folders; returns false on failure.
bool writeFile(const QString &path, const QByteArray &bytes);

}  // namespace testutils
