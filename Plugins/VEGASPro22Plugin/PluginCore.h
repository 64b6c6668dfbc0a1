#pragma once

#include "QuorvexPro/IClient.h"

#include <memory>
#include <mutex>

namespace Vegas {

// The plug-in's locks, and the only order in which one is taken while another is held (never the reverse):
//   1. RenderTurn: taken for a whole render and held across the host's callbacks (pictures, audio, progress,
//      boxes). A Render from another thread waits for it while holding no other lock; one re-entered from a
//      callback is refused at once. Nothing else waits for it, so no other host call waits on a render.
//   2. RenderFileClass::mutex: one object's templates, selection and page, held only to read or replace them;
//      never across a core call, a host callback or a window's creation.
//   3. sceneMutex(): one read of the core's scene list at a time, held across loadScenes only.
//   4. The core start (PluginCore.cpp: the starter's mutex, then its one-time start).
// Render takes 1 and then, from the host's callbacks, any of 2 to 4; 2 and 3 are never held together.

// Starts the core once per process (the render file class, the property page and the render session ask);
// concurrent first callers wait for the one start, and a failed start is not tried again until the host
// restarts.
bool ensureCoreStarted();
std::shared_ptr<QuorvexPro::IClient> sharedClient();
// The scene list is the core's, not a session's: it is read beside a running render, one read at a time.
std::mutex& sceneMutex();
// Forgets the process-wide core state (on process attach).
void resetCoreState();

} // namespace Vegas
