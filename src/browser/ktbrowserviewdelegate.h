#pragma once

#include <QtGlobal>

class KTBrowserView;
class QMouseEvent;

// What a KTBrowserView tells its owner: zoom, selection changes and clicks. Every method is
// optional (the defaults do nothing). Item numbers are flat indexes across all groups.
//
// The browser does not own its delegate; the owner clears it or outlives the browser.
// GUI thread only.
class KTBrowserViewDelegate {
public:
    virtual ~KTBrowserViewDelegate() = default;

    // A new scale was stored, before the grid is laid out again.
    virtual void browserViewScaleDidChange(KTBrowserView *view) { (void)view; }
    // The primary or the alternate selection changed (a mouse selection tells once, at the
    // release).
    virtual void browserViewSelectionDidChange(KTBrowserView *view) { (void)view; }
    virtual void browserViewBackgroundWasRightClickedWithEvent(KTBrowserView *view,
                                                               QMouseEvent *event) {
        (void)view;
        (void)event;
    }
    virtual void browserViewCellWasDoubleClickedAtIndex(KTBrowserView *view, qint64 index) {
        (void)view;
        (void)index;
    }
    // Sent after the browser selected the item when it was not selected; the delegate shows
    // its context menu here.
    virtual void browserViewCellWasRightClickedAtIndex(KTBrowserView *view, qint64 index,
                                                       QMouseEvent *event) {
        (void)view;
        (void)index;
        (void)event;
    }
};
