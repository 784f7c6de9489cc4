// Placeholder: being written.
#include "StateFile.h"
