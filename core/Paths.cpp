// Placeholder: being written.
#include "Paths.h"
