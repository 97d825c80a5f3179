// What the page tests share: one server and browser per test file, page
// submissions, alerts, control geometry, the pictures' files and the atlas
// command as the reference for the atlas lists.
"use strict";
const assert = require("node:assert/strict");
const { execFileSync } = require("node:child_process");
const fs = require("node:fs");
const path = require("node:path");
const { before, after } = require("node:test");
const { startServer, launchBrowser } = require("./harness.js");

// Starts a server (with extra flags) and a browser; stop() ends both and
// removes the server's output folder.
async function startSite(flags = []) {
  const server = await startServer(flags);
  let browser;
  try {
    browser = await launchBrowser();
  } catch (e) {
    await server.stop();
    throw e;
  }
  return {
    server,
    browser,
    async stop() {
      await browser.close();
      await server.stop();
      fs.rmSync(server.outputFolder, { recursive: true, force: true });
    },
  };
}

// One site for the tests of a file: started before the first, stopped after
// the last. The result gives the running site.
function siteForFile(flags = []) {
  let site;
  before(async () => {
    site = await startSite(flags);
  });
  after(async () => {
    await site?.stop();
  });
  return () => site;
}

// The 32 hex digits of the session in a page's address.
function sessionId(url) {
  const m = new URL(url).pathname.match(/^\/EXEC\/([0-9a-f]{32})\/$/);
  assert.ok(m, `no session in ${url}`);
  return m[1];
}

// Records every alert of the page (and dismisses it); next() resolves with
// the text of the next one.
function watchDialogs(page) {
  const seen = [];
  let waiting = [];
  page.on("dialog", async (dialog) => {
    seen.push(dialog.message());
    for (const resolve of waiting) resolve(dialog.message());
    waiting = [];
    await dialog.dismiss();
  });
  return {
    seen,
    next: () => new Promise((resolve) => waiting.push(resolve)),
  };
}

// Runs an action that submits the form and waits for the answer's page to
// load (its script has then run).
async function submit(page, action) {
  const loaded = page.waitForNavigation({ waitUntil: "load" });
  try {
    await action();
  } catch (e) {
    loaded.catch(() => {}); // the page may close before it loads anything
    throw e;
  }
  await loaded;
}

const choose = (page, id, option) => submit(page, () => page.selectOption(`#${id}`, option));

// A new session's page in a new browser context.
async function openPage(site) {
  const context = await site.browser.newContext();
  const page = await context.newPage();
  const dialogs = watchDialogs(page);
  const response = await page.goto(site.server.url);
  return { context, page, dialogs, response };
}

// Clicks "Calculate for" and waits for the answer; the picture's file name.
async function calculate(page) {
  await submit(page, () => page.click("#IWButton1"));
  await page.locator("#IWImageFile1").waitFor({ state: "visible" });
  const src = await page.getAttribute("#IWImageFile1", "src");
  return path.basename(new URL(src, page.url()).pathname);
}

// The text of a list's chosen item.
const selectedText = (page, id) => page.$eval(`#${id}`, (e) => e.options[e.selectedIndex].text);

// Every control's place as its style gives it, and whether it shows.
async function controlPlaces(page) {
  return page.evaluate(() => {
    const places = {};
    for (const e of document.querySelectorAll("form .c")) {
      places[e.id] = {
        left: e.style.left,
        top: e.style.top,
        width: e.style.width,
        height: e.style.height,
        shown: e.checkVisibility(),
      };
    }
    return places;
  });
}

// Typed markup stayed text: the page holds only its own script and picture,
// and nothing raised an alert.
async function assertNothingInjected(page, dialogs) {
  assert.equal(await page.locator("script").count(), 1, "only the page's own script");
  assert.equal(await page.locator("img").count(), 1, "only the picture");
  assert.equal(await page.getAttribute("body", "data-alert"), null);
  assert.deepEqual(dialogs.seen, []);
}

// Width and height from a GIF file's logical screen descriptor.
function gifSize(bytes) {
  const signature = bytes.subarray(0, 6).toString("latin1");
  assert.ok(signature === "GIF89a" || signature === "GIF87a", `not a GIF: ${signature}`);
  return { width: bytes.readUInt16LE(6), height: bytes.readUInt16LE(8) };
}

// The atlas command's JSON lines.
function atlas(...args) {
  const out = execFileSync(process.env.ORMI_BINARY, ["atlas", ...args], { encoding: "utf8" });
  return out
    .split("\n")
    .filter((line) => line.trim() !== "")
    .map((line) => JSON.parse(line));
}

module.exports = {
  startSite,
  siteForFile,
  sessionId,
  watchDialogs,
  submit,
  choose,
  openPage,
  calculate,
  selectedText,
  controlPlaces,
  assertNothingInjected,
  gifSize,
  atlas,
};
