#pragma once

#include <QImage>
#include <QUuid>

// What a view implements to get thumbnails from KTResourceManager. Receivers are QObjects as
// well (views are widgets): the manager holds them through a QPointer, so one destroyed with a
// request still out simply gets nothing.
//
// Threads: receiveThumbnail() is called on the GUI thread.
class KTResourceReceiver {
public:
    virtual ~KTResourceReceiver() = default;

    // The answer to the request `uuid` (the UUID the request call returned), once per request
    // that was neither cancelled nor lost. `thumbnail` is null when the service found nothing it
    // could decode; receivers show a placeholder then.
    virtual void receiveThumbnail(const QImage &thumbnail, const QUuid &uuid) = 0;
};
