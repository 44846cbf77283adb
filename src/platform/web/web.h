// The browser's two hosts, behind the same table as the window's. The page
// (page/morvademo-page.js) owns the canvas, the keys and the AudioContext;
// these procedures reach it through the page's `web` object.
#pragma once

#include "platform/host.h"

// The live host in a page: 70 Hz deadlines slept through ASYNCIFY, the
// retrace routine run for every retrace passed, frames presented on the
// canvas, sound through an AudioWorklet. Chosen by main() when the page's
// address asks for no virtual clock.
const Host* WebHost();

// The virtual clock, as on the command line, yielding to the page now and
// then so that it stays responsive through a long run. Chosen by main()
// for ?virtual=1 or ?frame-log=1.
const Host* WebVirtualHost();
