// SIGTERM drains the server: the requests under way are answered whole, new
// connections are refused meanwhile, and the process exits 0; a calculation
// cut by the end of the drain leaves no partial picture in the folder.
"use strict";
const { test } = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const http = require("node:http");
const net = require("node:net");
const path = require("node:path");
const { startServer, launchBrowser } = require("./harness");

// A month of transits to a birth chart, all aspects: slow work for the API.
const eventsQuery =
  "api/v1/events?birth-year=1962&birth-month=2&birth-day=24&birth-time=2%3A25&birth-ampm=PM" +
  "&latitude=40.43&longitude=74.00&longitude-side=W&zone=5&zone-side=W&year=2024&month=3" +
  "&transit-transit=1";

// One GET on a connection of its own; resolves with status, body and the
// moment its last byte came. sent resolves once the request is written.
function get(url) {
  let sent;
  const written = new Promise((r) => (sent = r));
  const answer = new Promise((resolve, reject) => {
    const req = http.get(url, { agent: false }, (res) => {
      const chunks = [];
      res.on("data", (c) => chunks.push(c));
      res.on("end", () => {
        const body = Buffer.concat(chunks).toString("utf8");
        resolve({ status: res.statusCode, body, at: Date.now() });
      });
      res.on("error", reject);
    });
    req.on("finish", sent);
    req.on("error", reject);
  });
  return { written, answer };
}

// Whether a new connection to the server's port is refused.
function refused(port) {
  return new Promise((resolve) => {
    const socket = net.connect({ host: "127.0.0.1", port });
    socket.once("connect", () => {
      socket.destroy();
      resolve(false);
    });
    socket.once("error", (e) => resolve(e.code === "ECONNREFUSED"));
  });
}

const exitOf = (child) =>
  new Promise((resolve) => {
    if (child.exitCode !== null || child.signalCode !== null) {
      resolve({ code: child.exitCode, signal: child.signalCode });
    } else {
      child.once("exit", (code, signal) => resolve({ code, signal }));
    }
  });

test("SIGTERM answers the requests under way whole, refuses new ones and exits 0", async () => {
  const flags = ["--workers", "1", "--drain-seconds", "60", "--access-log", "false"];
  const server = await startServer(flags);
  try {
    const port = Number(new URL(server.url).port);
    const reference = await get(server.url + eventsQuery).answer;
    assert.equal(reference.status, 200, reference.body);
    assert.ok(reference.body.split("\n").length > 10, reference.body);

    // Many requests for the one worker: one runs, the others wait their
    // turn. SIGTERM comes once the server is answering them, with every
    // connection accepted.
    const exited = exitOf(server.process);
    const requests = Array.from({ length: 60 }, () => get(server.url + eventsQuery));
    const answers = requests.map((r) => r.answer);
    await Promise.all(requests.map((r) => r.written));
    await Promise.race(answers);
    await new Promise((r) => setTimeout(r, 100));
    const signalled = Date.now();
    server.process.kill("SIGTERM");
    let refusedAt = null;
    for (let tries = 0; tries < 200 && server.process.exitCode === null; ++tries) {
      if (await refused(port)) {
        refusedAt = Date.now();
        break;
      }
      await new Promise((r) => setTimeout(r, 10));
    }
    const done = await Promise.all(answers);
    assert.deepEqual(await exited, { code: 0, signal: null }, server.stderr());
    assert.ok(refusedAt !== null, "a new connection was accepted after SIGTERM");
    for (const answer of done) {
      assert.equal(answer.status, 200);
      assert.equal(answer.body, reference.body);
    }
    // The drain had work: answers came after the refusal was seen.
    const last = Math.max(...done.map((a) => a.at));
    assert.ok(
      last > refusedAt && refusedAt >= signalled,
      `last answer ${last - signalled} ms, refusal ${refusedAt - signalled} ms after SIGTERM`,
    );
  } finally {
    await server.stop();
    fs.rmSync(server.outputFolder, { recursive: true, force: true });
  }
});

test("a calculation cut by the end of the drain leaves no partial picture", async () => {
  const server = await startServer(["--drain-seconds", "0", "--access-log", "false"]);
  const browser = await launchBrowser();
  try {
    const page = await (await browser.newContext()).newPage();
    page.on("dialog", (d) => d.dismiss());
    await page.goto(server.url);
    const posted = page.waitForRequest((r) => r.method() === "POST");
    const exited = exitOf(server.process);
    page.click("#IWButton1").catch(() => {});
    await posted;
    await new Promise((r) => setTimeout(r, 50));
    server.process.kill("SIGTERM");
    assert.deepEqual(await exited, { code: 0, signal: null }, server.stderr());
    // Any picture under its own name is whole: a GIF from its signature to
    // its trailer. A cut one is at most a hidden temporary file.
    for (const name of fs.readdirSync(server.outputFolder)) {
      if (name.startsWith(".")) {
        assert.match(name, /\.tmp$/);
        continue;
      }
      const bytes = fs.readFileSync(path.join(server.outputFolder, name));
      assert.match(bytes.subarray(0, 6).toString("latin1"), /^GIF8[79]a$/, name);
      assert.equal(bytes[bytes.length - 1], 0x3b, `${name} ends with the GIF trailer`);
    }
  } finally {
    await browser.close();
    await server.stop();
    fs.rmSync(server.outputFolder, { recursive: true, force: true });
  }
});
