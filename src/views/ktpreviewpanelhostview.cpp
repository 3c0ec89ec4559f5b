/*
 * Forwards the preview panel's calls to a controller that may be destroyed before this view. Each
 * forwarding method first asks target() and, when that is null, gives the answer of an empty
 * source: false, zero items, no item or index 0.
 */
#include "views/ktpreviewpanelhostview.h"

KTPreviewPanelHostView::KTPreviewPanelHostView(KTPreviewPanelController *controller,
                                               QWidget *parent)
    : QWidget(parent),
      m_controller(controller),
      m_controllerObject(dynamic_cast<QObject *>(controller)) {
    // The cast crosses from the controller interface to the QObject side of the same object. It
    // gives null for a controller that is no QObject; where asserts are compiled out, target()
    // then stays null and the view declines the panel.
    Q_ASSERT(!controller || m_controllerObject);
}

void KTPreviewPanelHostView::releaseController() {
    m_controller = nullptr;
    m_controllerObject = nullptr;
}

// The other methods must reach the controller through here. The QPointer clears itself when the
// QObject is destroyed, while m_controller would keep the old address; testing the one before
// returning the other avoids calling through a dangling pointer.
KTPreviewPanelController *KTPreviewPanelHostView::target() const {
    return m_controllerObject ? m_controller : nullptr;
}

bool KTPreviewPanelHostView::acceptsPreviewPanelControl(const KTPreviewPanel &panel) const {
    KTPreviewPanelController *controller = target();
    return controller && controller->acceptsPreviewPanelControl(panel);
}

void KTPreviewPanelHostView::beginPreviewPanelControl(KTPreviewPanel &panel) {
    if (KTPreviewPanelController *controller = target())
        controller->beginPreviewPanelControl(panel);
}

// If the controller went away or was released after control began, the end is dropped without a
// call.
void KTPreviewPanelHostView::endPreviewPanelControl(KTPreviewPanel &panel) {
    if (KTPreviewPanelController *controller = target()) controller->endPreviewPanelControl(panel);
}

qsizetype KTPreviewPanelHostView::numberOfPreviewItems() const {
    KTPreviewPanelController *controller = target();
    return controller ? controller->numberOfPreviewItems() : 0;
}

std::shared_ptr<const KTBrowserItemInterface> KTPreviewPanelHostView::previewItemAtIndex(
    qsizetype index) const {
    KTPreviewPanelController *controller = target();
    return controller ? controller->previewItemAtIndex(index) : nullptr;
}

qsizetype KTPreviewPanelHostView::currentPreviewItemIndex() const {
    KTPreviewPanelController *controller = target();
    return controller ? controller->currentPreviewItemIndex() : 0;
}

bool KTPreviewPanelHostView::previewPanelHandleKeyEvent(KTPreviewPanel &panel, QKeyEvent &event) {
    KTPreviewPanelController *controller = target();
    return controller && controller->previewPanelHandleKeyEvent(panel, event);
}
