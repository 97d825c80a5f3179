// Two instances behind nginx, configured from deploy/nginx's template: a
// session's requests stay on its instance, the pictures come from the shared
// folder through nginx, and the visitors of a stopped instance get a fresh
// page from the other one.
"use strict";
const { test } = require("node:test");
const assert = require("node:assert/strict");
const { spawn } = require("node:child_process");
const fs = require("node:fs");
const net = require("node:net");
const os = require("node:os");
const path = require("node:path");
const { startServer } = require("./harness");

const repoRoot = path.resolve(__dirname, "..", "..");
const templatePath = path.join(repoRoot, "deploy", "nginx", "ormi-natal-calend.conf.template");

function findNginx() {
  if (process.env.ORMI_NGINX) return process.env.ORMI_NGINX;
  // Debian installs it in /usr/sbin, which is not on every user's PATH.
  const dirs = [...(process.env.PATH ?? "").split(path.delimiter), "/usr/sbin", "/usr/local/sbin"];
  for (const dir of dirs) {
    const candidate = path.join(dir, "nginx");
    try {
      fs.accessSync(candidate, fs.constants.X_OK);
      return candidate;
    } catch {
      // not here; try the next folder
    }
  }
  return null;
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

function hostPort(url) {
  return new URL(url).host;
}

// The main configuration around the site file: every path nginx writes is
// in the test's folder. As root, nginx's workers would switch to an
// unprivileged user that cannot read the test's folders.
function mainConfig(dir, sitePath) {
  const p = (name) => path.join(dir, name);
  return [
    "daemon off;",
    "master_process on;",
    "worker_processes 1;",
    process.getuid?.() === 0 ? "user root;" : "",
    `pid ${p("nginx.pid")};`,
    `error_log ${p("error.log")} warn;`,
    "events { worker_connections 256; }",
    "http {",
    `  access_log ${p("access.log")};`,
    `  client_body_temp_path ${p("client_body")};`,
    `  proxy_temp_path ${p("proxy")};`,
    `  fastcgi_temp_path ${p("fastcgi")};`,
    `  uwsgi_temp_path ${p("uwsgi")};`,
    `  scgi_temp_path ${p("scgi")};`,
    "  default_type application/octet-stream;",
    `  include ${sitePath};`,
    "}",
    "",
  ].join("\n");
}

function fillTemplate(values) {
  let text = fs.readFileSync(templatePath, "utf8");
  for (const [name, value] of Object.entries(values)) text = text.replaceAll(`@${name}@`, value);
  const left = text.match(/@[A-Z_]+@/);
  assert.equal(left, null, `placeholder ${left?.[0]} left in the template`);
  return text;
}

function waitForPort(port, child, errorLog) {
  return new Promise((resolve, reject) => {
    const deadline = Date.now() + 10000;
    const onExit = (code) => reject(new Error(`nginx exited with ${code}: ${errorLog()}`));
    child.once("exit", onExit);
    const attempt = () => {
      const socket = net.connect(port, "127.0.0.1");
      socket.once("connect", () => {
        socket.destroy();
        child.off("exit", onExit);
        resolve();
      });
      socket.once("error", () => {
        socket.destroy();
        if (Date.now() > deadline) {
          child.off("exit", onExit);
          reject(new Error("nginx did not listen: " + errorLog()));
        } else {
          setTimeout(attempt, 50);
        }
      });
    };
    attempt();
  });
}

// Starts nginx in the foreground on a free loopback port; another program
// may take the port between the probe and nginx's bind, so a failed start
// is tried again on a new port.
async function startNginx(nginx, dir, values) {
  const sitePath = path.join(dir, "ormi-natal-calend.conf");
  const confPath = path.join(dir, "nginx.conf");
  for (let attempt = 1; ; ++attempt) {
    const port = await freePort();
    fs.writeFileSync(sitePath, fillTemplate({ ...values, LISTEN: `127.0.0.1:${port}` }));
    fs.writeFileSync(confPath, mainConfig(dir, sitePath));
    const child = spawn(nginx, ["-p", dir, "-c", confPath, "-e", path.join(dir, "error.log")], {
      stdio: ["ignore", "ignore", "pipe"],
    });
    let stderr = "";
    child.stderr.on("data", (d) => (stderr += d));
    const errorLog = () => {
      let log = "";
      try {
        log = fs.readFileSync(path.join(dir, "error.log"), "utf8");
      } catch {
        // nginx may fail before it opens its log
      }
      return stderr + log;
    };
    const stop = async () => {
      if (child.exitCode !== null || child.signalCode !== null) return;
      const exited = new Promise((r) => child.once("exit", r));
      child.kill("SIGQUIT");
      const timer = setTimeout(() => child.kill("SIGKILL"), 5000);
      await exited;
      clearTimeout(timer);
    };
    try {
      await waitForPort(port, child, errorLog);
      return { base: `http://127.0.0.1:${port}`, stop, errorLog };
    } catch (e) {
      await stop();
      if (attempt >= 3 || !/Address already in use/.test(errorLog())) throw e;
    }
  }
}

function decodeEntities(text) {
  return text
    .replace(/&quot;/g, '"')
    .replace(/&#39;/g, "'")
    .replace(/&lt;/g, "<")
    .replace(/&gt;/g, ">")
    .replace(/&amp;/g, "&");
}

function attributes(tag) {
  const attrs = {};
  for (const m of tag.matchAll(/([a-zA-Z_:-]+)(?:="([^"]*)")?/g)) {
    attrs[m[1]] = m[2] === undefined ? "" : decodeEntities(m[2]);
  }
  return attrs;
}

// What the page shows and what its form would submit, read the way a
// browser reads the page: text and hidden inputs, checked boxes, the
// selected option of each list; disabled fields send nothing.
function parsePage(html) {
  const form = html.match(/<form\b([^>]*)>/);
  assert.ok(form, "the page has a form");
  const fields = [];
  for (const m of html.matchAll(/<input\b([^>]*)>/g)) {
    const a = attributes(m[1]);
    if (!a.name || "disabled" in a) continue;
    if (a.type === "checkbox" && !("checked" in a)) continue;
    fields.push([a.name, a.value ?? ""]);
  }
  const lists = {};
  for (const m of html.matchAll(/<select\b([^>]*)>([\s\S]*?)<\/select>/g)) {
    const a = attributes(m[1]);
    const options = [...m[2].matchAll(/<option\b([^>]*)>([^<]*)<\/option>/g)].map((o) => ({
      ...attributes(o[1]),
      text: decodeEntities(o[2]),
    }));
    lists[a.id] = options;
    if (!a.name || "disabled" in a || options.length === 0) continue;
    const chosen = options.find((o) => "selected" in o) ?? options[0];
    fields.push([a.name, chosen.value]);
  }
  const image = html.match(/<img\b[^>]*\bid="IWImageFile1"[^>]*>/);
  const img = image ? attributes(image[0]) : null;
  const sequence = fields.find(([name]) => name === "__seq")?.[1];
  return {
    action: attributes(form[1]).action,
    sequence: Number(sequence),
    fields,
    lists,
    picture: img && !("hidden" in img) ? img.src : null,
    alert: html.match(/data-alert="([^"]*)"/)?.[1] ?? "",
  };
}

function withField(fields, name, value) {
  return [...fields.filter(([n]) => n !== name), [name, value]];
}

// One request through nginx, redirects left to the caller.
async function request(base, pathname, body) {
  const init = { redirect: "manual" };
  if (body) {
    init.method = "POST";
    init.headers = { "content-type": "application/x-www-form-urlencoded" };
    init.body = new URLSearchParams(body).toString();
  }
  const res = await fetch(base + pathname, init);
  return { status: res.status, headers: res.headers, text: await res.text() };
}

async function expectRedirect(base, pathname, body) {
  const res = await request(base, pathname, body);
  assert.equal(res.status, 303, `${pathname} redirects: ${res.text.slice(0, 200)}`);
  const location = res.headers.get("location");
  const m = location.match(/^\/EXEC\/([a-z]+)\.([0-9a-f]{32})\/$/);
  assert.ok(m, `a tagged session URL: ${location}`);
  return { url: location, tag: m[1] };
}

async function expectPage(base, pathname, body) {
  if (body) {
    // A submission is answered by a redirect to the session's own page.
    const posted = await request(base, pathname, body);
    assert.equal(posted.status, 303, `${pathname} takes the submission: ${posted.text.slice(0, 200)}`);
    assert.equal(posted.headers.get("location"), pathname, "back to the same session");
  }
  const res = await request(base, pathname);
  assert.equal(res.status, 200, `${pathname} answers with its page: ${res.text.slice(0, 200)}`);
  const page = parsePage(res.text);
  assert.equal(page.action, pathname, "the page is the session's own");
  return page;
}

function regionIndex(page, name) {
  const region = page.lists.IWComboBox2.find((o) => o.text === name);
  assert.ok(region, `region ${name} in the list`);
  return region.value;
}

// Chooses a region: the page's script posts the form with the list as the
// event's source, and the page comes back with the region's countries.
async function chooseRegion(base, session, page, name) {
  const fields = withField(
    withField(page.fields, "IWComboBox2", regionIndex(page, name)),
    "__event",
    "IWComboBox2",
  );
  return expectPage(base, session.url, fields);
}

const nginx = findNginx();

test(
  "instances behind nginx: sessions stay on their instance, pictures from the shared folder, failover to a fresh page",
  { skip: nginx ? false : "nginx is not installed (apt-get install nginx)", timeout: 60000 },
  async (t) => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), "ormi-instances-test-"));
    const pictures = path.join(dir, "pictures");
    fs.mkdirSync(pictures);
    const running = [];
    t.after(async () => {
      for (const stop of running.reverse()) await stop().catch(() => {});
      fs.rmSync(dir, { recursive: true, force: true });
    });

    const flags = (name) => [
      "--instance-name", name, "--workers", "2", "--feed-key-file", path.join(dir, "feed.key"),
    ];
    const [a, b] = await Promise.all(
      ["a", "b"].map((name) => startServer(flags(name), { outputFolder: pictures })),
    );
    running.push(() => a.stop(), () => b.stop());
    const proxy = await startNginx(nginx, dir, {
      SERVER_NAME: "calendar.example",
      INSTANCE_A: hostPort(a.url),
      INSTANCE_B: hostPort(b.url),
      PICTURES: pictures,
      FEED_CACHE: path.join(dir, "feed-cache"),
    });
    running.push(proxy.stop);
    const base = proxy.base;

    // The calendar feed: an address sealed by one instance opens on the
    // other (they share the key file), and nginx keeps the answer.
    const sealed = await (
      await fetch(new URL("/api/v1/feed-token", a.url), { method: "POST", body: "birth-year=1962",
        headers: { "content-type": "application/x-www-form-urlencoded" } })
    ).json();
    const feedPath = new URL(sealed.feed).pathname;
    const direct = await fetch(new URL(feedPath, b.url));
    assert.equal(direct.status, 200);
    const viaNginx = await fetch(new URL(feedPath, base));
    assert.equal(viaNginx.status, 200);
    assert.equal(await viaNginx.text(), await direct.text());
    const again = await fetch(new URL(feedPath, base), {
      headers: { "if-none-match": viaNginx.headers.get("etag") },
    });
    assert.equal(again.status, 304);
    const cached = fs.readdirSync(path.join(dir, "feed-cache"), { recursive: true });
    assert.ok(cached.length > 0, "nginx keeps the feed's answer");

    try {
      // New visitors go to either instance; each session URL names its own.
      const sessions = {};
      for (let i = 0; i < 8 && !(sessions.a && sessions.b); ++i) {
        const s = await expectRedirect(base, "/");
        sessions[s.tag] ??= s;
      }
      assert.ok(sessions.a && sessions.b, "new visitors reach both instances");

      // Two requests that once ended an instance (a long path, a Range of
      // many parts) are answered, not a 502 of a dead upstream, and both
      // instances serve on.
      const longPath = await request(base, "/" + "A".repeat(3700));
      assert.equal(longPath.status, 404, "a long path is a page not found");
      const ranges = await fetch(base + "/", {
        redirect: "manual",
        headers: { range: "bytes=" + Array(1300).fill("0-0").join(",") },
      });
      await ranges.arrayBuffer();
      assert.notEqual(ranges.status, 502, "many ranges leave the instance alive");
      for (let i = 0; i < 4; ++i) await expectRedirect(base, "/");
      const script = await request(base, "/js/form.js");
      assert.equal(script.status, 200);
      assert.match(script.headers.get("content-type"), /javascript/);
      // The site's health through nginx; the metrics only on the instances.
      const health = await request(base, "/healthz");
      assert.equal(health.status, 200, health.text);
      assert.equal(health.text, "ok\n");
      assert.equal((await request(base, "/metrics")).status, 404);
      const scraped = await fetch(new URL("/metrics", a.url));
      assert.equal(scraped.status, 200);
      assert.match(await scraped.text(), /^ormi_sessions_live \d+$/m);

      // Each session's requests, interleaved, reach the instance that holds
      // it: a request anywhere else would be redirected to a new session.
      // The region chosen on one request is there on the next one.
      const regions = { a: "Europe", b: "Africa" };
      const pages = {};
      for (const tag of ["a", "b"]) {
        pages[tag] = await expectPage(base, sessions[tag].url);
        assert.equal(pages[tag].sequence, 1);
      }
      for (const tag of ["a", "b"]) {
        pages[tag] = await chooseRegion(base, sessions[tag], pages[tag], regions[tag]);
        assert.equal(pages[tag].sequence, 2);
        assert.ok(pages[tag].lists.IWComboBox3.length > 1, `${tag}: the countries are listed`);
      }
      for (let round = 0; round < 3; ++round) {
        for (const tag of ["a", "b"]) {
          const again = await expectPage(base, sessions[tag].url);
          assert.equal(again.sequence, 2, `${tag}: the same session, no submission since`);
          const region = again.lists.IWComboBox2.find((o) => "selected" in o);
          assert.equal(region.text, regions[tag], `${tag}: the region chosen before`);
          assert.deepEqual(again.lists.IWComboBox3, pages[tag].lists.IWComboBox3);
        }
      }

      // A calculation on instance a: the picture is in the shared folder
      // and nginx serves it from there, with its own headers.
      const calculated = await expectPage(
        base,
        sessions.a.url,
        withField(pages.a.fields, "IWButton1", "1"),
      );
      assert.equal(calculated.alert, "", "the calculation raises no alert");
      assert.equal(calculated.sequence, 3);
      assert.ok(calculated.picture, "the page shows the picture");
      const name = calculated.picture.match(/^\/pictures\/(\d+_\d+_dez_ivizuv_\d+\.gif)$/)?.[1];
      assert.ok(name, `picture URL under /pictures/: ${calculated.picture}`);
      const onDisk = fs.readFileSync(path.join(pictures, name));
      const fetchPicture = async (url) => {
        const res = await fetch(base + url, { redirect: "manual" });
        return { res, body: Buffer.from(await res.arrayBuffer()) };
      };
      const picture = await fetchPicture(calculated.picture);
      assert.equal(picture.res.status, 200);
      assert.equal(picture.res.headers.get("content-type"), "image/gif");
      assert.equal(picture.res.headers.get("x-content-type-options"), "nosniff");
      assert.equal(picture.body.subarray(0, 4).toString("latin1"), "GIF8");
      assert.ok(picture.body.equals(onDisk), "the file of the shared folder");
      // nginx's static files carry an ETag; the instances' answers never do.
      assert.ok(picture.res.headers.get("etag"), "served by nginx, not by an instance");

      // Only picture names are served from the folder, and only for GET.
      fs.writeFileSync(path.join(pictures, "notes.gif"), "GIF89a");
      fs.writeFileSync(path.join(pictures, `${name}.txt`), "text");
      fs.symlinkSync(path.join(pictures, name), path.join(pictures, "1_1_dez_ivizuv_1.gif"));
      for (const url of [
        "/pictures/notes.gif",
        `/pictures/${name}.txt`,
        "/pictures/1_1_dez_ivizuv_2.gif",
        "/pictures/1_1_dez_ivizuv_1.gif",
        "/pictures/",
      ]) {
        const res = await fetch(base + url, { redirect: "manual" });
        await res.arrayBuffer();
        assert.ok([403, 404].includes(res.status), `${url}: ${res.status}`);
      }
      const post = await fetch(base + calculated.picture, { method: "POST", body: "x=1" });
      await post.arrayBuffer();
      assert.ok([403, 405].includes(post.status), `a picture is not posted to: ${post.status}`);

      // Instance a stops. Its visitors reach b, which starts them afresh:
      // a GET and a submission alike end on a new session of b with the
      // form at its defaults.
      await a.stop();
      const moved = await expectRedirect(base, sessions.a.url);
      assert.equal(moved.tag, "b", "the old session URL goes to the other instance");
      const fresh = await expectPage(base, moved.url);
      assert.equal(fresh.sequence, 1);
      assert.equal(fresh.lists.IWComboBox2.find((o) => "selected" in o).value, "-1");
      assert.equal(fresh.lists.IWComboBox3.length, 1, "no countries before a region is chosen");
      assert.equal(fresh.picture, null);
      const submitted = await expectRedirect(
        base,
        sessions.a.url,
        withField(pages.a.fields, "IWButton1", "1"),
      );
      assert.equal(submitted.tag, "b", "a submission to the stopped instance moves too");
      for (let i = 0; i < 3; ++i) {
        assert.equal((await expectRedirect(base, "/")).tag, "b", "new visitors reach b only");
      }
      // b's own visitor keeps the session, and the picture stays available.
      const kept = await expectPage(base, sessions.b.url);
      assert.equal(kept.sequence, 2);
      assert.equal(kept.lists.IWComboBox2.find((o) => "selected" in o).text, regions.b);
      const still = await fetchPicture(calculated.picture);
      assert.equal(still.res.status, 200);
      assert.ok(still.body.equals(onDisk));
      // The stateless answers come from the instance left, and the site is
      // still healthy.
      const chart = await request(base, "/api/v1/chart?birth-year=1962&birth-month=2&birth-day=24");
      assert.equal(chart.status, 200, chart.text.slice(0, 200));
      assert.ok(JSON.parse(chart.text), "the chart as JSON");
      const healthAfter = await request(base, "/healthz");
      assert.equal(healthAfter.status, 200, healthAfter.text);
    } catch (e) {
      e.message += `\nnginx log:\n${proxy.errorLog()}\ninstance a:\n${a.stderr()}\ninstance b:\n${b.stderr()}`;
      throw e;
    }
  },
);
