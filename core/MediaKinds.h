#pragma once
// Media kinds by extension alone: the menu image of a playlist entry and the video test.
// The kind never decides how a file plays.
#include <span>
#include <string_view>

#include "core/Paths.h"

namespace brellow {

enum TMediaKind { mkMusic, mkVideo, mkWave, mkOther };

// The one home of the extensions the program knows, in the order the song dialog lists them.
// Every other list of them (the dialog's filter, the test backend's video test) follows it.
struct MediaKindRow {
  std::string_view extension;  // upper case, leading dot included
  TMediaKind kind;
};
std::span<const MediaKindRow> MediaKindTable();

TMediaKind MediaKindOf(std::string_view path, PathStyle style = HostPathStyle);
bool IsVideoFile(std::string_view path, PathStyle style = HostPathStyle);
// Index into the menu image list: music 7, wave 8, video 9, other 10.
int MediaKindImage(TMediaKind kind);

}  // namespace brellow
