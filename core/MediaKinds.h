#pragma once
// Media kinds by extension alone: the menu image of a playlist entry and the video test.
// The kind never decides how a file plays.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/Paths.h"

namespace brellow {

enum TMediaKind { mkMusic, mkVideo, mkWave, mkOther };

// The one home of the extensions the program knows, in the order the song dialog lists them.
// Every other list of them (the dialog's filter, the engine's fixed decoding chains, the MIME
// types the desktop file and the remote control announce, the test backend's video test) reads
// it or is checked against it.
struct MediaKindRow {
  std::string_view extension;  // upper case, leading dot included
  TMediaKind kind;
  std::string_view mimeTypes;  // what desktops call files of this extension, space-separated
};
std::span<const MediaKindRow> MediaKindTable();
// Every MIME type of the table, each once, in the table's order.
std::vector<std::string> MediaMimeTypes();

TMediaKind MediaKindOf(std::string_view path, PathStyle style = HostPathStyle);
bool IsVideoFile(std::string_view path, PathStyle style = HostPathStyle);
// Index into the menu image list: music 7, wave 8, video 9, other 10.
int MediaKindImage(TMediaKind kind);

}  // namespace brellow
