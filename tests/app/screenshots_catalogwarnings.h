#pragma once

#include <memory>

class QWidget;

// The warning of a launch whose catalog will not keep the Photo List: one that was not a catalog
// and was moved aside, or one in a folder that can't be made (a file is in its place); or the
// notice of saved photos whose folder can't be found, with its choice to remove them; or of saved
// photos unmarked because their files changed; or the question of a quit whose save another
// program holds up.
enum class CatalogFault { MovedAside, NotKept, Unplaced, Unmarked, QuitsSaveBusy };

// The warning up on its own, as it comes while another sheet is up, for the screenshot run.
std::shared_ptr<QWidget> catalogWarningSheet(CatalogFault fault);
