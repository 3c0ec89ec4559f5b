#pragma once

#include "views/ktstagecontrollerbase.h"

// The "Results" stage of the main window. Made on its first showing and kept from then on.
// Ownership: owned by the main window's controller. Threads: GUI thread only.
class KTStageResultsController : public KTStageControllerBase {
    Q_OBJECT
public:
    explicit KTStageResultsController(KTMainController *mainController, QObject *parent = nullptr);

    QString displayName() const override;

    // Set after a comparison succeeded: the stage shows the new results when it appears.
    bool needsUpdateAfterComparison() const { return m_needsUpdateAfterComparison; }
    void setNeedsUpdateAfterComparison(bool needsUpdate) {
        m_needsUpdateAfterComparison = needsUpdate;
    }

private:
    bool m_needsUpdateAfterComparison = false;
};
