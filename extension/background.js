// The extension's background: reports the user's top-frame navigations and whether any tab
// is loading to Tarnwick through its native-messaging bridge, passes on each page's text,
// and performs the loads Tarnwick asks for. Nothing is ever reported for a private window.
// Chromium runs this file as a service worker, which loads the site rules itself; Firefox
// loads them first from the manifest's list of scripts.
if (typeof Sites === "undefined" && typeof importScripts === "function")
  importScripts("public_suffixes.js", "sites.js");
const api = globalThis.browser ?? globalThis.chrome;
const HOST = "org.tarnwick.bridge";
const RECONNECT_MS = 30000;
const REPLAY_TIMEOUT_MS = 60000;

let port = null;
let reconnectTimer = null;
const loadingTabs = new Set();
const replayTabs = new Set(); // background tabs of our own: never reported
let reportedBusy = null;
let replayOpening = Promise.resolve(); // settles once a new background tab is known as ours
let queue = Promise.resolve(); // keeps the reports in the order the browser gave them
// The loads Tarnwick asked for that run now, by id: how to stop each.
const running = new Map();
// Loads asked for while a page of the user loads: they start once it has.
let held = [];

function connect() {
  reconnectTimer = null;
  if (port)
    return;
  try {
    port = api.runtime.connectNative(HOST);
  } catch (e) {
    port = null;
    scheduleReconnect();
    return;
  }
  port.onMessage.addListener(onHostMessage);
  port.onDisconnect.addListener(() => {
    port = null;
    reportedBusy = null;
    // Nobody is left to take their results.
    held = [];
    stopAllLoads();
    scheduleReconnect();
  });
  post({ type: "hello", ext: api.runtime.id });
}

function scheduleReconnect() {
  if (!reconnectTimer)
    reconnectTimer = setTimeout(connect, RECONNECT_MS);
}

function post(message) {
  if (!port) {
    scheduleReconnect();
    return;
  }
  try {
    port.postMessage(message);
  } catch (e) {
    port = null;
    scheduleReconnect();
  }
}

function isWebUrl(text) {
  try {
    const url = new URL(text);
    return url.protocol === "http:" || url.protocol === "https:";
  } catch (e) {
    return false;
  }
}

function siteOf(text) {
  return Sites.siteOf(text);
}

function withoutFragment(text) {
  const at = text.indexOf("#");
  return at < 0 ? text : text.slice(0, at);
}

// A tab we may speak of: a real one, not ours, not in a private window.
async function isReportable(tabId) {
  if (tabId < 0)
    return false;
  // A tab being opened for a replay reports its first navigation before we learn its id.
  await replayOpening;
  if (replayTabs.has(tabId))
    return false;
  try {
    const tab = await api.tabs.get(tabId);
    return !tab.incognito;
  } catch (e) {
    return false;
  }
}

function reportBusy() {
  const busy = loadingTabs.size > 0;
  if (busy !== reportedBusy) {
    reportedBusy = busy;
    post({ type: "busy", busy });
  }
  if (!busy)
    startHeld();
}

function onNavigation(phase, details) {
  if (details.frameId !== 0)
    return;
  queue = queue.then(async () => {
    if (!(await isReportable(details.tabId)))
      return;
    if (phase === "begin") {
      loadingTabs.add(details.tabId);
      // The user's page gets the line to itself: every prefetch stops here and now, before
      // Tarnwick has even heard of the navigation.
      stopAllLoads();
    }
    if (phase === "completed")
      loadingTabs.delete(details.tabId);
    if (isWebUrl(details.url))
      post({ type: "nav", phase, tab: details.tabId, url: details.url,
             transition: details.transitionType || "" });
    reportBusy();
  });
}

