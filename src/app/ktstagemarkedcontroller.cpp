/*
 * Gives the marked photos stage its translated title; the base class does the rest.
 */
#include "app/ktstagemarkedcontroller.h"

KTStageMarkedController::KTStageMarkedController(KTMainController *mainController, QObject *parent)
    : KTStageControllerBase(mainController, parent) {}

QString KTStageMarkedController::displayName() const { return tr("Marked Photos"); }
