#include "platform/ktvolumes.h"

namespace ktplatform {

std::vector<KTMountedVolume> mountedVolumes() { return {}; }
void setMountedVolumesForTesting(std::optional<std::vector<KTMountedVolume>>) {}
QString mountPointForVolumeUUID(const QString &) { return {}; }
QString mountPointForVolumeName(const QString &) { return {}; }
void setVolumeSearchRootForTesting(const QString &) {}

}  // namespace ktplatform
