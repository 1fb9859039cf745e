// Neutral stand-ins for front-end parts still to come. Weak, so that the owners' definitions and
// tests' recording fakes take their place. The shell, media services, page code, menu manager,
// pages, scene and script player are all built: a weak copy here would keep theirs out of the link.
#include "game/frontend/seams.h"
