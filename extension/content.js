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

  function pageText() {
    const html = document.documentElement ? document.documentElement.outerHTML : "";
    return html.length > HTML_CAP ? html.slice(0, HTML_CAP) : html;
  }

  function isWebUrl(text) {
    try {
      const url = new URL(text);
      return url.protocol === "http:" || url.protocol === "https:";
    } catch (e) {
      return false;
    }
  }

  async function load(url, page) {
    if (!isWebUrl(url))
      return { ok: false, status: 0, bytes: 0, error: "not an http or https URL" };
    try {
      const response = await pageFetch(url, { method: "GET", credentials: "include",
                                             redirect: "follow", cache: "default" });
      let html = "";
      let bytes = 0;
      if (page) {
        html = await response.text();
        bytes = html.length;
        if (html.length > HTML_CAP)
          html = html.slice(0, HTML_CAP);
      } else {
        bytes = (await response.arrayBuffer()).byteLength;
      }
      return { ok: response.ok, status: response.status, bytes, html };
    } catch (e) {
      return { ok: false, status: 0, bytes: 0, error: String(e).slice(0, 200) };
    }
  }

  api.runtime.onMessage.addListener((message, sender, reply) => {
    if (!message || sender.id !== api.runtime.id)
      return false;
    if (message.type === "fetch") {
      load(message.url, message.page === true).then(reply);
      return true;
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

  // After the load event, so that what the page's scripts added on load is there too.
  const sendPage = () => {
    api.runtime.sendMessage({ type: "page", url: location.href, html: pageText() }).catch(() => {});
  };
  if (document.readyState === "complete")
    sendPage();
  else
    window.addEventListener("load", sendPage, { once: true });
})();
