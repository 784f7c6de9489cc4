// Placeholder: being written.
#include "MediaKinds.h"
