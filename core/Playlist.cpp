// Placeholder: being written.
#include "Playlist.h"
