#pragma once

#include "views/ktstagecontrollerbase.h"

// The "Marked Photos" stage of the main window. Made on its first showing and kept from then on.
// Ownership: owned by the main window's controller. Threads: GUI thread only.
class KTStageMarkedController : public KTStageControllerBase {
    Q_OBJECT
public:
    explicit KTStageMarkedController(KTMainController *mainController, QObject *parent = nullptr);

    QString displayName() const override;
};
