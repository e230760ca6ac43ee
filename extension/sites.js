// What a site is: the registrable domain of a host by the public suffix list
// (public_suffixes.js, loaded first), as the browser itself groups pages and caches.
const Sites = (() => {
  const rules = new Set(String(globalThis.PUBLIC_SUFFIXES || "").split(",").filter(Boolean));

  // How many labels, counted from the end, the public suffix of the host takes. From the
  // longest candidate to the shortest the first rule that matches is the longest, and an
  // exception (always longer than the wildcard it excepts) wins.
  function suffixLabels(labels) {
    for (let i = 0; i < labels.length; ++i) {
      const candidate = labels.slice(i).join(".");
      if (rules.has("!" + candidate))
        return labels.length - i - 1;
      if (rules.has(candidate))
        return labels.length - i;
      if (i + 1 < labels.length && rules.has("*." + labels.slice(i + 1).join(".")))
        return labels.length - i;
    }
    return 1; // the default rule: the last label is a suffix
  }

  // The host's public suffix and one label more; the host itself when it is a suffix or a
  // single label.
  function siteHost(name) {
    const host = String(name).toLowerCase().replace(/\.+$/, "");
    if (!host || host.startsWith(".") || host.includes(".."))
      return host;
    const labels = host.split(".");
    const suffix = suffixLabels(labels);
    return suffix >= labels.length ? host : labels.slice(labels.length - suffix - 1).join(".");
  }

  // "scheme://site", or the whole host for an address; "" for what is not a URL.
  function siteOf(text) {
    try {
      const url = new URL(text);
      const host = url.hostname;
      if (/^[0-9.]+$/.test(host) || host.startsWith("["))
        return url.protocol + "//" + host;
      return url.protocol + "//" + siteHost(host);
    } catch (e) {
      return "";
    }
  }

  return { siteHost, siteOf };
})();
