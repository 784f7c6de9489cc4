// Placeholder: being written.
#include "FakeBackend.h"
