#pragma once

// The process's memory as the kernel reports it, for the benchmarks' peak figures.

#include <QByteArray>
#include <QFile>

namespace benchmemory {

// A "<field>:  <n> kB" line of /proc/self/status (VmRSS: resident now, VmHWM: peak resident
// since the start or the last resetPeakResident()); -1 when it cannot be read.
inline long statusKilobytes(const char *field) {
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly)) return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ')[0].toLong();
    }
    return -1;
}

// Starts the peak (VmHWM) over from what is resident now, so that a stage's peak is measured
// apart from what came before. False when the kernel refuses.
inline bool resetPeakResident() {
    QFile file(QStringLiteral("/proc/self/clear_refs"));
    return file.open(QIODevice::WriteOnly) && file.write("5") == 1;
}

}  // namespace benchmemory
