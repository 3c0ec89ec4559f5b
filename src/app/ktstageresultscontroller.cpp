/*
 * Supplies the translated title of the results stage and leaves the rest to the base class.
 */
#include "app/ktstageresultscontroller.h"

KTStageResultsController::KTStageResultsController(KTMainController *mainController,
                                                   QObject *parent)
    : KTStageControllerBase(mainController, parent) {}

QString KTStageResultsController::displayName() const { return tr("Results"); }
