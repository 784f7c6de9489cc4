// Placeholder: being written.
#include "Untfiles.h"