api.webNavigation.onBeforeNavigate.addListener((d) => onNavigation("begin", d));
api.webNavigation.onCommitted.addListener((d) => onNavigation("committed", d));
api.webNavigation.onCompleted.addListener((d) => onNavigation("completed", d));
api.webNavigation.onErrorOccurred.addListener((d) => {
  if (d.frameId === 0 && loadingTabs.delete(d.tabId))
    reportBusy();
});
api.tabs.onRemoved.addListener((tabId) => {
  if (loadingTabs.delete(tabId))
    reportBusy();
});

api.runtime.onMessage.addListener((message, sender) => {
  if (!message || message.type !== "page" || !sender.tab || sender.frameId !== 0)
    return false;
  if (sender.tab.incognito || replayTabs.has(sender.tab.id) || !isWebUrl(message.url))
    return false;
  post({ type: "page", tab: sender.tab.id, url: message.url, html: String(message.html) });
  return false;
});

function onHostMessage(message) {
  if (!message || typeof message !== "object")
    return;
  if (message.type === "status" && message.running === false) {
    // Tarnwick is not running: the bridge ends, and we try again later.
    return;
  }
  if (!Number.isInteger(message.id) || message.id <= 0)
    return;
  if (message.type === "load" && !running.has(message.id)) {
    if (loadingTabs.size > 0)
      held.push(message);
    else
      startLoad(message);
  }
  if (message.type === "cancel")
    cancelLoad(message.id);
}

const STOPPED = { ok: false, status: 0, bytes: 0, aborted: true, error: "stopped" };

// Runs a load; its result goes to Tarnwick only once it has really ended, so that a stopped
// load frees its loader when nothing of it is left running in the browser.
function startLoad(command) {
  const entry = { id: command.id, controller: new AbortController(), tabId: null };
  running.set(command.id, entry);
  performLoad(command, entry).catch((e) => ({
    ok: false, status: 0, bytes: 0, error: String(e).slice(0, 200),
  })).then(async (result) => {
    // A fetch that a navigation of its page ended fails before that navigation is reported:
    // the reports already under way go first, and stop the load, so that it reads as stopped
    // rather than failed.
    if (!result.ok)
      await queue;
    running.delete(command.id);
    post({ type: "result", id: command.id, ...(entry.controller.signal.aborted ? STOPPED : result) });
  });
}

function startHeld() {
  const waiting = held;
  held = [];
  for (const command of waiting)
    startLoad(command);
}

function cancelLoad(id) {
  const at = held.findIndex((command) => command.id === id);
  if (at >= 0) {
    held.splice(at, 1);
    post({ type: "result", id, ...STOPPED });
    return;
  }
  const entry = running.get(id);
  if (entry)
    stopLoad(entry);
}

// A fetch is stopped inside its page; a background tab is closed (replayInTab sees the
// signal and closes it).
function stopLoad(entry) {
  if (entry.controller.signal.aborted)
    return;
  entry.controller.abort();
  if (entry.tabId !== null)
    api.tabs.sendMessage(entry.tabId, { type: "abort", id: entry.id }).catch(() => {});
}

function stopAllLoads() {
  for (const entry of running.values())
    stopLoad(entry);
}

async function performLoad(command, entry) {
  if (!isWebUrl(command.url))
    return { ok: false, status: 0, bytes: 0, error: "not an http or https URL" };
  if (command.mode === "tab")
    return replayInTab(command, entry.controller.signal);
  const tabId = await referringTab(command);
  if (tabId === null) // the tab Tarnwick knew went elsewhere or was closed
    return { ok: false, status: 0, bytes: 0, noTab: true, error: "no tab of that site is open" };
  if (entry.controller.signal.aborted)
    return STOPPED;
  entry.tabId = tabId;
  try {
    const maxBytes = Number.isInteger(command.maxBytes) ? command.maxBytes : 0;
    const result = await api.tabs.sendMessage(tabId, { type: "fetch", id: command.id,
                                                        url: command.url, maxBytes,
                                                        page: command.page === true });
    return result || { ok: false, status: 0, bytes: 0, error: "no answer from the page" };
  } catch (e) {
    // The page went away (and its fetch with it) before it answered.
    return { ok: false, status: 0, bytes: 0, error: "the page cannot load it" };
  }
}

