// What a phone and a browser expect of a player: the Media Session (the
// lock screen's and a headset's controls, with the demo's name and icon),
// the screen kept awake while it plays, the page's return from a freeze
// or the back-forward cache, and the service worker that keeps the page
// for offline use.

let lock = null;
let playing = false;

// The Screen Wake Lock while the demo plays (and is visible: the browser
// releases it when the page is hidden; it is asked for again on return).
async function keepAwake() {
  if (!playing || lock || !navigator.wakeLock || document.visibilityState !== 'visible') return;
  try {
    lock = await navigator.wakeLock.request('screen');
    lock.addEventListener('release', () => { lock = null; });
  } catch (error) {
    lock = null;
  }
}

export function playerPlaying(isPlaying) {
  playing = isPlaying;
  if (navigator.mediaSession) navigator.mediaSession.playbackState = isPlaying ? 'playing' : 'paused';
  if (isPlaying) keepAwake();
  else if (lock) lock.release().catch(() => {});
}

export function wakeLockHeld() {
  return lock !== null;
}

// `handlers`: play, pause, previous, next, seek(frame).
export function openMediaSession(handlers) {
  if (!navigator.mediaSession) return;
  navigator.mediaSession.metadata = new MediaMetadata({
    title: 'morvademo', artist: 'KOLB', album: 'A 1990s PC demo',
    artwork: [32, 192].map((size) => ({
      src: `morvademo-${size}.png`, sizes: `${size}x${size}`, type: 'image/png' })),
  });
  const set = (action, handler) => {
    try {
      navigator.mediaSession.setActionHandler(action, handler);
    } catch (error) { /* an action this browser does not know */ }
  };
  set('play', handlers.play);
  set('pause', handlers.pause);
  set('previoustrack', handlers.previous);
  set('nexttrack', handlers.next);
  set('seekto', (details) => handlers.seek(Math.round(details.seekTime * 70)));
  set('seekbackward', (details) => handlers.step(-(details.seekOffset || 5)));
  set('seekforward', (details) => handlers.step(details.seekOffset || 5));
}

export function mediaPosition(r, totalFrames, sceneName) {
  if (!navigator.mediaSession || !totalFrames) return;
  try {
    navigator.mediaSession.setPositionState({
      duration: totalFrames / 70, playbackRate: 1, position: Math.min(r, totalFrames) / 70 });
  } catch (error) { /* past the end: the run ends at once */ }
  const metadata = navigator.mediaSession.metadata;
  if (metadata && sceneName && metadata.album !== sceneName) metadata.album = sceneName;
}

// The page comes back (from a freeze, the back-forward cache, or hidden):
// `resync()` sets the sound where the picture is; the wake lock again.
// `away(true)` as the page leaves (pagehide), `away(false)` when it is
// shown again; `hidden()` when it is hidden but not leaving (a tab in the
// background: a page leaving for the back-forward cache runs nothing).
export function openLifecycle(resync, hidden, away) {
  let leaving = false;
  document.addEventListener('resume', () => resync('resume'));
  window.addEventListener('pagehide', () => {
    leaving = true;
    away(true);
  });
  window.addEventListener('pageshow', (event) => {
    if (event.persisted) resync('pageshow');
    leaving = false;
    away(false);
  });
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'visible') {
      resync('visible');
      keepAwake();
    } else if (!leaving) {
      hidden();
    }
  });
}

// The service worker (morvademo-sw.js) caches the page, the program and its
// data on the first visit. When a new build's worker takes over a page of
// the old one, the page offers a reload rather than mixing the two builds.
export function openOffline(offerReload) {
  if (!('serviceWorker' in navigator) || location.protocol === 'file:') return;
  const hadController = !!navigator.serviceWorker.controller;
  navigator.serviceWorker.addEventListener('controllerchange', () => {
    if (hadController) offerReload();
  });
  navigator.serviceWorker.register('morvademo-sw.js').catch((error) => {
    console.info('morvademo: no offline copy:', error.message);
  });
}

// Full screen for the player (the picture and its bar). The browser keeps
// Esc for leaving it; where it lends the key to the page (the keyboard
// lock), Esc goes on reaching the demo, and holding it leaves full screen.
export function fullscreen(box, focus) {
  if (document.fullscreenElement) {
    document.exitFullscreen();
  } else if (box.requestFullscreen) {
    box.requestFullscreen().then(() => {
      if (navigator.keyboard && navigator.keyboard.lock) return navigator.keyboard.lock(['Escape']);
      return null;
    }).catch(() => {});
  }
  focus.focus();
}
document.addEventListener('fullscreenchange', () => {
  if (!document.fullscreenElement && navigator.keyboard && navigator.keyboard.unlock) navigator.keyboard.unlock();
});

// The link at this moment: the system's share sheet where there is one,
// else the clipboard, else shown in the status line.
export async function shareLink(link, say) {
  if (navigator.share) {
    try {
      await navigator.share({ title: document.title, url: link });
      return;
    } catch (error) {
      if (error.name === 'AbortError') return;
    }
  }
  try {
    await navigator.clipboard.writeText(link);
    say('Link copied: ' + link);
  } catch (error) {
    say('Link: ' + link);
  }
}
