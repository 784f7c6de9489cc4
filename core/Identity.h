#pragma once
// Who the program is to the user, the desktop and the host: the names it shows and is known by.
// One value, defined by the program (app/) and handed to its backend and to the state-place
// rule, so that no layer below the program spells a name of its own.
#include <string>

namespace brellow {

struct TIdentity {
  // What the user reads: the title of the windows, the boxes and the tray items.
  std::string Title;
  // The program's own name: its process as the toolkit knows it, the start of its lines on
  // stderr, its window classes.
  std::string Name;
  // The desktop file's id (<DesktopId>.desktop): the media controls name the program by it, and
  // the ids of its tray items start with it.
  std::string DesktopId;
  // Its name on the session bus: org.mpris.MediaPlayer2.<BusName>, and the root of its objects'
  // paths (/org/<BusName>/<Name>/...).
  std::string BusName;
  // The name of its folder inside the host's folder for the users' program state.
  std::string StateFolder;
};

}  // namespace brellow