// The tab to load from: the one named when it shows a page of the same site, else any
// open tab of that site (the active one first). Never a private one.
async function referringTab(command) {
  const site = siteOf(command.url);
  const candidates = [];
  if (Number.isInteger(command.tab) && command.tab >= 0) {
    try {
      candidates.push(await api.tabs.get(command.tab));
    } catch (e) {
      // closed since
    }
  }
  const all = await api.tabs.query({});
  all.sort((a, b) => (b.active ? 1 : 0) - (a.active ? 1 : 0));
  candidates.push(...all);
  for (const tab of candidates) {
    if (!tab.incognito && !replayTabs.has(tab.id) && tab.url && siteOf(tab.url) === site &&
        tab.status === "complete")
      return tab.id;
  }
  return null;
}

// The URL the tab's page completed with; null on time-out or when the load is stopped.
function waitForComplete(tabId, timeoutMs, signal) {
  return new Promise((resolve) => {
    const timer = setTimeout(() => finish(null), timeoutMs);
    function listener(details) {
      if (details.tabId === tabId && details.frameId === 0)
        finish(details.url);
    }
    function stopped() {
      finish(null);
    }
    function finish(url) {
      clearTimeout(timer);
      api.webNavigation.onCompleted.removeListener(listener);
      signal.removeEventListener("abort", stopped);
      resolve(url);
    }
    if (signal.aborted)
      return finish(null);
    signal.addEventListener("abort", stopped);
    api.webNavigation.onCompleted.addListener(listener);
  });
}

// A real navigation from the referring page in a background tab, closed afterwards: the
// only way a response of another site lands where a click from that page will look. Without
// a referring page the tab opens the URL itself, as when the user types it.
async function replayInTab(command, signal) {
  const direct = !command.referrer;
  if (!direct && !isWebUrl(command.referrer))
    return { ok: false, status: 0, bytes: 0, error: "no referring page" };
  let tab = null;
  try {
    const opener = Number.isInteger(command.tab) && command.tab >= 0
      ? await api.tabs.get(command.tab).catch(() => null) : null;
    if (opener && opener.incognito)
      return { ok: false, status: 0, bytes: 0, error: "private window" };
    const options = { url: direct ? command.url : command.referrer, active: false };
    if (opener)
      options.windowId = opener.windowId;
    let opened;
    replayOpening = new Promise((resolve) => { opened = resolve; });
    try {
      tab = await api.tabs.create(options);
      replayTabs.add(tab.id);
    } finally {
      opened();
    }
    const first = await waitForComplete(tab.id, REPLAY_TIMEOUT_MS, signal);
    if (!first)
      return { ok: false, status: 0, bytes: 0, error: "the referring page did not load" };
    let finalUrl = first;
    if (!direct) {
      const arrived = waitForComplete(tab.id, REPLAY_TIMEOUT_MS, signal);
      await api.tabs.sendMessage(tab.id, { type: "navigate", url: command.url });
      finalUrl = await arrived;
    }
    if (!finalUrl)
      return { ok: false, status: 0, bytes: 0, error: "timed out" };
    if (withoutFragment(finalUrl) !== withoutFragment(command.url))
      return { ok: false, status: 0, bytes: 0, error: "redirected elsewhere" };
    let html = "";
    if (command.page === true) {
      const text = await api.tabs.sendMessage(tab.id, { type: "html" }).catch(() => null);
      html = text && typeof text.html === "string" ? text.html : "";
    }
    return { ok: true, status: 200, bytes: html.length, html };
  } catch (e) {
    return { ok: false, status: 0, bytes: 0, error: String(e).slice(0, 200) };
  } finally {
    if (tab) {
      await api.tabs.remove(tab.id).catch(() => {});
      replayTabs.delete(tab.id);
    }
  }
}

connect();
