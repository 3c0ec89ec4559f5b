#pragma once

#include <QStringList>

namespace testutils {

// The original paths of what lies in the home Trash, as its ".trashinfo" files give them.
QStringList originalPathsInHomeTrash();

}  // namespace testutils
