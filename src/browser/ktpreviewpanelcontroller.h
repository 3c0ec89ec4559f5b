#pragma once

#include <memory>

#include <QtGlobal>

class KTBrowserItemInterface;
class KTPreviewPanel;
class QKeyEvent;

// What an object adopts to feed the preview panel (browser/ktpreviewpanel.h): the items to
// preview and the one to start at. The panel finds its controller from the focus widget upward
// (the focus widget, then its QObject parents): the first adopter that accepts control wins, so
// a browser that does not allow previews leaves the panel to an owner further up. Adopters are
// QObjects (widgets, or objects above them), so that the panel notices when one goes away.
//
// How a browser adopts it: acceptsPreviewPanelControl() answers allowsPreviewPanel; the items
// are the wrappers of the primary selection, in index order; previewPanelHandleKeyEvent()
// passes the key to the browser's own key handling (arrows move the selection, Space closes the
// panel) and answers true; when the selection changes while the shared panel is visible and
// controlled by the browser, the browser calls the panel's reloadData().
//
// Threads: GUI thread only.
class KTPreviewPanelController {
public:
    virtual ~KTPreviewPanelController() = default;

    // Whether the adopter takes the panel now; true unless overridden.
    virtual bool acceptsPreviewPanelControl(const KTPreviewPanel &panel) const {
        Q_UNUSED(panel);
        return true;
    }
    // The panel's control begins and ends; nothing unless overridden.
    virtual void beginPreviewPanelControl(KTPreviewPanel &panel) { Q_UNUSED(panel); }
    virtual void endPreviewPanelControl(KTPreviewPanel &panel) { Q_UNUSED(panel); }

    virtual qsizetype numberOfPreviewItems() const = 0;
    // The item at `index`, 0 ≤ index < numberOfPreviewItems(); null shows nothing.
    virtual std::shared_ptr<const KTBrowserItemInterface> previewItemAtIndex(
        qsizetype index) const = 0;
    // The item the panel shows when it takes the items (at the start of control and on every
    // reload); 0 unless overridden. The panel's arrow keys step on from there.
    virtual qsizetype currentPreviewItemIndex() const { return 0; }

    // A key pressed in the panel, offered first to the controller; true when it handled it.
    // Escape is never offered: it closes the panel. The panel handles the keys it is not given:
    // Left/Up and Right/Down step through the items, Space closes it.
    virtual bool previewPanelHandleKeyEvent(KTPreviewPanel &panel, QKeyEvent &event) {
        Q_UNUSED(panel);
        Q_UNUSED(event);
        return false;
    }
};
