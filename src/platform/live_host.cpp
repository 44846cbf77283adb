// Placeholder: the live host (SDL window and sound) is not written yet; the
// virtual host stands in.
#include "platform/host.h"

const Host* LiveHost() { return VirtualHost(); }
