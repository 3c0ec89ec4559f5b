/*
 * Carries shared library items inside a QMimeData and announces them under a private format
 * without ever turning them into bytes. The format's presence is derived from the item list on
 * each query, so it follows the latest setLibraryItems call.
 */
#include "browser/ktbrowsermimedata.h"

#include "libraries/ktlibraryitem.h"

KTBrowserMimeData::~KTBrowserMimeData() = default;

qsizetype KTBrowserMimeData::setLibraryItems(const QList<std::shared_ptr<KTLibraryItem>> &items) {
    m_libraryItems.clear();
    for (const auto &item : items) {
        if (item) m_libraryItems.append(item);
    }
    return m_libraryItems.size();
}

bool KTBrowserMimeData::hasFormat(const QString &mimeType) const {
    if (mimeType == kKTLibraryItemPointersPboardType) return !m_libraryItems.isEmpty();
    return QMimeData::hasFormat(mimeType);
}

QStringList KTBrowserMimeData::formats() const {
    QStringList result = QMimeData::formats();
    // The contains check keeps the format from being listed twice when the base class already
    // stores data under that name.
    if (!m_libraryItems.isEmpty() && !result.contains(kKTLibraryItemPointersPboardType))
        result.append(kKTLibraryItemPointersPboardType);
    return result;
}

QVariant KTBrowserMimeData::retrieveData(const QString &mimeType, QMetaType type) const {
    // Answered before the base class is asked, so bytes stored under this name with setData are
    // not handed out either.
    if (mimeType == kKTLibraryItemPointersPboardType) return QByteArray();
    return QMimeData::retrieveData(mimeType, type);
}
