#pragma once

#include <QSet>
#include <QString>

// A view that shows thumbnails from the image cache. Before the cache trims itself it asks every
// listener which keys (browserItemUUIDs) it shows now, and spares them.
//
// Threads: imageKeysInUse() is called on the cache's trimming thread, or on a thread whose
// insertion overfills the cache, outside any cache lock; adopters must answer safely from any
// thread without waiting for another.
class KTCacheListener {
public:
    virtual ~KTCacheListener() = default;

    // The keys of the thumbnails the listener shows now; an empty set for none.
    virtual QSet<QString> imageKeysInUse() const = 0;
};
