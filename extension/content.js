// Runs in the top frame of every web page the user opens. It hands the page's text to the
// background once the page has loaded (the links its scripts made included), and performs the
// loads the background asks for from inside the page, so that each response is stored in
// the cache partition that a later click in this tab reads.
(() => {
  const api = globalThis.browser ?? globalThis.chrome;
  const HTML_CAP = 512 * 1024;
  // Firefox runs content scripts with a principal of their own; content.fetch makes the
  // request as the page would.
  const pageFetch = (globalThis.content && typeof globalThis.content.fetch === "function")
    ? globalThis.content.fetch.bind(globalThis.content) : globalThis.fetch.bind(globalThis);
  const loads = new Map(); // load id -> the AbortController that stops its fetch

  // The document's text: the markup of a page, the text itself of a plain-text one (a
  // robots.txt shown in a background tab).
  function pageText() {
    let text = "";
    if (document.contentType === "text/plain" && document.body)
      text = document.body.innerText || "";
    else
      text = document.documentElement ? document.documentElement.outerHTML : "";
    return text.length > HTML_CAP ? text.slice(0, HTML_CAP) : text;
  }

  function isWebUrl(text) {
    try {
      const url = new URL(text);
      return url.protocol === "http:" || url.protocol === "https:";
    } catch (e) {
      return false;
    }
  }

  // Reads the body, keeping it only for a page; stops reading (and the transfer) as soon as
  // more than `maxBytes` came, when there is a limit.
  async function readBody(response, keep, maxBytes) {
    const chunks = [];
    let bytes = 0;
    if (!response.body)
      return { bytes, chunks, tooLarge: false };
    const reader = response.body.getReader();
    for (;;) {
      const { done, value } = await reader.read();
      if (done)
        return { bytes, chunks, tooLarge: false };
      bytes += value.byteLength;
      if (maxBytes > 0 && bytes > maxBytes) {
        await reader.cancel().catch(() => {});
        return { bytes, chunks, tooLarge: true };
      }
      if (keep && bytes <= HTML_CAP * 4)
        chunks.push(value);
    }
  }

  function decode(chunks) {
    const decoder = new TextDecoder("utf-8");
    let html = "";
    for (const chunk of chunks)
      html += decoder.decode(chunk, { stream: true });
    html += decoder.decode();
    return html.length > HTML_CAP ? html.slice(0, HTML_CAP) : html;
  }

  function tooLarge(status, bytes) {
    return { ok: false, status, bytes, tooLarge: true, error: "larger than the size limit" };
  }

  async function load(id, url, page, maxBytes) {
    if (!isWebUrl(url))
      return { ok: false, status: 0, bytes: 0, error: "not an http or https URL" };
    const controller = new AbortController();
    loads.set(id, controller);
    try {
      const response = await pageFetch(url, { method: "GET", credentials: "include",
                                             redirect: "follow", cache: "default",
                                             signal: controller.signal });
      // A size the server announces is checked before a byte of the body is read.
      const announced = Number(response.headers.get("content-length") || 0);
      if (maxBytes > 0 && announced > maxBytes) {
        controller.abort();
        return tooLarge(response.status, announced);
      }
      const body = await readBody(response, page, maxBytes);
      if (body.tooLarge) {
        controller.abort();
        return tooLarge(response.status, body.bytes);
      }
      const html = page ? decode(body.chunks) : "";
      return { ok: response.ok, status: response.status, bytes: body.bytes, html };
    } catch (e) {
      return { ok: false, status: 0, bytes: 0, aborted: controller.signal.aborted,
               error: String(e).slice(0, 200) };
    } finally {
      loads.delete(id);
    }
  }

  api.runtime.onMessage.addListener((message, sender, reply) => {
    if (!message || sender.id !== api.runtime.id)
      return false;
    if (message.type === "fetch") {
      const maxBytes = Number.isInteger(message.maxBytes) ? message.maxBytes : 0;
      load(message.id, message.url, message.page === true, maxBytes).then(reply);
      return true;
    }
    if (message.type === "abort") {
      const controller = loads.get(message.id);
      if (controller)
        controller.abort();
      return false;
    }
    if (message.type === "html") {
      reply({ url: location.href, html: pageText() });
      return false;
    }
    if (message.type === "navigate" && isWebUrl(message.url)) {
      location.assign(message.url);
      reply({ ok: true });
      return false;
    }
    return false;
  });

  // A page the user leaves stops its loads itself: a page that comes from the cache replaces
  // this one before the background's word to stop could reach it, and a document kept for
  // going back would otherwise go on loading.
  window.addEventListener("pagehide", () => {
    for (const controller of loads.values())
      controller.abort();
  });

  // After the load event, so that what the page's scripts added on load is there too, and
  // not within it: taking the text of a long page is not to hold up the page's own load.
  const sendPage = () => {
    api.runtime.sendMessage({ type: "page", url: location.href, html: pageText() }).catch(() => {});
  };
  if (document.readyState === "complete")
    sendPage();
  else
    window.addEventListener("load", () => setTimeout(sendPage, 0), { once: true });
})();
