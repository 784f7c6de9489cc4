#pragma once
// Media kinds by extension alone: the menu image of a playlist entry and the video test.
// The kind never decides how a file plays.
#include <string_view>

#include "core/Paths.h"

namespace brellow {

enum TMediaKind { mkMusic, mkVideo, mkWave, mkOther };

TMediaKind MediaKindOf(std::string_view path, PathStyle style = HostPathStyle);
bool IsVideoFile(std::string_view path, PathStyle style = HostPathStyle);
// Index into the menu image list: music 7, wave 8, video 9, other 10.
int MediaKindImage(TMediaKind kind);

}  // namespace brellow
