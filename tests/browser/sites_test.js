// The extension's idea of a site (extension/sites.js), on the cases the program's own test
// reads too (tests/fixtures/sites/site_cases.txt), and on the copy of the list it carries.
// Run by node: node sites_test.js SOURCE_DIR
"use strict";
const fs = require("fs");
const path = require("path");
const vm = require("vm");

const root = process.argv[2] || path.join(__dirname, "..", "..");
const sitesCode = fs.readFileSync(path.join(root, "extension", "sites.js"), "utf8");

// A fresh extension context with the given rules; its Sites object.
function sitesWith(rules) {
  const context = vm.createContext({ URL, PUBLIC_SUFFIXES: rules });
  vm.runInContext(sitesCode + "\nglobalThis.Sites = Sites;", context);
  return context.Sites;
}

let passed = 0;
let failed = 0;
function expect(got, wanted, what) {
  if (got === wanted) {
    ++passed;
    return;
  }
  ++failed;
  console.log(`FAIL ${what}: got "${got}", wanted "${wanted}"`);
}

let sites = null;
const cases = fs.readFileSync(path.join(root, "tests", "fixtures", "sites", "site_cases.txt"), "utf8");
for (const line of cases.split("\n")) {
  const words = line.trim().split(/\s+/);
  if (!line || line.startsWith("#") || words.length < 2)
    continue;
  if (words[0] === "rules") {
    sites = sitesWith(words[1]);
    continue;
  }
  const host = words[0] === "-" ? "" : words[0];
  const site = words[1] === "-" ? "" : words[1];
  expect(sites.siteHost(host), site, host);
}

// The carried copy, loaded as the browser loads it.
const bundled = vm.createContext({ URL });
vm.runInContext(fs.readFileSync(path.join(root, "extension", "public_suffixes.js"), "utf8"), bundled);
vm.runInContext(sitesCode + "\nglobalThis.Sites = Sites;", bundled);
expect(bundled.Sites.siteOf("http://www.bbc.co.uk/news"), "http://bbc.co.uk", "bundled co.uk");
expect(bundled.Sites.siteOf("https://docs.python.org/3/"), "https://python.org", "bundled org");
expect(bundled.Sites.siteOf("http://127.0.0.1:8080/x"), "http://127.0.0.1", "address");
expect(bundled.Sites.siteOf("http://[::1]:8080/x"), "http://[::1]", "IPv6 address");
expect(bundled.Sites.siteOf("not a url"), "", "not a URL");

console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
