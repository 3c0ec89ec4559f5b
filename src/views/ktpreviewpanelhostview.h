#pragma once

#include <memory>

#include <QPointer>
#include <QWidget>

#include "browser/ktpreviewpanelcontroller.h"

// The root view of a view controller that feeds the preview panel itself. The panel looks for its
// controller from the focus widget up through the widget parents, where a view controller never
// stands; this view stands there for it and passes every question on to `controller`.
//
// Ownership: `controller` is not owned; while it (a QObject as well) is gone the view declines
// the panel. Threads: GUI thread only.
class KTPreviewPanelHostView : public QWidget, public KTPreviewPanelController {
    Q_OBJECT

public:
    // REQUIRES: `controller` is null or also a QObject.
    explicit KTPreviewPanelHostView(KTPreviewPanelController *controller,
                                    QWidget *parent = nullptr);

    // From now on the view declines the panel and answers nothing. The controller calls it as it
    // goes away: its part as a panel controller is gone before the QObject that the view watches.
    void releaseController();

    bool acceptsPreviewPanelControl(const KTPreviewPanel &panel) const override;
    void beginPreviewPanelControl(KTPreviewPanel &panel) override;
    void endPreviewPanelControl(KTPreviewPanel &panel) override;
    qsizetype numberOfPreviewItems() const override;
    std::shared_ptr<const KTBrowserItemInterface> previewItemAtIndex(
        qsizetype index) const override;
    qsizetype currentPreviewItemIndex() const override;
    bool previewPanelHandleKeyEvent(KTPreviewPanel &panel, QKeyEvent &event) override;

private:
    KTPreviewPanelController *target() const;

    KTPreviewPanelController *m_controller;
    QPointer<QObject> m_controllerObject;
};
